#include "file_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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

} // namespace

std::FILE* open_member_output(const char* path) {
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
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
  utimbuf times{};
  times.actime = access_time;
  times.modtime = write_time;
  return utime(NativePath(path).c_str(), &times) == 0 ? 0 : 1;
}
