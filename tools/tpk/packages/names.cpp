#include "names.h"

#include <cstdio>

#include "fslib/reserved_names.h"
#include "fslib/text.h"

const char* plain_name_problem(const std::string& name) {
  if (name.empty()) return "is an empty name";
  if (name == "." || name == "..") return "names no file (\".\" and \"..\" are a directory's own)";
  if (name_offset(name.c_str()) != 0) return "has a directory part or a drive";
  // Windows would take such a byte in its own code page, not in the one the set's names were
  // written in: an item would not be found under its name, a member not written under it.
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x7F)
      return "holds a byte outside printable ASCII, which Windows reads in its own code page";
  }
  const NameRefusal refusal = name_refusal(name.c_str(), NAME_NEVER_WRITTEN | NAME_WINDOWS);
  if (refusal != NameRefusal::none) return name_refusal_text(refusal);
  if (name.front() == ' ') return "begins with a blank, which the installer trims from a manifest line";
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

std::string counted(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string with_commas(unsigned long long n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}
