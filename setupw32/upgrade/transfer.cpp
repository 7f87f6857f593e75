#include "transfer.h"

#include <cstring>

#include "fslib/text.h"

void compose_transfer_command(const char* editor_dir, const char* macro_dir, bool quote_program, char* command,
                              std::size_t size) {
  char program[TRANSFER_PATH_SIZE];
  copy_bounded(program, editor_dir, sizeof program);
  append_bounded(program, "tw.exe", sizeof program);
  const bool quoted = quote_program && std::strchr(program, ' ') != nullptr;
  copy_bounded(command, quoted ? "\"" : "", size);
  append_bounded(command, program, size);
  append_bounded(command, quoted ? "\" " : " ", size);
  append_bounded(command, "+new -p install-update ", size);
  append_bounded(command, macro_dir, size);
}
