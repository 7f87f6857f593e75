#include "file_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fslib/native_path.h"

namespace {

// A member is written behind the decoder: while it fills one block, a thread of the file's own
// hands the other to the system, which for a large member is a good part of the time (tmpfs and a
// page cache copy at about the decoder's speed). A member smaller than a block starts no thread;
// its bytes are written when it is closed.
constexpr std::size_t BEHIND_BLOCK_SIZE = 256 * 1024;

struct BehindFile {
  int fd;
  std::uint8_t* block[2];
  std::size_t used[2];
  int filling;        // the block the caller fills; the other one is the writer's while handed
  bool handed;
  bool closing;
  bool writer_started;
  int error;          // errno of the first write that failed, set by whoever wrote
  pthread_t writer;
  pthread_mutex_t mutex;
  pthread_cond_t changed;
};

int write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

void* write_behind(void* arg) {
  BehindFile& f = *static_cast<BehindFile*>(arg);
  pthread_mutex_lock(&f.mutex);
  for (;;) {
    while (!f.handed && !f.closing) pthread_cond_wait(&f.changed, &f.mutex);
    if (!f.handed) break;
    const int b = 1 - f.filling;
    const bool failed_before = f.error != 0;
    pthread_mutex_unlock(&f.mutex);
    // After a failure nothing more is written: the file is incomplete either way.
    const int error = failed_before ? 0 : write_all(f.fd, f.block[b], f.used[b]);
    pthread_mutex_lock(&f.mutex);
    if (error != 0) f.error = error;
    f.used[b] = 0;
    f.handed = false;
    pthread_cond_broadcast(&f.changed);
  }
  pthread_mutex_unlock(&f.mutex);
  return nullptr;
}

// Hands the full block to the writer, once it is done with the other. Returns an errno, or 0.
int hand_over(BehindFile& f) {
  if (!f.writer_started) {
    if (pthread_create(&f.writer, nullptr, write_behind, &f) != 0) {
      // No thread: the block is written here and now, as a plain stream would.
      const int error = write_all(f.fd, f.block[f.filling], f.used[f.filling]);
      f.used[f.filling] = 0;
      if (error != 0) f.error = error;
      return error;
    }
    f.writer_started = true;
  }
  pthread_mutex_lock(&f.mutex);
  while (f.handed) pthread_cond_wait(&f.changed, &f.mutex);
  const int error = f.error;
  if (error == 0) {
    f.handed = true;
    f.filling = 1 - f.filling;
    pthread_cond_broadcast(&f.changed);
  }
  pthread_mutex_unlock(&f.mutex);
  return error;
}

ssize_t behind_write(void* cookie, const char* bytes, std::size_t count) {
  BehindFile& f = *static_cast<BehindFile*>(cookie);
  std::size_t done = 0;
  while (done < count) {
    std::size_t take = BEHIND_BLOCK_SIZE - f.used[f.filling];
    if (take > count - done) take = count - done;
    std::memcpy(f.block[f.filling] + f.used[f.filling], bytes + done, take);
    f.used[f.filling] += take;
    done += take;
    if (f.used[f.filling] == BEHIND_BLOCK_SIZE) {
      const int error = hand_over(f);
      if (error != 0) {
        errno = error;
        return -1;
      }
    }
  }
  return static_cast<ssize_t>(count);
}

void free_behind(BehindFile* f) {
  std::free(f->block[0]);
  std::free(f->block[1]);
  pthread_mutex_destroy(&f->mutex);
  pthread_cond_destroy(&f->changed);
  std::free(f);
}

// The close waits for every byte to be written, so that the member's times are set after the
// last write and a failed write is reported by the close as by a plain stream.
int behind_close(void* cookie) {
  BehindFile* f = static_cast<BehindFile*>(cookie);
  int error;
  if (f->writer_started) {
    pthread_mutex_lock(&f->mutex);
    while (f->handed) pthread_cond_wait(&f->changed, &f->mutex);
    f->closing = true;
    pthread_cond_broadcast(&f->changed);
    pthread_mutex_unlock(&f->mutex);
    pthread_join(f->writer, nullptr);
  }
  error = f->error;
  if (error == 0) error = write_all(f->fd, f->block[f->filling], f->used[f->filling]);
  if (::close(f->fd) != 0 && error == 0) error = errno;
  free_behind(f);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

#ifdef O_PATH
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC; // a folder one may search but not list too
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder guard_links_below named, in the host's form and ending in a slash (empty: the current
// directory); guarded is false until it is called.
std::string guarded_root;
bool guarded = false;

// Opens the folder holding the file at path (the host's form) and sets name to the file's own name
// in it. The folders below the guarded root are opened one from the other, none through a symbolic
// link, so that one swapped in while tpk runs is refused at the open; above it, or with no root
// given, the folder is the caller's and opened as named. Returns the folder's descriptor, or -1
// with errno.
int open_holding_folder(const std::string& path, std::string& name) {
  std::size_t from; // where the parts opened without following a link begin
  int folder;
  if (guarded && path.compare(0, guarded_root.size(), guarded_root) == 0 &&
      !(guarded_root.empty() && path[0] == '/')) {
    from = guarded_root.size();
    folder = ::open(guarded_root.empty() ? "." : guarded_root.c_str(), FOLDER_FLAGS);
  } else {
    const std::size_t slash = path.rfind('/');
    from = slash == std::string::npos ? 0 : slash + 1;
    folder = ::open(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash).c_str(), FOLDER_FLAGS);
  }
  if (folder < 0) return -1;
  for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
    if (slash == from) continue;
    const int next = ::openat(folder, path.substr(from, slash - from).c_str(), FOLDER_FLAGS | O_NOFOLLOW);
    const int error = errno;
    ::close(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
  }
  name = path.substr(from);
  return folder;
}

} // namespace

void guard_links_below(const char* destination) {
  guarded_root = NativePath(destination).c_str();
  if (!guarded_root.empty() && guarded_root.back() != '/') guarded_root += '/';
  guarded = true;
}

std::FILE* open_member_output(const char* path) {
  std::string name;
  const int folder = open_holding_folder(NativePath(path).c_str(), name);
  if (folder < 0) return nullptr;
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int open_error = errno;
  ::close(folder);
  if (fd < 0) {
    errno = open_error;
    return nullptr;
  }
  auto* f = static_cast<BehindFile*>(std::calloc(1, sizeof(BehindFile)));
  if (f != nullptr) {
    f->fd = fd;
    f->block[0] = static_cast<std::uint8_t*>(std::malloc(BEHIND_BLOCK_SIZE));
    f->block[1] = static_cast<std::uint8_t*>(std::malloc(BEHIND_BLOCK_SIZE));
    pthread_mutex_init(&f->mutex, nullptr);
    pthread_cond_init(&f->changed, nullptr);
    if (f->block[0] != nullptr && f->block[1] != nullptr) {
      cookie_io_functions_t calls{};
      calls.write = behind_write;
      calls.close = behind_close;
      if (std::FILE* stream = fopencookie(f, "w", calls)) return stream;
    }
    free_behind(f);
  }
  // Short of memory: a plain stream, written as the caller writes.
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

void create_directory(const char* path) { (void)mkdir(NativePath(path).c_str(), 0777); }

int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time) {
  std::string name;
  const int folder = open_holding_folder(NativePath(path).c_str(), name);
  if (folder < 0) return 1;
  timespec times[2]{};
  times[0].tv_sec = access_time;
  times[1].tv_sec = write_time;
  const int done = utimensat(folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  ::close(folder);
  return done == 0 ? 0 : 1;
}
