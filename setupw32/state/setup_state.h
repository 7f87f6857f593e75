// SetupState: the installer's one global record, read and written directly by the driver, the
// dialogs and the upgrade handling. It lives for the whole process and is never reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/setup_options.h"

constexpr std::size_t SETUP_PATH_SIZE = 256;
// "." and a directory of 255 characters and the backslash the sequence may append to it.
constexpr std::size_t SETUP_SPEC_SIZE = SETUP_PATH_SIZE + 2;
constexpr int MANIFEST_MAX_LINES = 1000;
constexpr std::size_t MANIFEST_LINE_SIZE = 100;
constexpr int RELOCATION_MAX_NAMES = 100;

constexpr std::uint8_t UPGRADE_NONE = 0;
constexpr std::uint8_t UPGRADE_NON_WIN32_EDITOR = 1;
constexpr std::uint8_t UPGRADE_STATE_ONLY = 2;

// A dot followed by one backslash: no backup, no configuration to carry over.
constexpr const char* NO_PREVIOUS_SPEC = ".\\";

// Window and instance handles are kept opaque so that the record is visible to portable code.
using WindowHandle = void*;
using InstanceHandle = void*;

struct SetupState {
  char install_dir[SETUP_PATH_SIZE];      // executables, DLLs and "tarn.ini"
  char config_dir[SETUP_PATH_SIZE];       // configuration, miscellaneous files, developer kit
  char macro_dir[SETUP_PATH_SIZE];        // macro source and compiled macros
  char bitmap_dir[SETUP_PATH_SIZE];       // bitmaps
  std::int32_t install_macro_source;      // 1 when the macro source is to be installed
  std::uint8_t upgrade_kind;              // UPGRADE_NONE, UPGRADE_NON_WIN32_EDITOR, UPGRADE_STATE_ONLY
  char backup_spec[SETUP_SPEC_SIZE];      // "." alone for no backup, else "." + directory with "\"
  char previous_editor_spec[SETUP_SPEC_SIZE]; // "." alone, or "." + directory with "\"
  std::uint8_t on_win32s;                 // Windows 3.x running Win32s
  std::uint8_t on_windows4;               // family bit set and major version 4 or more
  char manifest_lines[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE]; // the manifest in file order
  std::int32_t manifest_count;            // entries of manifest_lines in use
  char relocation_names[RELOCATION_MAX_NAMES][SETUP_PATH_SIZE]; // files the OS/2 relocation collects
  WindowHandle progress_window;           // dialog 400, null until first shown
  WindowHandle progress_text;             // its status text, control 401
  WindowHandle cancel_button;             // its Cancel button, control 2
  std::uint8_t cancel_requested;          // 1 once Cancel was pressed in the progress window
  std::int32_t screen_width;              // display size in pixels, measured once
  std::int32_t screen_height;
  InstanceHandle instance_handle;         // for creating dialogs from their templates
  std::int32_t argument_count;            // words of the split command line
  char** argument_vector;                 // the words, in order; never given back
  SetupOptions options;                   // what the command line asked for after the program path
};

// The one record; set to its initial values before the program entry runs.
extern SetupState setup;

// The screen size measured at start-up, as the dialogs centre themselves on it.
void get_screen_size(std::int32_t* width, std::int32_t* height);
