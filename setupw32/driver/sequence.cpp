#include "sequence.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "fslib/text.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"

void compose_final_command(const char* install_dir, const char* config_dir, const char* macro_dir,
                           const char* bitmap_dir, std::uint8_t upgrade_kind, const char* previous_editor_spec,
                           char* command, std::size_t size) {
  char program[SETUP_PATH_SIZE + 8];
  static_assert(sizeof program >= SETUP_PATH_SIZE + std::string_view(EDITOR_PROGRAM).size(),
                "the program path must hold any install directory");
  join_path(program, sizeof program, install_dir, EDITOR_PROGRAM); // fits: see above
  const char* quote = std::strchr(program, ' ') != nullptr ? "\"" : "";
  format_text(command, size, "%s%s%s +new -x%starn.sta -r %soinstmac %d %s %s %s %s %s", quote, program, quote,
              config_dir, macro_dir, static_cast<int>(upgrade_kind), config_dir, install_dir, macro_dir, bitmap_dir,
              previous_editor_spec);
}

void end_spec_with_backslash(char* spec) {
  if (last_char(spec) != '\\') append_bounded(spec, "\\", SETUP_SPEC_SIZE);
}
