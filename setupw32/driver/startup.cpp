#include "startup.h"

#include <cstdlib>
#include <cstring>

#include "fslib/text.h"

namespace {

constexpr std::size_t WORD_SIZE = 256;
constexpr std::size_t PROGRAM_PATH_SIZE = 1024;

} // namespace

int build_argument_vector(const char* command_line, std::int32_t* count, char*** vector) {
  *count = 0;
  *vector = nullptr;
  const std::size_t line_size = std::strlen(command_line) + 1;
  char* line = static_cast<char*>(std::malloc(line_size));
  if (line == nullptr) return -8;

  // Two passes, because next_word consumes the text it splits.
  char word[WORD_SIZE];
  std::memcpy(line, command_line, line_size);
  std::int32_t words = 0;
  std::size_t total = 0;
  for (next_word(line, word, sizeof word); word[0] != '\0'; next_word(line, word, sizeof word)) {
    ++words;
    total += std::strlen(word) + 1;
  }

  // No block without a word: nothing would point to it.
  char* block = total > 0 ? static_cast<char*>(std::malloc(total)) : nullptr;
  char** pointers = static_cast<char**>(std::malloc(words > 0 ? sizeof(char*) * static_cast<std::size_t>(words) : 1));
  if ((total > 0 && block == nullptr) || pointers == nullptr) {
    std::free(block);
    std::free(pointers);
    std::free(line);
    return -8;
  }

  std::memcpy(line, command_line, line_size);
  std::size_t offset = 0;
  std::int32_t n = 0;
  for (next_word(line, word, sizeof word); word[0] != '\0'; next_word(line, word, sizeof word)) {
    const std::size_t length = std::strlen(word) + 1;
    std::memcpy(block + offset, word, length);
    pointers[n++] = block + offset;
    offset += length;
  }
  std::free(line);
  *count = n;
  *vector = pointers;
  return 0;
}

void derive_platform_flags(std::uint32_t version, std::uint8_t* on_win32s, std::uint8_t* on_windows4) {
  const bool family = (version & 0x80000000u) != 0;
  const unsigned major = version & 0xFFu;
  *on_win32s = family ? 1 : 0;
  *on_windows4 = family && major >= 4 ? 1 : 0;
  if (*on_windows4) *on_win32s = 0;
}

namespace {

// 1 when the name part of word is the name part of module_path, or that without its ".exe".
int names_the_program(const char* word, const char* module_path) {
  const char* name = word + name_offset(word);
  const char* program = module_path + name_offset(module_path);
  if (equal_nocase(name, program)) return 1;
  char with_extension[WORD_SIZE + 4];
  copy_bounded(with_extension, name, WORD_SIZE);
  append_bounded(with_extension, ".exe", sizeof with_extension);
  return equal_nocase(with_extension, program);
}

} // namespace

void program_directory(std::int32_t argument_count, char* const* argument_vector, const char* module_path, char* dir,
                       std::size_t size) {
  copy_bounded(dir, "", size);
  if (argument_count <= 0) return;
  const char* source = argument_vector[0];
  // The word as it is wherever it names the program: a run from a path without a blank goes
  // where it always went.
  if (module_path[0] != '\0' && (std::strchr(module_path, ' ') != nullptr || !names_the_program(source, module_path)))
    source = module_path;
  char path[PROGRAM_PATH_SIZE];
  copy_bounded(path, source, sizeof path);
  path[name_offset(path)] = '\0';
  if (std::strlen(path) < size) copy_bounded(dir, path, size);
}
