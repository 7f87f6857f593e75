// Answers the message boxes this process shows, from a thread of its own: each box is recorded and
// answered with the next button of the script (posted BM_CLICK, which never deadlocks). Given a log
// file, it also appends each box there as it comes, for a process that ends without returning
// (a death test): "box MS LENGTH", a line feed, the text and a line feed, MS counted from the start.
// Given before_answer, it calls that with each box before it answers it, from its own thread: what
// a user does while the box is up (another disk into the drive).
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "installer_windows.h"

class BoxAnswerer {
public:
  explicit BoxAnswerer(std::deque<int> answers, std::string log_path = std::string(),
                       std::function<void(const MessageBoxInfo&)> before_answer = nullptr)
      : answers_(std::move(answers)), log_path_(std::move(log_path)), before_answer_(std::move(before_answer)),
        start_(GetTickCount()), worker_([this] { run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    // The worker reads window texts, which for a window of this thread (the progress window) waits
    // until this thread takes sent messages: take them while waiting, leave posted ones queued.
    while (!finished_) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      Sleep(1);
    }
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
        log(boxes_.back());
        if (before_answer_) before_answer_(boxes_.back());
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
    finished_ = true;
  }

  void log(const MessageBoxInfo& box) {
    if (log_path_.empty()) return;
    if (std::FILE* f = std::fopen(log_path_.c_str(), "ab")) {
      std::fprintf(f, "box %lu %u\n%s\n", static_cast<unsigned long>(GetTickCount() - start_),
                   static_cast<unsigned>(box.text.size()), box.text.c_str());
      std::fclose(f);
    }
  }

  std::mutex mutex_;
  std::deque<int> answers_;
  std::string log_path_;
  std::function<void(const MessageBoxInfo&)> before_answer_;
  DWORD start_;
  std::vector<MessageBoxInfo> boxes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::thread worker_;
};
