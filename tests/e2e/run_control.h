// Controlling a run under Wine from the Windows side: the Windows and Linux names of a path,
// drive letters pointed at folders of the machine, the window hook that reports the progress
// window's events, and the job that holds the processes of a run together. Shared by the scenario
// runner and the demo's player.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_view.h"

// The Windows name of a Linux path (as ctest hands them over); any other path as it is, and so is a
// Linux path Wine cannot name.
std::string dos_path(const std::string& path);

// The Linux name of a Windows path; empty when Wine cannot give one.
std::string unix_path(const std::string& path);

// An environment variable's value; empty when it is not set (or too long to be one of ours).
std::string variable(const char* name);

std::string lower(std::string s);

// The Windows version Wine reports to a program, set per program name in the prefix's registry:
// "nt" (Wine's own, the setting removed), "95" or "31" (Windows 3.1 with Win32s).
class VersionSetting {
public:
  void set(const std::set<std::string>& programs, const std::string& windows);
};

// A drive of the prefix: the symbolic link dosdevices/<letter>:, pointed at a folder. Drive A: holds
// the disks; repointing it is a disk change the running program sees at once.
class MappedDrive {
public:
  explicit MappedDrive(char letter) : name_(std::string(1, letter) + ":") {}

  // Points the drive at folder and waits until the drive shows it. Returns an empty text or what
  // went wrong.
  std::string map(const std::string& folder);
  // Takes the drive away and waits until it is gone.
  void unmap();

private:
  std::string upper() const;
  std::string name_; // "a:", as the link is named
};

// The window hook that reports the progress window's events. It is set on the threads of the
// run's own processes only: a hook for the whole desktop is loaded into every program of the
// prefix, other tests' included, and made their exits wait on each other.
class WindowHook {
public:
  // Loads tarn_e2e_hook.dll from beside this program; false when it cannot be had.
  bool load();

  // True once the thread is hooked. A thread the window system refuses (error 6) is tried again
  // later. A hook never loaded hooks nothing: a run timed for the install benchmark goes without
  // it, as the hook costs the hooked program a call into it for every message.
  bool hook_thread(DWORD thread_id);

  // True when every thread of the process is hooked.
  bool hook_process(DWORD pid);

  ~WindowHook();

private:
  HMODULE module_ = nullptr;
  HOOKPROC proc_ = nullptr;
  std::set<DWORD> hooked_;
  std::vector<HHOOK> hooks_;
};

// The processes of the run: the program and whatever it starts, held together in a job.
class Run : public RunView {
public:
  // The exit code of a program ended by "> kill the program": neither of the installer's own 0 and 1.
  static constexpr UINT KILLED_EXIT_CODE = 137;

  // With editors_keep_running, an editor of the run that waits for input counts as ended.
  Run(bool editors_keep_running, WindowHook* hook);
  ~Run() override;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the program, hooked and in the job before it runs: the file program names, given
  // command_line as it is, or without a program the one the system finds from command_line.
  // Returns an empty text or what went wrong.
  std::string start(const std::string& command_line, const std::string& directory,
                    const std::string& program = std::string());

  bool owns_process(DWORD pid) override;
  bool program_ended() override;
  bool ended() override;
  std::string still_running() override;
  std::string swap_disk(int disk, int copy) override;
  std::string kill_program() override;

  // When the program's process was created, in 100 ns units since 1601.
  ULONGLONG created();
  DWORD exit_code();

  // Ends whatever of the run still runs, and waits until it is gone.
  void stop_all();

  std::vector<std::string> disks; // disk folders, disk 1 first
  std::map<std::pair<int, int>, std::string> disk_copies; // (disk, copy from 2): a further copy's folder
  MappedDrive* drive = nullptr;

private:
  // Takes in the job's news: processes started (hooked as they come) and ended.
  void refresh();
  // Ended, or an editor asked to keep running that waits for input: by then it has written its log.
  bool done(HANDLE process);

  HANDLE job_ = nullptr;
  HANDLE port_ = nullptr;
  PROCESS_INFORMATION program_ = {};
  std::set<DWORD> seen_;
  std::set<DWORD> unhooked_; // processes with a thread the hook could not be set on yet
  std::map<DWORD, HANDLE> live_;
  bool editors_keep_running_;
  WindowHook* hook_;
};
