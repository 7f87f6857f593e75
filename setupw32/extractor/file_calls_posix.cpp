#include "file_calls.h"

#include <sys/stat.h>
#include <utime.h>

#include "fslib/native_path.h"

std::FILE* open_member_output(const char* path) { return std::fopen(NativePath(path).c_str(), "wb"); }

void create_directory(const char* path) { (void)mkdir(NativePath(path).c_str(), 0777); }

int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time) {
  utimbuf times{};
  times.actime = access_time;
  times.modtime = write_time;
  return utime(NativePath(path).c_str(), &times) == 0 ? 0 : 1;
}
