#include "failure_boxes.h"

#include <cctype>
#include <cstring>

#include "dialogs/directories.h"
#include "driver/manifest.h"
#include "driver/sequence.h"
#include "install_files/copy_file.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"

namespace {

// Every text the installer shows when it gives up on the installation or on a file of it, as
// its code formats them. A damaged file offers Retry, but a user has seen the disk fail.
constexpr const char* FAILURE_TEXTS[] = {
    MSG_FAILED_NOT_ENOUGH_MEMORY, MSG_FAILED_DISK_FULL,       MSG_FAILED_ACCESS_DENIED,
    MSG_FAILED_ACCESS_DENIED_READING, MSG_FAILED_PATH_NOT_FOUND, MSG_FAILED_FILE_NOT_FOUND,
    MSG_FAILED_OTHER,             MSG_FAILED_DECOMPRESSING,   MSG_FAILED_CREATING_DIRECTORY,
    MSG_FAILED_REFUSED_ITEM,      MSG_FAILED_SETTING_TIME,    MSG_EDITOR_NOT_STARTED,
    MSG_MANIFEST_TOO_LONG,        MSG_MANIFEST_LINE_TOO_LONG, MSG_MANIFEST_IS_FOLDER,
    MSG_CANNOT_CREATE_DIRECTORY,  MSG_DAMAGED_FILE,
};

// How a failure begins even where its words after that differ from the texts above.
constexpr const char* FAILURE_HEADS[] = {"Installation failed", "Unable to execute"};

// text[i..] written by the format f[j..]: "%s" stands for any text, "%d" for a whole number.
bool formatted_by(const std::string& text, std::size_t i, const char* f) {
  for (;;) {
    if (*f == '\0') return i == text.size();
    if (f[0] == '%' && f[1] == 's') {
      for (std::size_t k = i; k <= text.size(); ++k)
        if (formatted_by(text, k, f + 2)) return true;
      return false;
    }
    if (f[0] == '%' && f[1] == 'd') {
      if (i < text.size() && text[i] == '-') ++i;
      std::size_t digits = i;
      while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
      // Shorter runs of digits too: a number may be followed by more digits of the text.
      for (std::size_t k = digits; k > i; --k)
        if (formatted_by(text, k, f + 2)) return true;
      return false;
    }
    if (i >= text.size() || text[i] != *f) return false;
    ++i;
    ++f;
  }
}

} // namespace

bool is_failure_box(const std::string& text) {
  for (const char* head : FAILURE_HEADS)
    if (text.compare(0, std::strlen(head), head) == 0) return true;
  for (const char* format : FAILURE_TEXTS)
    if (formatted_by(text, 0, format)) return true;
  return false;
}
