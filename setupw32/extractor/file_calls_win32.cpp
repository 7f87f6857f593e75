#include "file_calls.h"

#include <direct.h>
#include <sys/utime.h>

#include "fslib/native_path.h"

void create_directory(const char* path) { (void)_mkdir(NativePath(path).c_str()); }

int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time) {
  // The 32-bit form is the one every msvcrt.dll exports, back to the oldest systems we serve.
  __utimbuf32 times{};
  times.actime = access_time;
  times.modtime = write_time;
  return _utime32(NativePath(path).c_str(), &times) == 0 ? 0 : 1;
}
