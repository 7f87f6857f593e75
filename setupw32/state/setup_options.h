// The options of a run, as the command line gave them. All zero is a run without options, which
// is exactly the normal interactive one.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t OPTION_TEXT_SIZE = 256;

// A yes|no option: not given, or its answer.
constexpr std::uint8_t OPTION_UNSET = 0;
constexpr std::uint8_t OPTION_NO = 1;
constexpr std::uint8_t OPTION_YES = 2;

struct SetupOptions {
  std::uint8_t unattended;        // 1: no window at all, every question takes its default answer
  std::uint8_t macro_source;      // the macro-source check box of dialog 300
  std::uint8_t transfer;          // the answer to the transfer question
  std::uint8_t backup_none;       // 1: no backup of an earlier installation
  std::uint8_t help;              // 1: /? or /help, the usage text and nothing else
  char log[OPTION_TEXT_SIZE];     // the log file; empty for none
  char config_dir[OPTION_TEXT_SIZE]; // the directories of dialog 300; empty keeps its proposal
  char install_dir[OPTION_TEXT_SIZE];
  char macro_dir[OPTION_TEXT_SIZE];
  char bitmap_dir[OPTION_TEXT_SIZE];
  char backup_dir[OPTION_TEXT_SIZE]; // the directory of dialog 200; empty keeps its proposal
};
