#include "extract_package.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extractor/archive_reader.h"
#include "extractor/file_calls.h"
#include "extractor/lzw_decoder.h"
#include "fslib/native_path.h"
#include "fslib/text.h"

namespace {

int extract_with_tables(const char* path, const MemberChoice& choice, char* messages, const DecoderTables& tables,
                        MemberReport& report) {
  char package_path[PACKAGE_NAME_SIZE];
  // A cut path could name another file: refuse it instead.
  if (std::strlen(path) >= sizeof package_path) {
    copy_bounded(messages, MSG_PACKAGE_PATH_TOO_LONG, EXTRACT_MESSAGES_SIZE);
    return 1;
  }
  copy_bounded(package_path, path, sizeof package_path);
  // Asked first: a C library may open a folder for reading, and another refuses it as access denied.
  if (is_directory(package_path)) {
    format_text(messages, EXTRACT_MESSAGES_SIZE, MSG_PACKAGE_IS_FOLDER, package_path);
    return 1;
  }
  std::FILE* package = std::fopen(NativePath(package_path).c_str(), "rb");
  if (package == nullptr) {
    const int error_number = errno;
    if (error_number == ENOENT) format_text(messages, EXTRACT_MESSAGES_SIZE, MSG_PACKAGE_NOT_THERE, package_path);
    else format_text(messages, EXTRACT_MESSAGES_SIZE, MSG_CANNOT_OPEN_PACKAGE, package_path, std::strerror(error_number));
    return 1;
  }
  const int result = extract_members(package, choice, tables, messages, report);
  std::fclose(package);
  return result;
}

MemberChoice plain_choice(const char* destination, bool keep_tree, bool skip_dates, StatusCallback status,
                          const FileSum* listed) {
  MemberChoice choice;
  choice.destination = destination;
  choice.keep_tree = keep_tree;
  choice.skip_dates = skip_dates;
  choice.status = status;
  choice.listed = listed;
  return choice;
}

} // namespace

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
  const char* destination = next + 1 < argc ? argv[next + 1] : "";
  MemberReport report;
  return extract_with_tables(argv[next], plain_choice(destination, keep_tree, skip_dates, status, nullptr), messages,
                             tables, report);
}

int extract_package_file(const char* package_path, const char* destination, bool keep_tree, bool skip_dates,
                         StatusCallback status, char* messages, const FileSum* listed) {
  MemberReport report;
  return extract_package_file(package_path, plain_choice(destination, keep_tree, skip_dates, status, listed), messages,
                              report);
}

int extract_package_file(const char* package_path, const MemberChoice& choice, char* messages, MemberReport& report) {
  DecoderTables tables;
  if (allocate_decoder_tables(tables, messages) != 0) return 1;
  return extract_with_tables(package_path, choice, messages, tables, report);
}
