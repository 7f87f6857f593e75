// What the end-to-end runner, its window hook and the stand-in editor agree on: the environment
// variables through which the runner configures the programs it starts.
#pragma once

// The file the window hook appends the progress window's events to.
constexpr const char* E2E_EVENTS_VARIABLE = "TARN_E2E_EVENTS";

// The stand-in editor: its log file, and what a scenario asks of it.
constexpr const char* TW_LOG_VARIABLE = "TARN_TW_LOG";
constexpr const char* TW_EXIT_CODE_VARIABLE = "TARN_TW_EXIT_CODE";       // decimal exit code
constexpr const char* TW_HOLD_MS_VARIABLE = "TARN_TW_HOLD_MS";           // keep tw.exe open this long
constexpr const char* TW_KEEP_RUNNING_VARIABLE = "TARN_TW_KEEP_RUNNING"; // "1": run until stopped
constexpr const char* TW_NO_MARKER_VARIABLE = "TARN_TW_NO_MARKER";       // "1": the transfer makes no marker
constexpr const char* TW_CRASH_VARIABLE = "TARN_TW_CRASH_IN_TRANSFER";   // "1": started for the transfer, it crashes
constexpr const char* TW_MARKER_FIRST_VARIABLE = "TARN_TW_MARKER_FIRST";  // "1": the marker comes before it is idle
