/*
 * Builds the command line that starts the earlier editor, appending piece by piece to the caller's
 * buffer.
 */
#include "transfer.h"

#include <cstring>
#include <string_view>

#include "fslib/text.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"

// The editor's directory comes from previous_editor_spec, which the program path always holds.
static_assert(TRANSFER_PATH_SIZE >= SETUP_SPEC_SIZE + std::string_view(EDITOR_PROGRAM).size(),
              "the program path must hold any editor directory");

void compose_transfer_command(const char* editor_dir, const char* macro_dir, bool quote_program, char* command,
                              std::size_t size) {
  char program[TRANSFER_PATH_SIZE];
  join_path(program, sizeof program, editor_dir, EDITOR_PROGRAM); // fits: see above
  const bool quoted = quote_program && std::strchr(program, ' ') != nullptr;
  // Copied even when empty, since the appends below need a terminated text to continue.
  copy_bounded(command, quoted ? "\"" : "", size);
  append_bounded(command, program, size);
  append_bounded(command, quoted ? "\" " : " ", size);
  append_bounded(command, "+new -p install-update ", size);
  append_bounded(command, macro_dir, size);
}
