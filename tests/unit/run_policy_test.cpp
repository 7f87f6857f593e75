// The run's policy: what each question gets in each mode, and the log's lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "state/run_policy.h"

namespace {

// A decision as one comparable text: "asks", or the answer the run takes, who the log says gave it
// and how long the run waits first.
std::string describe(const RunDecision& d) {
  if (d.asks) return "asks";
  std::string s;
  switch (d.answer) {
  case 0: s = "nothing"; break;
  case 1: s = "OK"; break;
  case 2: s = "Cancel"; break;
  case 6: s = "Yes"; break;
  case 7: s = "No"; break;
  default: s = "answer " + std::to_string(d.answer);
  }
  if (d.answered_by != nullptr) s += std::string(" (") + d.answered_by + ")";
  else s += ", not logged";
  if (d.limit_ms != 0) s += " after " + std::to_string(d.limit_ms) + " ms";
  return s;
}

SetupOptions options_of(bool unattended, std::uint8_t transfer = OPTION_UNSET, bool backup_none = false) {
  SetupOptions o{};
  o.unattended = unattended ? 1 : 0;
  o.transfer = transfer;
  o.backup_none = backup_none ? 1 : 0;
  return o;
}

TEST(RunDecisions, EachQuestionWithAPersonAndWithout) {
  struct Case { RunQuestion question; const char* name; const char* interactive; const char* unattended; };
  const Case cases[] = {
      {RunQuestion::notice, "notice", "asks", "OK (default)"},
      {RunQuestion::ok_cancel, "ok_cancel", "asks", "OK (default)"},
      {RunQuestion::yes_no, "yes_no", "asks", "Yes (default)"},
      {RunQuestion::damaged_file, "damaged_file", "asks", "Cancel (unattended, never retried)"},
      // The disk is looked for once; the log has the prompt and, when it is missing, the failure.
      {RunQuestion::disk_prompt, "disk_prompt", "asks", "OK, not logged"},
      {RunQuestion::transfer, "transfer", "asks", "Yes (default)"},
      // The dialogs' OK processing; the log has what was chosen.
      {RunQuestion::directories, "directories", "asks", "OK, not logged"},
      {RunQuestion::backup_directory, "backup_directory", "asks", "OK, not logged"},
      // A failed transfer, a new editor not started: an interactive run goes on, an unattended one ends.
      {RunQuestion::after_failure, "after_failure", "OK, not logged", "Cancel, not logged"},
      // The earlier editor is given 120 s, and the failure line says so.
      {RunQuestion::transfer_wait, "transfer_wait", "asks", "Cancel, not logged after 120000 ms"},
      {RunQuestion::progress_window, "progress_window", "asks", "nothing, not logged"},
      // The call fails at once, as the system's box's Cancel would make it.
      {RunQuestion::drive_without_disk, "drive_without_disk", "asks", "Cancel, not logged"},
  };
  static_assert(sizeof cases / sizeof cases[0] == RUN_QUESTION_COUNT, "every question has its row");
  for (const Case& c : cases) {
    EXPECT_EQ(describe(run_decision(c.question, options_of(false))), c.interactive) << c.name << ", interactive";
    EXPECT_EQ(describe(run_decision(c.question, options_of(true))), c.unattended) << c.name << ", unattended";
  }
}

TEST(RunDecisions, AnOptionAnswersItsOwnQuestionInEitherModeAndNoOther) {
  struct Case {
    const char* mode;
    SetupOptions options;
    RunQuestion question;
    const char* want;
  };
  const Case cases[] = {
      {"/transfer=yes", options_of(false, OPTION_YES), RunQuestion::transfer, "Yes (option)"},
      {"/transfer=no", options_of(false, OPTION_NO), RunQuestion::transfer, "No (option)"},
      {"/unattended /transfer=yes", options_of(true, OPTION_YES), RunQuestion::transfer, "Yes (option)"},
      {"/unattended /transfer=no", options_of(true, OPTION_NO), RunQuestion::transfer, "No (option)"},
      // No Backup, the dialog's Cancel, without the dialog; the log's "backup: none" says so.
      {"/backup=none", options_of(false, OPTION_UNSET, true), RunQuestion::backup_directory, "Cancel, not logged"},
      {"/unattended /backup=none", options_of(true, OPTION_UNSET, true), RunQuestion::backup_directory,
       "Cancel, not logged"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(run_decision(c.question, c.options)), c.want) << c.mode;
    // The other questions are as in the same mode without the option.
    const SetupOptions plain = options_of(c.options.unattended != 0);
    for (int q = 0; q < RUN_QUESTION_COUNT; ++q) {
      const RunQuestion other = static_cast<RunQuestion>(q);
      if (other == c.question) continue;
      EXPECT_EQ(describe(run_decision(other, c.options)), describe(run_decision(other, plain)))
          << c.mode << ", question " << q;
    }
  }
}

std::string log_line(LogEvent kind, const char* format, ...) {
  char line[LOG_LINE_SIZE];
  std::va_list arguments;
  va_start(arguments, format);
  const std::size_t n = compose_log_line(line, kind, format, arguments);
  va_end(arguments);
  return std::string(line, n);
}

TEST(RunLog, EachKindOfLineByItsName) {
  struct Case { LogEvent kind; const char* text; const char* want; };
  const Case cases[] = {
      {LogEvent::options, "/unattended /log=x", "options: /unattended /log=x\r\n"},
      // A line end inside the text, of either kind, is written as "|".
      {LogEvent::message, "Installation failed.\r\n\nFile 'a' not found", "message: Installation failed.|||File 'a' not found\r\n"},
      {LogEvent::answer, "OK (default)", "answer: OK (default)\r\n"},
      {LogEvent::dialog, "300 OK (user)", "dialog: 300 OK (user)\r\n"},
      {LogEvent::directories, "config=c:\\tarn", "directories: config=c:\\tarn\r\n"},
      {LogEvent::backup, "none", "backup: none\r\n"},
      {LogEvent::status, "", "status: \r\n"},
      {LogEvent::failure, "disk 2 is not there: mark2 not found", "failure: disk 2 is not there: mark2 not found\r\n"},
      {LogEvent::exit, "1", "exit: 1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_line(c.kind, "%s", c.text), c.want) << c.want;
}

TEST(RunLog, ALongTextIsCutAndTheLineStillEnds) {
  const std::string text(LOG_LINE_SIZE + 100, 'x');
  const std::string line = log_line(LogEvent::status, "%s", text.c_str());
  EXPECT_EQ(line, "status: " + std::string(LOG_LINE_SIZE - 3 - 8, 'x') + "\r\n");
}

TEST(RunLog, TheAnswersByTheirButtons) {
  struct Case { int answer; const char* want; };
  const Case cases[] = {{1, "OK"}, {2, "Cancel"}, {4, "Retry"}, {6, "Yes"}, {7, "No"}, {0, "none"}, {3, "none"}};
  for (const Case& c : cases) EXPECT_STREQ(answer_name(c.answer), c.want) << c.answer;
}

} // namespace
