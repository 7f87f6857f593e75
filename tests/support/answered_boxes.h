// Reading back the log a BoxAnswerer (box_answerer.h) appends to, for a process that ended before
// it could return what its boxes said: a death test's parent reads what the child was shown.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// The texts of the logged boxes in their order: each entry is "box MS LENGTH", a line feed, LENGTH
// bytes of text and a line feed. A missing log gives none; reading stops at the first entry that
// does not have that form.
inline std::vector<std::string> answered_box_texts(const std::string& log_path) {
  std::ifstream in(log_path, std::ios::binary);
  std::vector<std::string> texts;
  std::string word;
  unsigned long ms = 0;
  std::size_t length = 0;
  while (in >> word >> ms >> length && word == "box") {
    in.get();
    std::string text(length, '\0');
    if (!in.read(&text[0], static_cast<std::streamsize>(length))) break;
    in.get();
    texts.push_back(text);
  }
  return texts;
}
