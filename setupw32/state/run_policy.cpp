#include "run_policy.h"

#include <cstring>

#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

// In the order of LogEvent.
const char* const log_event_names[] = {"options",     "message", "answer", "dialog", "directories",
                                       "backup",      "status",  "failure", "exit"};

// A question's two decisions: with a person there, and without.
struct QuestionRow {
  RunDecision interactive;
  RunDecision unattended;
};

constexpr RunDecision ASKED = {1, RUN_ANSWER_NONE, nullptr, 0};

// Nobody can press Cancel: an earlier editor that hangs (on a box of its own, say) is given this long.
constexpr std::uint32_t UNATTENDED_TRANSFER_LIMIT_MS = 120000;

// In the order of RunQuestion. Unattended, a box takes its default button's answer, but a damaged
// file is never retried; nobody can change a disk, so it must be there at once; what a person
// would go on after ends the run.
const QuestionRow question_rows[RUN_QUESTION_COUNT] = {
    /* notice */ {ASKED, {0, RUN_ANSWER_OK, ANSWERED_BY_DEFAULT, 0}},
    /* ok_cancel */ {ASKED, {0, RUN_ANSWER_OK, ANSWERED_BY_DEFAULT, 0}},
    /* yes_no */ {ASKED, {0, RUN_ANSWER_YES, ANSWERED_BY_DEFAULT, 0}},
    /* damaged_file */ {ASKED, {0, RUN_ANSWER_CANCEL, ANSWERED_BY_NO_RETRY, 0}},
    /* disk_prompt */ {ASKED, {0, RUN_ANSWER_OK, nullptr, 0}},
    /* transfer */ {ASKED, {0, RUN_ANSWER_YES, ANSWERED_BY_DEFAULT, 0}},
    // The dialogs' OK processing on what the record and the options hold.
    /* directories */ {ASKED, {0, RUN_ANSWER_OK, nullptr, 0}},
    /* backup_directory */ {ASKED, {0, RUN_ANSWER_OK, nullptr, 0}},
    /* after_failure */ {{0, RUN_ANSWER_OK, nullptr, 0}, {0, RUN_ANSWER_CANCEL, nullptr, 0}},
    /* transfer_wait */ {ASKED, {0, RUN_ANSWER_CANCEL, nullptr, UNATTENDED_TRANSFER_LIMIT_MS}},
    /* progress_window */ {ASKED, {0, RUN_ANSWER_NONE, nullptr, 0}},
    // The call fails, as the box's Cancel would make it.
    /* drive_without_disk */ {ASKED, {0, RUN_ANSWER_CANCEL, nullptr, 0}},
};

// The names policy's refusal of a log's name. The system takes "COM1:" for the device as well.
NameRefusal log_name_refusal(const char* path) {
  char name[LOG_PATH_SIZE];
  copy_bounded(name, path, sizeof name);
  trim_char(name, TEXT_MODE_TRAILING, ':');
  return name_refusal(name, NAME_NEVER_WRITTEN);
}

} // namespace

std::size_t compose_log_line(char* line, LogEvent kind, const char* format, std::va_list arguments) {
  format_text(line, LOG_LINE_SIZE, "%s: ", log_event_names[static_cast<int>(kind)]);
  std::size_t n = std::strlen(line);
  format_text_list(line + n, LOG_LINE_SIZE - n - 2, format, arguments);
  for (; line[n] != '\0'; ++n) {
    if (line[n] == '\n' || line[n] == '\r') line[n] = '|';
  }
  line[n++] = '\r';
  line[n++] = '\n';
  return n;
}

LogRefusal log_path_refusal(const char* path, const char* full_path, const char* run_folder) {
  if (log_name_refusal(path) != NameRefusal::none) return LogRefusal::name;
  std::size_t n = std::strlen(run_folder);
  if (n > 0 && run_folder[n - 1] == '\\') --n;
  if (n == 0) return LogRefusal::none;
  for (std::size_t i = 0; i < n; ++i) {
    if (upper_ascii(full_path[i]) != upper_ascii(run_folder[i])) return LogRefusal::none;
  }
  // The folder's own files and those of every folder below it, not a neighbour that begins alike.
  return full_path[n] == '\\' && full_path[n + 1] != '\0' ? LogRefusal::run_folder : LogRefusal::none;
}

void compose_log_refusal(char* text, std::size_t size, LogRefusal reason, const char* path, const char* full_path,
                         const char* run_folder) {
  switch (reason) {
  case LogRefusal::name:
    format_text(text, size, MSG_LOG_REFUSED_NAME, path, name_refusal_text(log_name_refusal(path)));
    break;
  case LogRefusal::run_folder: format_text(text, size, MSG_LOG_IN_RUN_FOLDER, full_path, run_folder); break;
  case LogRefusal::not_a_log: format_text(text, size, MSG_LOG_NOT_A_LOG, full_path); break;
  default: copy_bounded(text, "", size);
  }
}

int is_setup_log(const char* head, std::size_t n) {
  const char* name = log_event_names[static_cast<int>(LogEvent::options)];
  const std::size_t k = std::strlen(name);
  return n >= k + 2 && std::memcmp(head, name, k) == 0 && head[k] == ':' && head[k + 1] == ' ' ? 1 : 0;
}

const char* answer_name(int answer) {
  switch (answer) {
  case RUN_ANSWER_OK: return "OK";
  case RUN_ANSWER_CANCEL: return "Cancel";
  case RUN_ANSWER_RETRY: return "Retry";
  case RUN_ANSWER_YES: return "Yes";
  case RUN_ANSWER_NO: return "No";
  default: return "none";
  }
}

RunDecision run_decision(RunQuestion question, const SetupOptions& options) {
  if (question == RunQuestion::transfer && options.transfer != OPTION_UNSET)
    return {0, options.transfer == OPTION_YES ? RUN_ANSWER_YES : RUN_ANSWER_NO, ANSWERED_BY_OPTION, 0};
  // No Backup, the dialog's Cancel, without the dialog.
  if (question == RunQuestion::backup_directory && options.backup_none) return {0, RUN_ANSWER_CANCEL, nullptr, 0};
  const QuestionRow& row = question_rows[static_cast<int>(question)];
  return options.unattended ? row.unattended : row.interactive;
}

RunDecision run_decision(RunQuestion question) { return run_decision(question, setup.options); }
