// The texts the directories and backup dialogs compose and the length rules they apply, kept apart
// from the window system so that cuts and limits can be checked as plain strings.
#pragma once

#include <cstddef>
#include <string_view>

#include "state/setup_state.h" // SETUP_PATH_SIZE

constexpr const char* MSG_SPECIFY_ALL_DIRECTORIES = "Please specify all directories";
constexpr const char* MSG_SPECIFY_DIRECTORY = "Please specify directory";
constexpr const char* MSG_BACKUP_EXISTS = "Backup directory %s already exists.\n\nReplace files?";
constexpr const char* MSG_BACKUP_IS_INSTALL_DIR = "Can't backup to installation directory.";
// A directory must still hold its closing backslash (and a backup directory the leading dot of
// backup_spec) within a text of 256; one that cannot is refused rather than cut.
constexpr const char* MSG_DIRECTORY_TOO_LONG =
    "Directory too long:\n\n%s\n\nA directory may have at most %d characters, its closing backslash included.";

constexpr const char* DIRECTORIES_QUESTION_HEAD = "Directories\n\n";
constexpr const char* DIRECTORIES_QUESTION_TAIL = "\nDon't exist.  Create?";
constexpr int DIRECTORY_FIELD_COUNT = 4;

// Room for the heading, all four directories of 255 characters with their line ends and the
// closing question, so that the question itself is never cut off.
constexpr std::size_t DIRECTORIES_QUESTION_SIZE = std::string_view(DIRECTORIES_QUESTION_HEAD).size() +
                                                  DIRECTORY_FIELD_COUNT * SETUP_PATH_SIZE +
                                                  std::string_view(DIRECTORIES_QUESTION_TAIL).size() + 1;

// Longest directory texts, closing backslash included: a target directory fills a text of 256;
// a backup directory leaves room for the dot in front of it in backup_spec.
constexpr std::size_t DIRECTORY_MAX_LENGTH = SETUP_PATH_SIZE - 1;
constexpr std::size_t BACKUP_DIRECTORY_MAX_LENGTH = SETUP_PATH_SIZE - 2;

// One directory of dialog 300 as the question needs it.
struct DirectoryCheck {
  const char* text;
  int exists; // directory_exists of text
};

// Writes into question (a buffer of size) the heading, one line for each directory that does not
// exist, in the order given, and, when any is missing, the closing question. Returns how many are
// missing; 0 means there is nothing to ask.
int compose_directories_question(char* question, std::size_t size, const DirectoryCheck* checks, int count);

// The proposal of dialog 200: install_dir followed by "old", cut to size - 1 characters.
void propose_backup_directory(char* text, std::size_t size, const char* install_dir);

// 1 when text, with the one closing backslash it is given if it lacks one, has at most max_length
// characters, else 0.
int fits_with_backslash(const char* text, std::size_t max_length);

// Appends a backslash to text (a buffer of size) unless it ends in one. Returns 0, or 1 when the
// backslash does not fit; text is then unchanged.
int end_with_backslash(char* text, std::size_t size);
