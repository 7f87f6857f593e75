// What the tpk command needs from the system beyond the C library's streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// True when standard error is a terminal, so that a progress line may be drawn on it.
bool stderr_is_terminal();

// Creates path as a new file and opens it for writing in binary mode; never opens what is there
// already, a file or a symbolic link planted in its place. Null with errno (EEXIST when something
// is there).
std::FILE* create_new_file(const char* path);

// Moves the finished file from onto to, replacing a file that is there. Returns 0, or 1.
int replace_file(const char* from, const char* to);

// Sets the last-write and last-access times of path, seconds since 1970 UTC. Returns 0, or 1.
int set_file_time(const char* path, std::int64_t write_time, std::int64_t access_time);

// Runs a program found on the search path with exactly these arguments (args[0] is the program),
// no shell in between, its standard output going to standard error. Returns its exit code, or -1
// when it could not be started.
int run_program(const std::vector<std::string>& args);

// Sets an environment variable for this process and the programs it runs, unless it is set
// already (the caller's own value wins).
void set_environment_default(const char* name, const std::string& value);

// Opens a text file for reading as the installer's C library reads text: a Ctrl-Z byte ends it, and
// a carriage return before a line feed may or may not be left to the reader (which drops it). bytes
// receives all of the file's bytes and must outlive the stream. Null when the file cannot be read
// (errno tells why).
std::FILE* open_installer_text(const char* path, std::string& bytes);

// What an interrupted run (SIGINT, SIGTERM, SIGHUP, and SIGXFSZ, the file size limit reached)
// leaves behind: the path given last (a file, or a folder with everything in it) is removed, then
// the process ends as the signal would have ended it. An empty path removes nothing. The handlers are installed by the first call; each call
// replaces the path of the one before.
void remove_on_interrupt(const std::string& path);

// A second path an interrupt removes, beside remove_on_interrupt's, for a file the whole run keeps
// (standard input spooled to a temporary file); empty: none. Installs the handlers as that does.
void remove_also_on_interrupt(const std::string& path);

// Puts a standard stream (stdin, stdout) into binary mode, where the system tells text from binary.
void set_binary_mode(std::FILE* stream);

// From now on the members tpk extract writes below destination (as given; empty: the current
// directory) are opened through no symbolic link, in their place or in a folder on the way
// (extractor/file_calls.h guard_links_below); Windows' own links are left to the system.
void guard_member_links(const std::string& destination);

// True where the system makes file names by Windows' rules (tpk.exe): a name Windows cannot make
// fails there, where a POSIX host makes it as it is.
bool names_follow_windows();
