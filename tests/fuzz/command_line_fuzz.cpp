// Fuzz target: the command line as the installer splits it, and the program's directory taken from
// its first word. The vector must hold the words next_word gives, each at most 255 characters, back
// to back in one block; the directory must fit its buffer and be the front of the first word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/startup.h"
#include "fslib/text.h"
#include "fuzz_support.h"

using fuzz::check;
using fuzz::Guarded;

namespace {

void split(const std::string& line) {
  std::int32_t count = -1;
  char** vector = reinterpret_cast<char**>(1);
  check(build_argument_vector(line.c_str(), &count, &vector) == 0, "build_argument_vector: failed");
  check(count >= 0 && vector != nullptr, "build_argument_vector: no vector");
  check(static_cast<std::size_t>(count) <= line.size(), "build_argument_vector: more words than characters");

  Guarded rest(line);
  Guarded word(256);
  for (std::int32_t i = 0; i < count; ++i) {
    next_word(rest.data(), word.data(), word.size());
    const std::size_t n = std::strlen(vector[i]);
    check(n > 0 && n <= 255, "build_argument_vector: an empty or overlong word");
    check(std::strcmp(vector[i], word.data()) == 0, "build_argument_vector: not the word next_word gives");
    if (i > 0) check(vector[i] == vector[i - 1] + std::strlen(vector[i - 1]) + 1, "build_argument_vector: not one block");
  }
  next_word(rest.data(), word.data(), word.size());
  check(word.data()[0] == '\0', "build_argument_vector: stopped before the first empty word");

  // The installer keeps both for the whole run; here they go back after each input.
  if (count > 0) std::free(vector[0]);
  std::free(vector);
}

void directory(std::size_t size, const std::string& path) {
  Guarded dir(size);
  program_directory(path.c_str(), dir.data(), size);
  dir.check_text("program_directory: guard or terminator");
  const std::string d = dir.str();
  check(d.size() < size, "program_directory: longer than size-1");
  if (d.empty()) return;
  const char last = d.back();
  check(last == '\\' || last == '/' || last == ':' || d.size() == size - 1, "program_directory: no separator at its end");
  Guarded first(path.size() + 1);
  copy_bounded(first.data(), path.c_str(), first.size());
  Guarded word(256);
  next_word(first.data(), word.data(), word.size());
  check(std::strncmp(word.data(), d.c_str(), d.size()) == 0, "program_directory: not the front of the first word");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t dir_size = std::size_t{in.byte()} + 1;
  const std::string line = in.text();
  split(line);
  // The program path is at most 1023 characters where the installer takes it.
  directory(dir_size, line.substr(0, 1023));
  return 0;
}
