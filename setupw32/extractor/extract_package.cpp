#include "extract_package.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extractor/archive_reader.h"
#include "extractor/lzw_decoder.h"
#include "fslib/native_path.h"
#include "fslib/text.h"

int extract_package(int argc, char** argv, StatusCallback status, char* messages) {
  DecoderTables tables;
  if (allocate_decoder_tables(tables, messages) != 0) return 1;

  bool skip_dates = false;
  bool keep_tree = false;
  int next = 1;
  for (; next < argc && argv[next][0] == '-'; ++next) {
    switch (upper_ascii(argv[next][1])) {
    case 'N': skip_dates = true; break;
    case 'P': break; // accepted for old command lines; it does nothing
    case 'T': keep_tree = true; break;
    default:
      copy_bounded(messages, MSG_INVALID_OPTION, EXTRACT_MESSAGES_SIZE);
      return 1;
    }
  }
  if (next >= argc) {
    status(nullptr);
    return 1;
  }

  char package_path[PACKAGE_NAME_SIZE];
  // A cut path could name another file: refuse it instead.
  if (std::strlen(argv[next]) >= sizeof package_path) {
    copy_bounded(messages, MSG_PACKAGE_PATH_TOO_LONG, EXTRACT_MESSAGES_SIZE);
    return 1;
  }
  copy_bounded(package_path, argv[next], sizeof package_path);
  std::FILE* package = std::fopen(NativePath(package_path).c_str(), "rb");
  if (package == nullptr) {
    // This one failure is not returned: the process ends here, with a line on standard error and
    // no message box. Written piece by piece: fprintf would bring a formatter of its own along.
    const char* reason = std::strerror(errno);
    std::fputs(package_path, stderr);
    std::fputs(": ", stderr);
    std::fputs(reason, stderr);
    std::fputs("\n", stderr);
    std::exit(1);
  }
  const char* destination = next + 1 < argc ? argv[next + 1] : "";

  const int result = extract_archive(package, destination, keep_tree, skip_dates, status, messages, tables);
  std::fclose(package);
  return result;
}
