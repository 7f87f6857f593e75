#include "names.h"

#include <cstdio>
#include <cstring>

namespace {

bool is_device_name(const std::string& name) {
  const std::string stem = folded(name.substr(0, name.find('.')));
  static const char* const devices[] = {"con", "prn", "aux", "nul", "clock$"};
  for (const char* d : devices) {
    if (stem == d) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

} // namespace

const char* plain_name_problem(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "\".\" and \"..\" name no file";
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') return "a name with a directory part or a drive";
    if (u < 0x20 || u >= 0x7F) return "a character outside printable ASCII (the installer hands names to Windows as they are)";
    if (std::strchr("<>\"|?*", c) != nullptr) return "a character Windows refuses in a file name";
  }
  if (name.back() == '.' || name.back() == ' ') return "a trailing dot or blank, which Windows drops";
  if (name.front() == ' ') return "a leading blank, which the installer trims from a manifest line";
  if (is_device_name(name)) return "a device name on Windows: its bytes would not reach a file";
  return nullptr;
}

std::string quote_name(const std::string& name) {
  std::string text = "'";
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\t') {
      text += "\\t";
    } else if (u < 0x20 || u >= 0x7F) {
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
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}
