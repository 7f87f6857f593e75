// The file events of an installation as Linux sees them under its Wine prefix, and the installer
// stopped at one of them: the stop-anywhere test's watcher.
//   tarn_file_watch [--kill-at K [--reference FILE]] --marker TEXT --ready FILE DIR
// Watches DIR and every folder below it (those made later too) for files and folders made (created
// or moved in) and files closed after writing: those are the events, numbered from 1 in the order
// they come; the same event twice in a row counts once. Each is printed as "N made PATH" or
// "N closed PATH", PATH relative to DIR. FILE is made once the watches are set, so the caller starts
// the installer only then. With --kill-at, the process whose program is setupw32.exe and whose
// command line holds TEXT (a folder of this run's alone) gets SIGKILL at event K, before anything is
// printed, so that it stops as near to that event as a watcher can; "killed PID at event N" follows
// and the watcher ends. With --reference FILE, another run's output, K is the K-th event of that run:
// the kill comes at the first event at or after it. Otherwise, and when event K never comes, it
// runs until SIGTERM or SIGINT and ends with "events: N".
// Exit code: 0; 1 when the watch cannot be set or fails (the queue overflowed: events were lost),
// or when event K came but no such process was found; 2 for a bad command line.
#include <sys/inotify.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* USAGE = "usage: tarn_file_watch [--kill-at K [--reference FILE]] --marker TEXT --ready FILE DIR\n";
constexpr const char* INSTALLER_NAME = "setupw32.exe";
constexpr std::uint32_t WATCHED = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

// The command line of a process with its NULs as blanks; empty when it is gone. *program gets its
// first word.
std::string command_line_of(const std::string& pid, std::string* program) {
  std::FILE* f = std::fopen(("/proc/" + pid + "/cmdline").c_str(), "rb");
  if (f == nullptr) return std::string();
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  *program = text.substr(0, text.find('\0'));
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

bool ends_with_installer(const std::string& program) {
  const std::size_t n = std::strlen(INSTALLER_NAME);
  return program.size() >= n && strcasecmp(program.c_str() + program.size() - n, INSTALLER_NAME) == 0;
}

// The installer of this run: Wine shows a Windows program's command line as its process's own.
pid_t find_installer(const std::string& marker) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::string program;
    const std::string line = command_line_of(e->d_name, &program);
    if (ends_with_installer(program) && line.find(marker) != std::string::npos) {
      found = static_cast<pid_t>(std::atol(e->d_name));
      break;
    }
  }
  closedir(proc);
  return found;
}

// The events another run of this watcher printed ("N made PATH", "N closed PATH"), in order.
bool read_reference(const std::string& file, std::vector<std::pair<std::string, std::string>>* events) {
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr) return false;
  char line[8192];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    char* what = std::strchr(line, ' ');
    if (what == nullptr || line[0] < '0' || line[0] > '9') continue;
    char* path = std::strchr(what + 1, ' ');
    if (path == nullptr) continue;
    *path = '\0';
    events->emplace_back(what + 1, path + 1);
  }
  std::fclose(f);
  return true;
}

class TreeWatch {
public:
  TreeWatch(std::string root, long kill_at, std::string marker, std::vector<std::pair<std::string, std::string>> reference)
      : root_(std::move(root)), kill_at_(kill_at), marker_(std::move(marker)), reference_(std::move(reference)) {}

  bool start() {
    fd_ = inotify_init1(IN_CLOEXEC);
    return fd_ >= 0 && add_tree("", false);
  }

  // Reads events until the kill or a stop; the exit code.
  int run() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stop_requested) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if ((e->mask & IN_Q_OVERFLOW) != 0) {
          std::fprintf(stderr, "tarn_file_watch: the event queue overflowed: events were lost\n");
          return 1;
        }
        const auto dir = dirs_.find(e->wd);
        if (dir == dirs_.end() || e->len == 0) continue;
        const std::string path = dir->second + e->name;
        if ((e->mask & IN_CLOSE_WRITE) != 0) {
          if (!count(path, "closed")) return ended();
        } else if ((e->mask & IN_ISDIR) != 0) {
          if (!count(path, "made")) return ended();
          // What the folder got before its watch was set is counted as found.
          if (!add_tree(path + "/", true)) return ended();
        } else if (found_.erase(path) == 0 && !count(path, "made")) {
          return ended();
        }
      }
    }
    std::printf("events: %ld\n", events_);
    return 0;
  }

private:
  // Watches root_ + relative and the folders below it; with count_found, what is in them counts as
  // made, and is remembered so that its own event, should it still come, is not counted twice.
  // False once the kill is done.
  bool add_tree(const std::string& relative, bool count_found) {
    const std::string path = root_ + "/" + relative;
    const int wd = inotify_add_watch(fd_, path.c_str(), WATCHED | IN_ONLYDIR);
    if (wd < 0) return count_found; // gone again at once: nothing to watch (at the start: a failure)
    dirs_[wd] = relative;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return true;
    std::set<std::string> entries;
    std::set<std::string> folders;
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      entries.insert(e->d_name);
      if (e->d_type == DT_DIR) folders.insert(e->d_name);
    }
    closedir(d);
    for (const std::string& name : entries) {
      const std::string inner = relative + name;
      if (count_found && folders.count(name) == 0) {
        found_.insert(inner);
        if (!count(inner, "made")) return false;
        // Made and closed before the folder was watched: its close is counted here, or the
        // numbers would depend on how quickly the watcher came.
        if (!open_in_installer(path + name) && !count(inner, "closed")) return false;
      }
      if (folders.count(name) != 0) {
        if (count_found && !count(inner, "made")) return false;
        if (!add_tree(inner + "/", count_found)) return false;
      }
    }
    return true;
  }

  // Whether the installer has the file open: a file it has not closed yet gets its close event.
  bool open_in_installer(const std::string& file) {
    if (installer_ == 0) installer_ = find_installer(marker_);
    if (installer_ == 0) return false;
    const std::string fds = "/proc/" + std::to_string(installer_) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) return false;
    bool open = false;
    char target[4096];
    while (const dirent* e = readdir(d)) {
      const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && file.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0) open = true;
    }
    closedir(d);
    return open;
  }

  // Whether the event is the one to kill at: the K-th counted, or with the reference's events the
  // first at or after the reference's K-th, so that an event this run did not see moves the kill
  // to the next one instead of past the point.
  bool kill_point(const std::string& path, const char* what) {
    if (reference_.empty()) return events_ == kill_at_;
    for (std::size_t j = reference_at_; j < reference_.size(); ++j) {
      if (reference_[j].first != what || reference_[j].second != path) continue;
      reference_at_ = j + 1;
      return static_cast<long>(reference_at_) >= kill_at_;
    }
    return false;
  }

  // Counts an event; at the kill point the installer is killed first. False once the kill is done.
  bool count(const std::string& path, const char* what) {
    // The kernel merges an event into the same one before it while that one is unread, so the
    // same event twice in a row counts once: only so is the K-th event the same in every run.
    if (path == last_path_ && what == last_what_) return true;
    last_path_ = path;
    last_what_ = what;
    ++events_;
    if (installer_ == 0 && kill_at_ > 0) installer_ = find_installer(marker_);
    if (kill_at_ > 0 && kill_point(path, what)) {
      // The process found at the first event may have ended since; one more look.
      if (installer_ == 0 || kill(installer_, SIGKILL) != 0) installer_ = find_installer(marker_);
      if (installer_ == 0 || kill(installer_, SIGKILL) != 0) {
        std::printf("%ld %s %s\nno process of %s holding %s to kill\n", events_, what, path.c_str(), INSTALLER_NAME,
                    marker_.c_str());
        killed_ = false;
        return false;
      }
      std::printf("%ld %s %s\nkilled %ld at event %ld\n", events_, what, path.c_str(), static_cast<long>(installer_),
                  events_);
      if (!reference_.empty())
        std::printf("the reference's event %ld: %s %s\n", kill_at_, reference_[kill_at_ - 1].first.c_str(),
                    reference_[kill_at_ - 1].second.c_str());
      killed_ = true;
      return false;
    }
    std::printf("%ld %s %s\n", events_, what, path.c_str());
    return true;
  }

  int ended() const { return killed_ ? 0 : 1; }

  std::string root_;
  long kill_at_;
  std::string marker_;
  std::vector<std::pair<std::string, std::string>> reference_; // what and path of each event, in order
  std::size_t reference_at_ = 0;                                  // the reference's events matched so far
  int fd_ = -1;
  std::map<int, std::string> dirs_;  // watch descriptor: its folder relative to root_, with a slash
  std::set<std::string> found_;      // files counted when their folder was first read
  std::string last_path_;            // the event counted last
  const char* last_what_ = nullptr;
  long events_ = 0;
  pid_t installer_ = 0;
  bool killed_ = false;
};

} // namespace

int main(int argc, char** argv) {
  long kill_at = 0;
  std::string marker, ready, root, reference_file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kill-at") == 0 && i + 1 < argc) kill_at = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--marker") == 0 && i + 1 < argc) marker = argv[++i];
    else if (std::strcmp(argv[i], "--ready") == 0 && i + 1 < argc) ready = argv[++i];
    else if (std::strcmp(argv[i], "--reference") == 0 && i + 1 < argc) reference_file = argv[++i];
    else if (argv[i][0] == '-' || !root.empty()) {
      std::fputs(USAGE, stderr);
      return 2;
    } else root = argv[i];
  }
  if (root.empty() || marker.empty() || ready.empty() || kill_at < 0) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> reference;
  if (!reference_file.empty() && !read_reference(reference_file, &reference)) {
    std::fprintf(stderr, "tarn_file_watch: cannot read the events of %s\n", reference_file.c_str());
    return 1;
  }
  if (!reference.empty() && kill_at > static_cast<long>(reference.size())) {
    std::fprintf(stderr, "tarn_file_watch: the reference has %zu events, no event %ld\n", reference.size(), kill_at);
    return 2;
  }
  char real[PATH_MAX];
  if (realpath(root.c_str(), real) == nullptr) {
    std::fprintf(stderr, "tarn_file_watch: cannot watch %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }
  root = real; // as the installer's open files name it
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGTERM, request_stop);
  std::signal(SIGINT, request_stop);
  TreeWatch watch(root, kill_at, marker, std::move(reference));
  if (!watch.start()) {
    std::fprintf(stderr, "tarn_file_watch: cannot watch %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }
  if (std::FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
  return watch.run();
}
