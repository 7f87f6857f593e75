// The run's policy, which every layer of the installer consults: the exit codes, the log and its
// kinds of event, and what the run answers at each question where it would wait for a person.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "state/setup_options.h"

// --- The exit codes: the only ones the installer ends with ---------------------------------------

constexpr int SETUP_EXIT_OK = 0;     // installed, and the new editor started
constexpr int SETUP_EXIT_FAILED = 1; // a failure or a Cancel; unattended also what an interactive run goes on after
constexpr int SETUP_EXIT_USAGE = 2;  // a bad command line, before anything was done

// --- The log ---------------------------------------------------------------------------------------

// The kinds of line, each written as its name: "options: ...", "message: ..." and so on.
enum class LogEvent : std::uint8_t {
  options,     // the command line after the program path, first
  message,     // a box shown, or one the run answered itself
  answer,      // the answer to that box
  dialog,      // a dialog closed by the user
  directories, // the four directories chosen
  backup,      // the backup directory chosen, or none
  status,      // a text of the progress window's status line
  failure,     // why the run gave up where a person could have acted: a missing disk, a hung editor
  exit,        // the exit code, last
};

// Room for a line: the longest failure text a box can show and the kind's name in front of it.
constexpr std::size_t LOG_LINE_SIZE = 2048 + 32;

// Formats the line of kind into line (a buffer of LOG_LINE_SIZE): "KIND: text" and CR LF, the
// text formatted from format and cut to fit, each line end inside it written as "|". Returns the
// line's length.
std::size_t compose_log_line(char* line, LogEvent kind, const char* format, std::va_list arguments);

// Makes path the log (an existing file is replaced). 0, or 1 when it cannot be made.
int open_setup_log(const char* path);

// Writes the line of kind through to the log as it happens, so that a run that is killed leaves
// every line up to then. Without a log nothing is written. Returns 0, or 1 when the line could not
// be written whole.
int log_event(LogEvent kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- The questions and their answers ---------------------------------------------------------------

// A question's answers, numbered as the system numbers a box's buttons.
constexpr std::uint8_t RUN_ANSWER_NONE = 0; // none: no box, or one that could not be shown
constexpr std::uint8_t RUN_ANSWER_OK = 1;
constexpr std::uint8_t RUN_ANSWER_CANCEL = 2;
constexpr std::uint8_t RUN_ANSWER_RETRY = 4;
constexpr std::uint8_t RUN_ANSWER_YES = 6;
constexpr std::uint8_t RUN_ANSWER_NO = 7;

// The log's name of answer: "OK", "Cancel", "Retry", "Yes", "No"; "none" for any other.
const char* answer_name(int answer);

// Who gave an answer, as the log says after it.
constexpr const char* ANSWERED_BY_USER = "user";
constexpr const char* ANSWERED_BY_DEFAULT = "default";
constexpr const char* ANSWERED_BY_OPTION = "option";
constexpr const char* ANSWERED_BY_NO_RETRY = "unattended, never retried";

// Every place where the run would wait for a person.
enum class RunQuestion : std::uint8_t {
  notice,             // a box with OK alone: a notice, a warning, a failure
  ok_cancel,          // a question with OK and Cancel: the missing directories
  yes_no,             // a question with Yes and No: a backup directory that exists
  damaged_file,       // Retry or Cancel for a damaged file
  disk_prompt,        // "Insert disk N": OK once the disk is in, Cancel ends the run
  transfer,           // whether the earlier configuration is carried over (/transfer)
  directories,        // dialog 300, the four directories
  backup_directory,   // dialog 200, the backup directory (/backup=none)
  after_failure,      // a failed transfer or a new editor not started: OK goes on, Cancel ends the run
  transfer_wait,      // the wait for the earlier editor, which the progress window's Cancel ends
  progress_window,    // the progress window and its Cancel
  drive_without_disk, // the system's own box for a drive without a disk
};
constexpr int RUN_QUESTION_COUNT = 12;

// What the run does at a question.
struct RunDecision {
  std::uint8_t asks;       // 1: the window is shown and a person answers; the rest is unused
  std::uint8_t answer;     // otherwise the answer the run takes itself (RUN_ANSWER_*)
  const char* answered_by; // the log's note on that answer (ANSWERED_BY_*); null: no answer line
  std::uint32_t limit_ms;  // how long the run waits before it takes that answer; 0: at once
};

// The decision at question for a run with options: an option that answers the question
// (/transfer, /backup=none) holds in either mode; otherwise the interactive or the unattended
// one of the question's row.
RunDecision run_decision(RunQuestion question, const SetupOptions& options);

// The decision at question for this run (setup.options).
RunDecision run_decision(RunQuestion question);

// Puts question to this run: text (null: none) goes to the log as a message, then the decision
// is taken; where the run answers itself and the decision gives a note, the answer is logged too.
// A person's answer is the caller's to log, with log_answer(answer, ANSWERED_BY_USER).
RunDecision put_question(RunQuestion question, const char* text);

// Logs answer with the note of who gave it: "answer: OK (user)".
void log_answer(int answer, const char* answered_by);
