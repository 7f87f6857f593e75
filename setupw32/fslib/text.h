// Text and path operations on caller-owned fixed-size buffers.
// Every size counts the terminator; nothing here allocates, and overlong input is cut, never overrun,
// except a joined path, which is refused rather than cut.
#pragma once

#include <cstdarg>
#include <cstddef>

// snprintf's cut: at most size-1 characters of the formatted text, always terminated (size > 0).
// Only %s, %d and %u are used.
void format_text(char* text, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// format_text with the arguments as a list, for functions that pass their own on.
void format_text_list(char* text, std::size_t size, const char* format, std::va_list arguments)
    __attribute__((format(printf, 3, 0)));

// The letter in upper case when it is one of a-z; every other character unchanged.
char upper_ascii(char c);

// Copies at most size-1 characters of src into dest and always terminates it.
void copy_bounded(char* dest, const char* src, std::size_t size);

// Appends src to the text in dest (which must be shorter than size). Returns the new length, or
// size when the result had to be cut to size-1 characters.
std::size_t append_bounded(char* dest, const char* src, std::size_t size);

// Joins a directory and a name the one way the installer does: path (a buffer of size bytes)
// receives dir followed by name, nothing put between them (a directory of the installer ends in its
// backslash), and the result is 0. When the two together have more than size-1 characters, path is
// emptied and the result is 1: a cut path would name another file, so nothing is ever cut. dir may
// be path itself; name must not lie in path.
int join_path(char* path, std::size_t size, const char* dir, const char* name);

// 1 when a and b are equal apart from the case of the letters a-z, else 0.
int equal_nocase(const char* a, const char* b);

// Offset just past the last backslash, slash or colon of path; 0 when it has none.
std::size_t name_offset(const char* path);

// ext receives the extension of the name part, dot included and cut to size-1 characters, or an
// empty text when the name part has no dot.
void get_extension(const char* path, char* ext, std::size_t size);

// Mode letters shared by strip_path_parts and trim_char.
constexpr char TEXT_MODE_PATH = 'P';      // strip_path_parts: drop the directory only
constexpr char TEXT_MODE_EXTENSION = 'E'; // strip_path_parts: drop the extension only
constexpr char TEXT_MODE_LEADING = 'L';   // trim_char: the start only
constexpr char TEXT_MODE_TRAILING = 'T';  // trim_char: the end only
constexpr char TEXT_MODE_BOTH = 'B';      // trim_char: both ends

// In place: 'P' leaves name and extension, 'E' directory and base name, any other letter the base
// name alone.
void strip_path_parts(char* path, char mode);

// In place: removes runs of ch at the start ('L'), the end ('T') or both (any other letter).
void trim_char(char* text, char mode, char ch);

// Takes the next blank-delimited or double-quoted word off the front of text into word (cut to
// size-1 characters; the cut-off rest is discarded). An empty word means the text is used up, or
// that an empty quoted word stood next.
void next_word(char* text, char* word, std::size_t size);

// 1 for a letter followed by a colon and nothing else ("a:", "C:"), else 0.
int is_bare_drive(const char* text);

// 1 for a text of exactly 2 or 3 characters whose second character is a colon ("c:", "c:\"), else 0;
// the third character is not examined.
int is_drive_spec(const char* text);

// The last character of text, or a blank for an empty text.
char last_char(const char* text);

// Removes count characters from the 1-based position pos; a count reaching past the end cuts the
// text to pos-1 characters; a position outside the text or a negative count changes nothing.
void delete_chars(char* text, int pos, int count);
