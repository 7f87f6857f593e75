// What every dialog of the installer shares (centring, focus, modal dialogs, message boxes with the
// installer's caption), the progress window with the message pump that keeps it alive, and the one
// way the installer ends, which takes that window down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

#include "state/run_policy.h"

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

// Puts question to the run (put_question) and returns its answer (IDOK, IDCANCEL, IDRETRY, IDYES,
// IDNO): where a person answers, text in a box of type with the installer's caption, with the
// button pressed logged; otherwise the run's own answer, without a box.
int ask_question(RunQuestion question, const char* text, UINT type);

// ask_question with the question that the box's buttons make of it (OK alone, OK and Cancel, Yes
// and No, Retry and Cancel), owned by owner and with caption.
int message_box(HWND owner, const char* text, const char* caption, UINT type);

// Runs dialog template number modally with no owner; returns the code the procedure ended it with.
INT_PTR run_modal_dialog(int template_number, DLGPROC procedure);

constexpr const char* MSG_LOG_NOT_OPENED = "Unable to create the log file %s";

// Creates the progress window (dialog 400) the first time; later calls do nothing, and so does
// every call of a run that shows none (run_decision). A failed creation leaves
// setup.progress_window null, and the next call tries again.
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
static_assert(LOG_LINE_SIZE >= FAILURE_TEXT_SIZE + 32, "a failure's text must reach the log whole");

// The one way a failure ends the run: the text formatted from format (cut to FAILURE_TEXT_SIZE-1
// characters), shown in a box of box_type with the installer's caption, then
// finish_setup(SETUP_EXIT_FAILED).
[[noreturn]] void fail_setup(UINT box_type, const char* format, ...) __attribute__((format(printf, 2, 3)));
