#include "set_programs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "driver/sequence.h"
#include "install_files/item_rules.h"
#include "upgrade/executable_kind.h"

namespace {

constexpr const char* WANTED_LAUNCHER = "a 16-bit Windows program (NE)";
constexpr const char* WANTED_INSTALLER = "a 32-bit Windows program (PE)";
constexpr const char* WANTED_EDITOR = "a Windows program (NE or PE)";

constexpr const char* LAUNCHER_NOT_STARTED =
    "Windows does not start it, and the user who starts it from disk 1 gets nothing installed";
constexpr const char* LAUNCHER_NOT_ON_WINDOWS_3 =
    "Windows 3.1 does not start it, and the user who starts it from disk 1 there gets neither the "
    "warning about Win32s nor the installer";
constexpr const char* INSTALLER_NOT_STARTED =
    "the launcher starts it and does not look whether it started: the installer does not run, nothing is "
    "installed and no message says why";
constexpr const char* EDITOR_NOT_STARTED = "the installer copies everything, then cannot start the editor and shows";

constexpr char PROGRAM_SIGNATURE[] = "MZ";

// What the file is, or null when it cannot be read (errno says why).
const char* kind_text(const std::string& path, ExeKind& kind) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "a folder";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  char signature[2] = {0, 0};
  const std::size_t n = std::fread(signature, 1, sizeof signature, f);
  std::fclose(f);
  // The installer's kind test reads only the new header, since all it decides by it is whether to
  // run the earlier editor; every loader of Windows first wants the signature, so it is read here.
  if (n != sizeof signature || std::memcmp(signature, PROGRAM_SIGNATURE, sizeof signature) != 0) {
    kind = EXE_KIND_NONE;
    return "a file without a program's signature MZ";
  }
  kind = executable_kind(path.c_str());
  switch (kind) {
  case EXE_KIND_NONE: return "a program cut short: it ends inside its headers";
  case EXE_KIND_OTHER: return "a program of no kind Windows starts";
  case EXE_KIND_DOS: return "a DOS program";
  case EXE_KIND_NE_WINDOWS: return "a 16-bit Windows program (NE)";
  case EXE_KIND_PE: return "a 32-bit Windows program (PE)";
  case EXE_KIND_NE_OS2: return "a 16-bit OS/2 program (NE)";
  case EXE_KIND_LX: return "a 32-bit OS/2 program (LX)";
  }
  return "a program of no kind Windows starts";
}

bool started_as(SetProgram program, ExeKind kind) {
  switch (program) {
  case SetProgram::launcher: return kind == EXE_KIND_NE_WINDOWS;
  case SetProgram::installer: return kind == EXE_KIND_PE;
  case SetProgram::editor: return kind == EXE_KIND_NE_WINDOWS || kind == EXE_KIND_PE;
  }
  return false;
}

// A message box's text on one line, its lines apart by " / ", as try shows failure boxes.
std::string one_line(const char* text) {
  std::string line;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '\n') {
      line += *c;
    } else if (c[1] != '\n') {
      line += " / ";
    }
  }
  return line;
}

std::string editor_not_started() {
  return std::string(EDITOR_NOT_STARTED) + " \"" + one_line(MSG_EDITOR_NOT_STARTED) + "\"";
}

} // namespace

std::string program_problem(const std::string& path, SetProgram program) {
  ExeKind kind = EXE_KIND_NONE;
  const char* is = kind_text(path, kind);
  if (is == nullptr) return std::string("cannot be read: ") + std::strerror(errno);
  if (started_as(program, kind)) return "";
  switch (program) {
  case SetProgram::launcher:
    return std::string(is) + ", not " + WANTED_LAUNCHER + ": " +
           (kind == EXE_KIND_PE ? LAUNCHER_NOT_ON_WINDOWS_3 : LAUNCHER_NOT_STARTED);
  case SetProgram::installer: return std::string(is) + ", not " + WANTED_INSTALLER + ": " + INSTALLER_NOT_STARTED;
  case SetProgram::editor: break;
  }
  return std::string(is) + ", not " + WANTED_EDITOR + ": " + editor_not_started();
}

std::string missing_editor_problem() {
  return std::string("installs no ") + EDITOR_PROGRAM + " into the program directory: " + editor_not_started();
}
