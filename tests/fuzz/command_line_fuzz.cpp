// Fuzz target: the command line as the installer splits it, and the program's directory taken from
// its first word or the program's real path. The vector must hold the words next_word gives, each
// at most 255 characters, back to back in one block; the directory must fit its buffer, be empty
// without a word, and otherwise be empty or the whole directory part of the first word or of the
// real path.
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

// The directory part of path as the start-up takes it: at most 1023 characters of it.
std::string directory_part(const char* path) {
  Guarded copy(1024);
  copy_bounded(copy.data(), path, copy.size());
  copy.data()[name_offset(copy.data())] = '\0';
  return copy.str();
}

void directory(std::int32_t count, char** vector, std::size_t size, const std::string& module_path) {
  Guarded dir(size);
  program_directory(count, vector, module_path.c_str(), dir.data(), size);
  dir.check_text("program_directory: guard or terminator");
  const std::string d = dir.str();
  check(d.size() < size, "program_directory: longer than size-1");
  if (count == 0) check(d.empty(), "program_directory: a directory without a word");
  if (d.empty()) return;
  check(d == directory_part(vector[0]) || d == directory_part(module_path.c_str()),
        "program_directory: not the directory of the first word or of the real path");
}

void split(const std::string& line, std::size_t dir_size, const std::string& module_path) {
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

  directory(count, vector, dir_size, module_path);

  // The installer keeps both for the whole run; here they go back after each input.
  if (count > 0) std::free(vector[0]);
  std::free(vector);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t dir_size = std::size_t{in.byte()} + 1;
  const std::string line = in.text();
  // The real path is at most 1023 characters where the installer takes it.
  const std::string module_path = in.text().substr(0, 1023);
  split(line, dir_size, module_path);
  return 0;
}
