// Fuzz target: the text and path helpers on buffers of the sizes they are told, each followed by
// guard bytes. Nothing may be written past a buffer, every result stays terminated inside it, and
// each helper keeps the promise its header makes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fslib/text.h"
#include "fuzz_support.h"

using fuzz::check;
using fuzz::Guarded;

namespace {

// The colon counts too, so in "C:name" the name starts right after the drive; compare_and_split
// judges name_offset by this set.
bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The length test comes first, since the subtraction would wrap for a tail longer than the text.
// An empty tail matches every text, which words needs once the last word has been taken.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Needs size of at least 1, or size - 1 wraps. With size 4, a "abcde" and b "xy", the copy must
// leave "abc"; "abcxy" does not fit, so the append must return 4 and the text must still be "abc".
void copy_and_append(std::size_t size, const std::string& a, const std::string& b) {
  Guarded dest(size);
  copy_bounded(dest.data(), a.c_str(), size);
  dest.check_text("copy_bounded: guard or terminator");
  const std::string copied = a.substr(0, size - 1);
  check(dest.str() == copied, "copy_bounded: not the first size-1 characters");

  const std::size_t result = append_bounded(dest.data(), b.c_str(), size);
  dest.check_text("append_bounded: guard or terminator");
  const std::string whole = copied + b;
  // Strictly less, because the terminator takes a byte: size 4 holds three characters. A fitting
  // append thus returns less than size, and a result equal to size can only mean a cut.
  if (whole.size() < size) {
    check(result == whole.size() && dest.str() == whole, "append_bounded: a fitting text changed");
  } else {
    check(result == size && dest.str() == whole.substr(0, size - 1), "append_bounded: not cut to size-1");
  }

  // Onto itself, towards the front: the overlap the header allows.
  Guarded self(a);
  // Runs from 0 to a.size() inclusive; at the upper end the source is the bare terminator and the
  // result must be empty. For "abc" and size 6, 6 % 4 gives 2 and "c" must remain.
  const std::size_t skip = a.empty() ? 0 : size % (a.size() + 1);
  copy_bounded(self.data(), self.data() + skip, self.size());
  self.check_text("copy_bounded onto itself: guard or terminator");
  check(self.str() == a.substr(skip), "copy_bounded onto itself: wrong text");
}

void compare_and_split(const std::string& a, const std::string& b) {
  const int equal = equal_nocase(a.c_str(), b.c_str());
  check(equal == equal_nocase(b.c_str(), a.c_str()), "equal_nocase: not symmetric");
  check(equal_nocase(a.c_str(), a.c_str()) == 1, "equal_nocase: a text differs from itself");
  if (equal == 1) check(a.size() == b.size(), "equal_nocase: texts of different lengths are equal");

  const std::size_t k = name_offset(a.c_str());
  check(k <= a.size(), "name_offset: beyond the text");
  // With the loop below this pins k to one value: just past the last separator, or 0 without one.
  // "C:\dir\f.txt" must give 7. The bound is checked before, as a[k - 1] would lie outside the
  // text for a larger k.
  check(k == 0 || is_separator(a[k - 1]), "name_offset: not after a separator");
  for (std::size_t i = k; i < a.size(); ++i) check(!is_separator(a[i]), "name_offset: a separator after it");

  // Read only up to the terminator (the sanitizer watches); the answer is a flag.
  check(is_bare_drive(a.c_str()) <= 1 && is_drive_spec(a.c_str()) <= 1, "drive tests: not a flag");
  // An empty text must answer with a blank; back() may not be called on it.
  check(last_char(a.c_str()) == (a.empty() ? ' ' : a.back()), "last_char");
}

void extension(std::size_t size, const std::string& path) {
  Guarded ext(size);
  get_extension(path.c_str(), ext.data(), size);
  ext.check_text("get_extension: guard or terminator");
  const std::string e = ext.str();
  check(e.size() < size, "get_extension: longer than size-1");
  if (!e.empty()) {
    check(e[0] == '.', "get_extension: does not start with the dot");
    // The dot is sought in the name alone, so for "a.b\c" any extension found is an error.
    const std::string name = path.substr(name_offset(path.c_str()));
    const std::size_t dot = name.rfind('.');
    // Compares only as many characters as came back, so a cut extension passes: "a.text" with size
    // 3 may give ".te".
    check(dot != std::string::npos && name.compare(dot, e.size(), e) == 0, "get_extension: not the last dot's tail");
  }
}

void strip(char mode, const std::string& path) {
  Guarded p(path);
  strip_path_parts(p.data(), mode);
  p.check_text("strip_path_parts: guard or terminator");
  const std::string s = p.str();
  check(s.size() <= path.size(), "strip_path_parts: grew");
  if (mode == TEXT_MODE_PATH) {
    check(s == path.substr(name_offset(path.c_str())), "strip_path_parts 'P': not the name part");
  } else if (mode == TEXT_MODE_EXTENSION) {
    check(path.compare(0, s.size(), s) == 0, "strip_path_parts 'E': not a front part");
  } else {
    // Reached by every remaining mode, 'X' included. The name is taken from the untouched path,
    // because the helper edits its buffer in place.
    const std::string name = path.substr(name_offset(path.c_str()));
    check(name.compare(0, s.size(), s) == 0, "strip_path_parts: not a front part of the name");
  }
}

void trim(char mode, char ch, const std::string& text) {
  Guarded t(text);
  trim_char(t.data(), mode, ch);
  t.check_text("trim_char: guard or terminator");
  const std::string s = t.str();
  std::size_t first = 0;
  std::size_t last = text.size();
  // Modes other than the two one-sided ones trim both ends. A text made only of ch moves first up
  // to last, so the second loop stops at once and the expected text is empty.
  if (mode != TEXT_MODE_TRAILING) {
    while (first < last && text[first] == ch) ++first;
  }
  if (mode != TEXT_MODE_LEADING) {
    while (last > first && text[last - 1] == ch) --last;
  }
  check(s == text.substr(first, last - first), "trim_char: wrong runs removed");
}

void delete_at(int pos, int count, const std::string& text) {
  Guarded t(text);
  delete_chars(t.data(), pos, count);
  t.check_text("delete_chars: guard or terminator");
  std::string want = text;
  const int n = static_cast<int>(text.size());
  // Positions count from 1: "abcde" with pos 2 and count 3 leaves "ae". A position outside the
  // text or a negative count must change nothing, while erase itself stops at the end for a count
  // that is too large.
  if (pos >= 1 && pos <= n && count >= 0) {
    want.erase(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count));
  }
  check(t.str() == want, "delete_chars: wrong text");
}

void words(std::size_t size, const std::string& text) {
  Guarded t(text);
  Guarded word(size);
  std::string before = text;
  // Every word consumes text, so this ends; an empty word ends the split.
  for (;;) {
    next_word(t.data(), word.data(), size);
    t.check_text("next_word: text guard or terminator");
    word.check_text("next_word: word guard or terminator");
    const std::string rest = t.str();
    const std::string w = word.str();
    check(w.size() < size, "next_word: word longer than size-1");
    check(ends_with(before, rest), "next_word: the rest is not the end of the text");
    // Must come before the progress check, since a call that yields no word may leave the text as
    // it was.
    if (w.empty()) break;
    check(rest.size() < before.size(), "next_word: a word without progress");
    check(before.find(w) != std::string::npos, "next_word: a word not in the text");
    before = rest;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Sizes 1 to 256: every size counts the terminator, so 0 is no size.
  const std::size_t buffer_size = std::size_t{in.byte()} + 1;
  const std::uint8_t letters = in.byte();
  static const char modes[] = {TEXT_MODE_PATH, TEXT_MODE_EXTENSION, TEXT_MODE_LEADING, TEXT_MODE_TRAILING,
                               TEXT_MODE_BOTH, 'X'};
  // The low four bits choose the mode and the high four the character: 0x47 gives
  // TEXT_MODE_EXTENSION and '.'.
  const char mode = modes[(letters & 0x0F) % sizeof modes];
  // Callers trim printable characters; the terminator is no character of a text.
  static const char trimmed[] = {' ', '\n', '"', '\\', '.', 'a'};
  const char ch = trimmed[(letters >> 4) % sizeof trimmed];
  const std::int32_t pos = static_cast<std::int8_t>(in.byte()); // small positions, negative too
  const std::int32_t count = in.int32();
  const std::string a = in.text();
  const std::string b = in.text();

  copy_and_append(buffer_size, a, b);
  compare_and_split(a, b);
  extension(buffer_size, a);
  strip(mode, a);
  trim(mode, ch, a);
  delete_at(pos, count, a);
  // A full 32-bit count is mostly negative or far past the end; the low byte, 0 to 255, also
  // reaches deletions that end inside the text.
  delete_at(pos, count & 0xFF, a);
  words(buffer_size, a);
  return 0;
}
