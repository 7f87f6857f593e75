#include "run_policy.h"

#include <windows.h>

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;

} // namespace

int open_setup_log(const char* path) {
  log_file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return log_file == INVALID_HANDLE_VALUE ? 1 : 0;
}

int log_event(LogEvent kind, const char* format, ...) {
  if (log_file == INVALID_HANDLE_VALUE) return 0;
  char line[LOG_LINE_SIZE];
  std::va_list arguments;
  va_start(arguments, format);
  const std::size_t n = compose_log_line(line, kind, format, arguments);
  va_end(arguments);
  DWORD written = 0;
  return WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr) && written == n ? 0 : 1;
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
