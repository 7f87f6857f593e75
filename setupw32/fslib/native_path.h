// The one place where a path of the installer's form meets the host's C library: on Windows it is
// passed through; on a POSIX host every backslash becomes the directory separator.
#pragma once

#ifdef _WIN32

class NativePath {
public:
  explicit NativePath(const char* path) : path_(path) {}
  const char* c_str() const { return path_; }

private:
  const char* path_;
};

#else

#include <string>

class NativePath {
public:
  explicit NativePath(const char* path) : path_(path) {
    for (char& c : path_) {
      if (c == '\\') c = '/';
    }
  }
  const char* c_str() const { return path_.c_str(); }

private:
  std::string path_;
};

#endif
