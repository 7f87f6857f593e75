/*
 * Checks and formats names as plain text, without touching the file system. Characters are handled
 * byte by byte and only ASCII letters are folded, so results do not depend on the locale.
 */
#include "names.h"

#include <cstdio>
#include <cstring>

#include "fslib/reserved_names.h"


const char* plain_name_problem(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "\".\" and \"..\" name no file";
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') return "a name with a directory part or a drive";
    // Must precede the strchr test, which would match a zero byte against the end of its set.
    if (u < 0x20 || u >= 0x7F) return "a character outside printable ASCII (the installer hands names to Windows as they are)";
    if (std::strchr("<>\"|?*", c) != nullptr) return "a character Windows refuses in a file name";
  }
  // back and front need a name that is not empty, which the first test ensures.
  if (name.back() == '.' || name.back() == ' ') return "a trailing dot or blank, which Windows drops";
  if (name.front() == ' ') return "a leading blank, which the installer trims from a manifest line";
  // The installer's own table of names it never writes.
  if (const char* reason = refused_file_name(name.c_str())) {
    return std::strcmp(reason, REASON_DEVICE_NAME) == 0 ? MSG_NAME_IS_DEVICE : MSG_NAME_IS_USER_MODS_COPY;
  }
  return nullptr;
}

std::string quote_name(const std::string& name) {
  std::string text = "'";
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\t') {
      text += "\\t";
    } else if (u < 0x20 || u >= 0x7F) {
      // Four characters and the terminating zero fit easily.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      text += hex;
    } else {
      text += c;
    }
  }
  return text + "'";
}

std::string folded(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string with_commas(unsigned long long n) {
  std::string digits = std::to_string(n);
  // Goes from right to left so that earlier insertions do not shift later positions: 1234567 gets
  // a comma at 4, then at 1, giving 1,234,567. Up to three digits stay as they are.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}
