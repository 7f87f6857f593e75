#include "x_input.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "run_control.h"

namespace {

// The X name of Wine's virtual desktop window ends so, after the desktop's own name.
constexpr const char* DESKTOP_WINDOW_NAME = "Wine desktop$";

// A word for the shell: between single quotes, a quote in it closed, escaped and opened again.
std::string shell_word(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool write_file(const std::string& path, const std::string& data) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr) && wrote == data.size();
  CloseHandle(h);
  return ok;
}

std::string read_file(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  std::string data;
  char buffer[1024];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(h);
  while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
  return data;
}

} // namespace

std::string XInput::keys(const std::string& names) {
  std::string words;
  std::size_t at = 0;
  while ((at = names.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = names.find(' ', at);
    words += " " + shell_word(names.substr(at, end - at));
    at = end;
  }
  return run("xdotool key --" + words);
}

std::string XInput::type(const std::string& text) { return run("xdotool type -- " + shell_word(text)); }

std::string XInput::click(int x, int y) {
  return run("xdotool search --name " + shell_word(DESKTOP_WINDOW_NAME) + " mousemove --window %1 " + std::to_string(x) +
             " " + std::to_string(y) + " click 1");
}

// xdotool is a Linux program, which Wine starts without a handle to wait on: a small shell script
// runs it and leaves its exit code in a file once it is done (written elsewhere, then renamed, so
// that the file is whole when it appears). Waiting for that file keeps the keys of one answer
// ahead of the next answer's.
std::string XInput::run(const std::string& command) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string base =
      std::string(temp) + "tarn-x-input-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
      std::to_string(++runs_);
  const std::string script = base + ".sh", done = base + ".done", errors = base + ".err";
  const std::string unix_done = unix_path(done), unix_errors = unix_path(errors), unix_script = unix_path(script);
  if (unix_done.empty() || unix_errors.empty() || unix_script.empty()) return "no Linux name for " + base;
  DeleteFileA(done.c_str());
  const std::string text = command + " >/dev/null 2>" + shell_word(unix_errors) + "\necho $? >" +
                           shell_word(unix_done + ".part") + "\nmv " + shell_word(unix_done + ".part") + " " +
                           shell_word(unix_done) + "\n";
  if (!write_file(script, text)) return "cannot write " + script;
  const std::string line = dos_path("/bin/sh") + " \"" + unix_script + "\"";
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DeleteFileA(script.c_str());
    return "cannot start /bin/sh for " + command;
  }
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > limit_ms_) {
      DeleteFileA(script.c_str());
      return "time-out: " + command + " did not end within " + std::to_string(limit_ms_ / 1000) + " s";
    }
    Sleep(10);
  }
  const std::string code = read_file(done), message = read_file(errors);
  DeleteFileA(script.c_str());
  DeleteFileA(done.c_str());
  DeleteFileA(errors.c_str());
  if (code == "0") return std::string();
  return command + " failed with exit code " + code + (message.empty() ? std::string() : ": " + message);
}
