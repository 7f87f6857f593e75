// The installer's command-line options after its program path, in the Windows manner: /NAME or
// /NAME=VALUE, the name in any case, "-" as good as "/". Double quotes keep blanks in a word
// wherever they stand ("/config=a b" and /config="a b" are the same word) and are dropped.
#pragma once

#include <cstddef>

#include "state/run_policy.h"
#include "state/setup_options.h"

// The usage text around the longest first line: a bad word, or a refused log's paths.
constexpr std::size_t USAGE_TEXT_SIZE = LOG_REFUSAL_SIZE + 480;
static_assert(LOG_REFUSAL_SIZE >= OPTION_TEXT_SIZE + 48, "a bad word's line fits as well");

constexpr const char* MSG_UNKNOWN_OPTION = "Unknown option: %s";
constexpr const char* MSG_BAD_OPTION_VALUE = "Bad value: %s";
constexpr const char* MSG_OPTION_TWICE = "Given twice: %s";
constexpr const char* MSG_NOT_A_FULL_PATH = "Not a full path (such as C:\\tarn): %s";
constexpr const char* MSG_NOT_AN_OPTION = "Not an option: %s (a value with blanks goes in double quotes)";
// The usage text: /? and /help show it alone, a usage error after its first line.
constexpr const char* MSG_OPTIONS_LIST =
    "Options: /unattended /log=FILE /config=DIR /programs=DIR /macros=DIR /bitmaps=DIR "
    "/macrosource=yes|no /backup=DIR|none /transfer=yes|no";
constexpr const char* MSG_USAGE = "%s\n\n%s";

// The text after the command line's first word, as next_word splits it: past a quoted word's
// closing quote or an unquoted word's first blank, and the blanks after it.
const char* after_first_word(const char* command_line);

// Reads every option of text (plain words before the first option are ignored, as they always
// were; after it they are bad) into options (which starts all zero); /? and /help set its help,
// also more than once. 0 when all are good; otherwise
// SETUP_EXIT_USAGE with the usage text for the first bad word in error (a buffer of
// USAGE_TEXT_SIZE). The words after a bad one are still read, so that a log asked for is known.
// A value that does not fit OPTION_TEXT_SIZE - 1 characters is bad: a cut path is another path.
int parse_setup_options(const char* text, SetupOptions* options, char* error);
