// Answers the message boxes this process shows, from a thread of its own: each box is recorded and
// answered with the next button of the script (posted BM_CLICK, which never deadlocks).
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "installer_windows.h"

class BoxAnswerer {
public:
  explicit BoxAnswerer(std::deque<int> answers) : answers_(std::move(answers)), worker_([this] { run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    worker_.join();
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  std::vector<MessageBoxInfo> boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

private:
  void run() {
    HWND answered = nullptr;
    while (!stop_) {
      for (HWND w : find_windows_with_caption(INSTALLER_CAPTION, GetCurrentProcessId())) {
        if (w == answered && IsWindow(w)) continue; // still closing
        if (classify_window(w) != InstallerWindowKind::message_box) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back(read_message_box(w));
        int button = IDOK;
        if (!answers_.empty()) {
          button = answers_.front();
          answers_.pop_front();
        }
        HWND target = GetDlgItem(w, button);
        if (target == nullptr) target = GetDlgItem(w, boxes_.back().buttons.empty() ? IDOK : boxes_.back().buttons.front());
        PostMessageA(target, BM_CLICK, 0, 0);
        answered = w;
      }
      Sleep(10);
    }
  }

  std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<MessageBoxInfo> boxes_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};
