#include "run_policy.h"

#include <windows.h>

#include "fslib/text.h"

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;
char log_full_path[LOG_PATH_SIZE];
LogLostHandler log_lost_handler = nullptr;

// The full path of path, or path itself when the system cannot give one that fits.
void full_path_of(const char* path, char* full) {
  char* name = nullptr;
  const DWORD n = GetFullPathNameA(path, LOG_PATH_SIZE, full, &name);
  if (n == 0 || n >= LOG_PATH_SIZE) copy_bounded(full, path, LOG_PATH_SIZE);
}

} // namespace

int open_setup_log(const char* path, const char* run_folder, char* refusal) {
  char folder[LOG_PATH_SIZE];
  full_path_of(path, log_full_path);
  // An unknown folder is where the run stays: the current directory.
  full_path_of(run_folder[0] != '\0' ? run_folder : ".", folder);
  const LogRefusal reason = log_path_refusal(path, log_full_path, folder);
  if (reason != LogRefusal::none) {
    compose_log_refusal(refusal, LOG_REFUSAL_SIZE, reason, path, log_full_path, folder);
    return SETUP_EXIT_USAGE;
  }
  // Opened, not made anew, so that a file of someone else's is looked at before anything of it is
  // lost; only a log of ours is then emptied.
  SetLastError(0);
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    char head[16];
    DWORD n = 0;
    if (!ReadFile(file, head, sizeof head, &n, nullptr) || !is_setup_log(head, n)) {
      CloseHandle(file);
      compose_log_refusal(refusal, LOG_REFUSAL_SIZE, LogRefusal::not_a_log, path, log_full_path, folder);
      return SETUP_EXIT_USAGE;
    }
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(file)) {
      CloseHandle(file);
      return 1;
    }
  }
  log_file = file;
  return 0;
}

void set_log_lost_handler(LogLostHandler handler) { log_lost_handler = handler; }

int log_event(LogEvent kind, const char* format, ...) {
  if (log_file == INVALID_HANDLE_VALUE) return 0;
  char line[LOG_LINE_SIZE];
  std::va_list arguments;
  va_start(arguments, format);
  const std::size_t n = compose_log_line(line, kind, format, arguments);
  va_end(arguments);
  DWORD written = 0;
  if (WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr) && written == n) return 0;
  // Closed before the handler runs: its own box and exit must not come back here.
  CloseHandle(log_file);
  log_file = INVALID_HANDLE_VALUE;
  if (log_lost_handler != nullptr) log_lost_handler(log_full_path);
  return 1;
}

void log_answer(int answer, const char* answered_by) {
  log_event(LogEvent::answer, "%s (%s)", answer_name(answer), answered_by);
}

RunDecision put_question(RunQuestion question, const char* text) {
  if (text != nullptr) log_event(LogEvent::message, "%s", text);
  const RunDecision decision = run_decision(question);
  if (!decision.asks && decision.answered_by != nullptr) log_answer(decision.answer, decision.answered_by);
  return decision;
}
