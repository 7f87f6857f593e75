#include "options.h"

#include <cstring>

#include "fslib/text.h"

namespace {

// What follows a name: nothing, a text, a text or "none", yes or no; nothing, and any number of times.
enum OptionKind : char { FLAG, TEXT, BACKUP, YES_NO, HELP };

struct OptionName {
  const char* name;
  OptionKind kind;
};

// In the order of option_byte and option_text below, the two names of the help last.
constexpr OptionName OPTION_NAMES[] = {
    {"unattended", FLAG}, {"macrosource", YES_NO}, {"transfer", YES_NO}, {"backup", BACKUP},
    {"log", TEXT},        {"config", TEXT},        {"programs", TEXT},   {"macros", TEXT},
    {"bitmaps", TEXT},    {"?", HELP},             {"help", HELP},
};
constexpr int OPTION_COUNT = sizeof OPTION_NAMES / sizeof OPTION_NAMES[0];
constexpr int LOG_INDEX = 4;

// Where each option's value goes: a byte for the first four, a text from "log" on; "backup" has both.
std::uint8_t* option_byte(SetupOptions* o, int index) {
  std::uint8_t* bytes[] = {&o->unattended, &o->macro_source, &o->transfer, &o->backup_none};
  return bytes[index];
}

char* option_text(SetupOptions* o, int index) {
  char* texts[] = {o->backup_dir, o->log, o->config_dir, o->install_dir, o->macro_dir, o->bitmap_dir};
  return texts[index - 3];
}

// The message for word, or null when it is good.
const char* take_word(const char* word, bool cut, SetupOptions* options, unsigned* seen) {
  char name[16];
  const char* equals = std::strchr(word, '=');
  const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - word) - 1 : std::strlen(word) - 1;
  copy_bounded(name, word + 1, length < sizeof name ? length + 1 : 1);
  int index = 0;
  while (index < OPTION_COUNT && (length >= sizeof name || !equal_nocase(name, OPTION_NAMES[index].name))) ++index;
  if (index == OPTION_COUNT) return MSG_UNKNOWN_OPTION;
  const OptionKind kind = OPTION_NAMES[index].kind;
  // "/? /help" asks for the same text twice: no reason to refuse it.
  if (kind == HELP) {
    options->help = 1;
    return equals != nullptr ? MSG_BAD_OPTION_VALUE : nullptr;
  }
  if ((*seen >> index) & 1u) return MSG_OPTION_TWICE;
  *seen |= 1u << index;

  if (kind == FLAG) {
    // Set even with a value, which is refused: /unattended=yes must not wait for a person at its
    // own usage error.
    *option_byte(options, index) = 1;
    return equals != nullptr ? MSG_BAD_OPTION_VALUE : nullptr;
  }
  const char* value = equals != nullptr ? equals + 1 : "";
  if (value[0] == '\0' || cut) return MSG_BAD_OPTION_VALUE;
  if (kind == YES_NO) {
    const std::uint8_t answer = equal_nocase(value, "yes") ? OPTION_YES : equal_nocase(value, "no") ? OPTION_NO : 0;
    if (answer == 0) return MSG_BAD_OPTION_VALUE;
    *option_byte(options, index) = answer;
    return nullptr;
  }
  if (kind == BACKUP && equal_nocase(value, "none")) {
    *option_byte(options, index) = 1;
    return nullptr;
  }
  // The run changes to the program's own directory (the floppy) before it uses a directory: a
  // relative one would land there. The log is opened before, where the start was made.
  const bool full = (value[1] == ':' && (value[2] == '\\' || value[2] == '/')) || (value[0] == '\\' && value[1] == '\\');
  if (index != LOG_INDEX && !full) return MSG_NOT_A_FULL_PATH;
  copy_bounded(option_text(options, index), value, OPTION_TEXT_SIZE);
  return nullptr;
}

} // namespace

const char* after_first_word(const char* command_line) {
  const char* p = command_line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int parse_setup_options(const char* text, SetupOptions* options, char* error) {
  unsigned seen = 0;
  int result = 0;
  bool after_option = false;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return result;
    char word[OPTION_TEXT_SIZE + 16];
    std::size_t n = 0;
    bool quoted = false, cut = false;
    for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
      if (*p == '"') {
        quoted = !quoted;
      } else if (n < sizeof word - 1) {
        word[n++] = *p;
      } else {
        cut = true;
      }
    }
    word[n] = '\0';
    // A value longer than its field would be cut there: refused as well.
    const char* equals = std::strchr(word, '=');
    if (equals != nullptr && std::strlen(equals + 1) > OPTION_TEXT_SIZE - 1) cut = true;
    // Plain words before the first option are what they always were, ignored: the rest of a
    // program path with a blank typed without quotes, say. After one, a plain word is most likely
    // the rest of a value with a blank: refused rather than dropped.
    const bool option = word[0] == '/' || word[0] == '-';
    if (!option && !after_option) continue;
    after_option = true;
    const char* message = option ? take_word(word, cut, options, &seen) : MSG_NOT_AN_OPTION;
    if (message != nullptr && result == 0) {
      char first[OPTION_TEXT_SIZE + 48];
      format_text(first, sizeof first, message, word);
      format_text(error, USAGE_TEXT_SIZE, MSG_USAGE, first, MSG_OPTIONS_LIST);
      result = SETUP_EXIT_USAGE;
    }
  }
}
