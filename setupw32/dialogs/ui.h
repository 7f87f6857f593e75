// What every dialog of the installer shares (centring, focus, modal dialogs, message boxes with the
// installer's caption), the progress window with the message pump that keeps it alive, and the one
// way the installer ends, which takes that window down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

constexpr const char* SETUP_CAPTION = "Tarnwell Installation";

// Message box types; every box is task modal and has no owner.
constexpr UINT BOX_NOTICE = MB_TASKMODAL | MB_OK;                              // 0x2000
constexpr UINT BOX_DISK_PROMPT = MB_TASKMODAL | MB_OKCANCEL;                   // 0x2001
constexpr UINT BOX_WARNING = MB_TASKMODAL | MB_OK | MB_ICONEXCLAMATION;        // 0x2030
constexpr UINT BOX_YES_NO_QUESTION = MB_TASKMODAL | MB_YESNO | MB_ICONQUESTION; // 0x2024
constexpr UINT BOX_OK_CANCEL_QUESTION = MB_TASKMODAL | MB_OKCANCEL | MB_ICONQUESTION; // 0x2021
constexpr UINT BOX_DAMAGED_FILE = MB_TASKMODAL | MB_RETRYCANCEL | MB_ICONEXCLAMATION; // 0x2035

// Moves window to the centre of the screen measured at start-up, size unchanged.
void center_on_screen(HWND window);

// Gives window the keyboard focus. A null or dead window is a programming error: the program stops
// at once with an assertion.
void give_focus(HWND window);

// Shows a message box and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO). Unattended
// no box is shown: the answer is its default button's, but Cancel for a damaged file, which is
// never retried. Text and answer go to the log.
int message_box(HWND owner, const char* text, const char* caption, UINT type);

// A question that option (OPTION_UNSET, OPTION_NO, OPTION_YES) may answer: given, it answers No or
// Yes without a box, in the log as the option's answer; otherwise message_box asks.
int ask_question(const char* text, UINT type, std::uint8_t option);

// Runs dialog template number modally with no owner; returns the code the procedure ended it with.
INT_PTR run_modal_dialog(int template_number, DLGPROC procedure);

// The log of the run: one line an event, "KIND: text" and CR LF, each written through to the file
// as it happens, so that a run that is killed leaves every line up to then. A line end inside the
// text is written as "|". Without a log nothing is written. Returns 0, or 1 when the line could not
// be written whole.
int log_event(const char* kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes path the log (an existing file is replaced). 0, or 1 when it cannot be made.
int open_setup_log(const char* path);

constexpr const char* MSG_LOG_NOT_OPENED = "Unable to create the log file %s";

// Creates the progress window (dialog 400) the first time; later calls do nothing, and so does
// every call unattended. A failed creation
// leaves setup.progress_window null, and the next call tries again.
void show_progress_window();

// The progress window's procedure: Cancel, Enter and Escape all set setup.cancel_requested.
INT_PTR CALLBACK progress_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The installer's status callback (a StatusCallback of the extractor): drains the message queue,
// then shows text (null or empty clears the line) in the progress window. Returns the window
// system's result of setting the text.
std::intptr_t set_status_text(const char* text);

// Handles every queued message of the thread without ever waiting; keyboard input of the progress
// window goes through its dialog handling.
void drain_message_queue();

// Logs the exit code, destroys the progress window if it exists and ends the process with exit_code through the
// normal exit (streams flushed, exit handlers run). Never returns.
[[noreturn]] void finish_setup(int exit_code);

// Room for the longest failure text: a path, a package name and the extractor's longest message.
constexpr std::size_t FAILURE_TEXT_SIZE = 2048;

// The one way a failure ends the run: the text formatted from format (cut to FAILURE_TEXT_SIZE-1
// characters), shown in a box of box_type with the installer's caption, then finish_setup(1).
[[noreturn]] void fail_setup(UINT box_type, const char* format, ...) __attribute__((format(printf, 2, 3)));
