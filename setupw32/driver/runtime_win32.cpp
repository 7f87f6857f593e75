#include "runtime.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// The list the linker lays out in the code section: -1, the constructors, a null pointer. Named by
// the linker's spelling with one underscore: libgcc defines the other in storage of its own, which
// a reference would link in for nothing.
extern void (*constructor_list[])() __asm__("__CTOR_LIST__");

extern "C" {

// The C library's own start-up entries, as every program built on it calls them.
struct StartupInfo {
  int new_mode;
};
int __getmainargs(int* count, char*** vector, char*** environment, int expand_wildcards, StartupInfo* info);
void __set_app_type(int type);
}

namespace {

// The C library reports its own fatal errors in a box, not on a console the program has not got.
constexpr int GUI_APPLICATION = 2;
constexpr std::size_t STAT_PATH_SIZE = 260;

} // namespace

void start_runtime() {
  __set_app_type(GUI_APPLICATION);
  // Fills the C library's environment table (getenv) and its argument words; the installer reads
  // its command line itself.
  int count;
  char** vector;
  char** environment;
  StartupInfo info = {0};
  __getmainargs(&count, &vector, &environment, 0, &info);
  // The coprocessor (or its emulator) in its power-on state: full precision, exceptions masked.
  asm volatile("fninit");

  int last = 0;
  while (constructor_list[last + 1] != nullptr) ++last;
  for (int i = last; i >= 1; --i) constructor_list[i]();
}

// The standard streams, as the headers reach them (stderr is __acrt_iob_func(2), called through an
// import pointer): the system library's own table of three.
namespace {
FILE* standard_stream(unsigned index) { return &__iob_func()[index]; }
} // namespace
extern "C" FILE* (*acrt_iob_func_pointer)(unsigned) __asm__("__imp____acrt_iob_func");
FILE* (*acrt_iob_func_pointer)(unsigned) = standard_stream;

// The C library's stat, as the extractor's directory test calls it. The system library's own
// refuses a directory named with a closing separator ("c:\tarn\"), so one is dropped first, but not
// from a root ("\", "c:\") or from a network share's ("\\server\share\"), where it belongs.
extern "C" int stat(const char* path, struct stat* status) {
  static_assert(sizeof(struct stat) == sizeof(struct _stat32), "stat is the 32-bit time form");
  char trimmed[STAT_PATH_SIZE];
  const std::size_t length = std::strlen(path);
  const char* name = path;
  if (length > 1 && length < sizeof trimmed && (path[length - 1] == '\\' || path[length - 1] == '/')) {
    const bool drive_root = length == 3 && path[1] == ':';
    int separators = 0;
    if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
      for (std::size_t i = 2; i < length; ++i) separators += path[i] == '\\' || path[i] == '/';
    }
    const bool share_root = separators != 0 && separators <= 2;
    if (!drive_root && !share_root) {
      std::memcpy(trimmed, path, length - 1);
      trimmed[length - 1] = '\0';
      name = trimmed;
    }
  }
  return _stat32(name, reinterpret_cast<struct _stat32*>(status));
}
