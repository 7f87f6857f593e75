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

// Room for a log's full path, as the system gives it (MAX_PATH).
constexpr std::size_t LOG_PATH_SIZE = 260;

// Why a log is refused before anything is written: each is a usage error.
enum class LogRefusal : std::uint8_t {
  none,
  name,       // a device's name, or the installation's own copy of tusrmods.e (name_refusal)
  run_folder, // inside the folder the run works in: the installation disk, or a copy of every disk
  not_a_log,  // an existing file that is no log of ours
};

constexpr const char* MSG_LOG_REFUSED_NAME = "Log file %s %s";
constexpr const char* MSG_LOG_IN_RUN_FOLDER = "Log file %s is in %s, the folder of the installation disks";
constexpr const char* MSG_LOG_NOT_A_LOG = "Log file %s exists and is not an installation log";
// Room for the longest of them: two full paths and the words.
constexpr std::size_t LOG_REFUSAL_SIZE = 2 * LOG_PATH_SIZE + 64;

// The refusal of the log path as given (a device's name also before a colon: "COM1:"), or one
// whose full path full_path lies in run_folder (a full path, with or without its closing
// backslash; letters in any case). An existing file is not looked at here.
LogRefusal log_path_refusal(const char* path, const char* full_path, const char* run_folder);

// The refusal's text (MSG_LOG_*) in text, a buffer of size: the path as given for a name, else
// its full path; empty for LogRefusal::none.
void compose_log_refusal(char* text, std::size_t size, LogRefusal reason, const char* path, const char* full_path,
                         const char* run_folder);

// 1 when head, the first n bytes of an existing file, begins as every log of ours does: with its
// options line. Only such a file is replaced.
int is_setup_log(const char* head, std::size_t n);

// Makes path the log unless it is refused (log_path_refusal against run_folder, then an existing
// file that is_setup_log does not take, which is left exactly as it was): 0; SETUP_EXIT_USAGE for a
// refusal, with its text (compose_log_refusal) in refusal, a buffer of LOG_REFUSAL_SIZE; 1 when the
// log cannot be made.
int open_setup_log(const char* path, const char* run_folder, char* refusal);

// Called once when a line cannot be written whole (the log's drive is full): the log is closed
// first, so that nothing the handler does writes to it again. log_path is the log's full path.
using LogLostHandler = void (*)(const char* log_path);
void set_log_lost_handler(LogLostHandler handler);

// Writes the line of kind through to the log as it happens, so that a run that is killed leaves
// every line up to then. Without a log nothing is written. Returns 0, or 1 when the line could not
// be written whole: the log is closed then, and the lost log's handler, if one is set, is called.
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
