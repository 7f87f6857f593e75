#include "bench_timing.h"

#include <cstdio>

namespace {

double now_ms() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

} // namespace

void BenchTiming::window_found() { found_ms_ = now_ms(); }

void BenchTiming::answer_posted() {
  answering_ms_ += now_ms() - found_ms_;
  ++answered_;
}

void BenchTiming::editor_shown(HWND editor) {
  DWORD pid = 0;
  GetWindowThreadProcessId(editor, &pid);
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
      editor_created_ = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(process);
  }
}

std::string BenchTiming::line(ULONGLONG installer_created) const {
  if (editor_created_ == 0) return std::string();
  const double span_ms = static_cast<double>(editor_created_ - installer_created) / 10000.0;
  char text[160];
  std::snprintf(text, sizeof text,
                "timing: installer %.1f ms = %.1f ms from its start to the editor's, less %.1f ms answering %d windows",
                span_ms - answering_ms_, span_ms, answering_ms_, answered_);
  return text;
}
