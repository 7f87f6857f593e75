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

TEST(RunLog, TheLogsPathIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* path;      // as given
    const char* full_path; // as the system makes it whole
    const char* run_folder;
    LogRefusal want;
  };
  const Case cases[] = {
      {"c:\\logs\\setup.log", "c:\\logs\\setup.log", "A:\\", LogRefusal::none},
      // A device's name, alone, with an extension, in a folder or before a colon, in any case.
      {"COM1", "\\\\.\\COM1", "A:\\", LogRefusal::name},
      {"nul", "\\\\.\\nul", "A:\\", LogRefusal::name},
      {"AUX.LOG", "\\\\.\\AUX", "A:\\", LogRefusal::name},
      {"c:\\logs\\lpt1.txt", "\\\\.\\lpt1", "A:\\", LogRefusal::name},
      {"COM1:", "\\\\.\\COM1", "A:\\", LogRefusal::name},
      {"prn::", "\\\\.\\prn", "A:\\", LogRefusal::name},
      // The installation's own copy: a log under its name would be put back over tusrmods.e.
      {"c:\\tarn\\macros\\tusrmods.$$$", "c:\\tarn\\macros\\tusrmods.$$$", "A:\\", LogRefusal::name},
      {"c:\\tarn\\macros\\tusrmods.e", "c:\\tarn\\macros\\tusrmods.e", "A:\\", LogRefusal::none},
      // The folder the run works in and every folder below it, its letters in any case.
      {"disk1", "A:\\disk1", "A:\\", LogRefusal::run_folder},
      {"a:\\logs\\setup.log", "a:\\logs\\setup.log", "A:\\", LogRefusal::run_folder},
      {"c:\\SETS\\all\\setup.log", "c:\\SETS\\all\\setup.log", "C:\\sets\\All", LogRefusal::run_folder},
      {"c:\\sets\\all\\setup.log", "c:\\sets\\all\\setup.log", "c:\\sets\\all\\", LogRefusal::run_folder},
      // A neighbour that begins alike, the folder above, the folder itself: not inside.
      {"c:\\sets\\all2\\setup.log", "c:\\sets\\all2\\setup.log", "c:\\sets\\all\\", LogRefusal::none},
      {"c:\\sets\\setup.log", "c:\\sets\\setup.log", "c:\\sets\\all\\", LogRefusal::none},
      {"c:\\sets\\all", "c:\\sets\\all", "c:\\sets\\all\\", LogRefusal::none},
      {"c:\\sets\\all\\", "c:\\sets\\all\\", "c:\\sets\\all\\", LogRefusal::none},
      // Not known: no folder to keep clear.
      {"disk1", "A:\\disk1", "", LogRefusal::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(log_path_refusal(c.path, c.full_path, c.run_folder)), static_cast<int>(c.want))
        << c.path << " in " << c.run_folder;
}

TEST(RunLog, EachRefusalNamesThePathTheUserCanFind) {
  struct Case { LogRefusal reason; const char* path; const char* want; };
  const Case cases[] = {
      {LogRefusal::name, "COM1:", "Log file COM1: names a device, not a file"},
      {LogRefusal::name, "c:\\tarn\\macros\\TUSRMODS.$$$",
       "Log file c:\\tarn\\macros\\TUSRMODS.$$$ is the name of the installation's own copy of the user's tusrmods.e"},
      {LogRefusal::run_folder, "disk1", "Log file A:\\disk1 is in A:\\, the folder of the installation disks"},
      {LogRefusal::not_a_log, "disk1", "Log file A:\\disk1 exists and is not an installation log"},
      {LogRefusal::none, "disk1", ""},
  };
  for (const Case& c : cases) {
    char text[LOG_REFUSAL_SIZE] = "x";
    compose_log_refusal(text, sizeof text, c.reason, c.path, c.reason == LogRefusal::name ? c.path : "A:\\disk1",
                        "A:\\");
    EXPECT_STREQ(text, c.want) << c.path;
  }
}

TEST(RunLog, OnlyAFileThatBeginsWithTheOptionsLineIsALogOfOurs) {
  struct Case { std::string head; int want; };
  const Case cases[] = {
      {"options: /unattended /log=c:\\setup.log\r\nexit: 0\r\n", 1},
      // Cut short after its first words, by a run that was killed.
      {"options: ", 1},
      {"options:", 0},
      {"", 0},
      {"Options: /log=x", 0},
      {"exit: 0\r\noptions: /log=x", 0},
      {"[tarn]\r\noptions: x", 0},
      {" options: /log=x", 0},
      {std::string("options\0 ", 9), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(is_setup_log(c.head.data(), c.head.size()), c.want) << c.head;
}
