// Another process of ours holding a file open without sharing (file_holder.exe beside the test),
// so that tests meet a file that is in use.
#pragma once

#include <string>
#include <windows.h>

#include "process_helpers.h"

// Another process of ours holding a file open without sharing, for as long as this object lives.
class FileHolder {
public:
  explicit FileHolder(const std::string& path) {
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string ready_name = "tarn-holder-ready-" + id, release_name = "tarn-holder-release-" + id;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
    release_ = CreateEventA(nullptr, TRUE, FALSE, release_name.c_str());
    std::string command = "\"" + own_directory() + "file_holder.exe\" \"" + path + "\" " + ready_name + " " + release_name + " " + id;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) return;
    const HANDLE waits[] = {ready_, process_.hProcess};
    holding_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
  }
  ~FileHolder() {
    SetEvent(release_);
    if (process_.hProcess != nullptr) {
      WaitForSingleObject(process_.hProcess, 30000);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool holding() const { return holding_; }
  // Lets the file go now and returns once the holder has ended, so that the file is closed by then.
  // False when the holder did not end within 30 seconds.
  bool release() {
    SetEvent(release_);
    return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0;
  }

private:
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool holding_ = false;
};
