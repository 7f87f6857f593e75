#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// A line with the lines indented below it.
struct Node {
  int line = 0;
  std::size_t indent = 0;
  std::string text; // without its indentation and trailing blanks
  bool repeated = false; // one of the lines of a repeat
  std::vector<Node> children;
};

struct ParseError {
  int line;
  std::string what;
};

[[noreturn]] void fail(int line, const std::string& what) { throw ParseError{line, what}; }

std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \r");
  if (b == std::string::npos) return std::string();
  const std::size_t e = s.find_last_not_of(" \r");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool is_text_line(const std::string& text) { return !text.empty() && text[0] == '|'; }

// "| text" keeps everything after the bar and one blank; the canonical form is "| text" or "|".
std::string text_of_text_line(const std::string& text) {
  std::string rest = text.substr(1);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

std::string canonical_text_line(const std::string& content) { return content.empty() ? "|" : "| " + content; }

// One line of the file as it is read, numbered from 1; a line of a repeat once for each copy.
struct SourceLine {
  int number = 0;
  std::string text; // without its line end
  bool repeated = false;
};

// Blank lines and comments: they stand nowhere in the tree.
bool is_blank_or_comment(const std::string& raw) {
  const std::size_t at = raw.find_first_not_of(' ');
  return at == std::string::npos || raw[at] == '#';
}

// How many copies a "repeat N times" line asks for; 0 when the line is no repeat.
long repeat_count(const SourceLine& line) {
  const std::string t = trim(line.text);
  if (!starts_with(t, "repeat ") && t != "repeat") return 0;
  std::istringstream in(t);
  std::string repeat, count, times, extra;
  in >> repeat >> count >> times;
  char* end = nullptr;
  const long n = std::strtol(count.c_str(), &end, 10);
  if (count.empty() || *end != '\0' || times != "times" || (in >> extra) || n < 1 || n > 100000)
    fail(line.number, "expected: repeat N times (N from 1 to 100000), the lines to repeat indented below it");
  return n;
}

// A line of a repeat with the copy's number put in for {i} and {i:W}.
std::string with_counter(const SourceLine& line, long copy) {
  const std::string& t = line.text;
  std::string out;
  for (std::size_t at = 0; at < t.size();) {
    if (t.compare(at, 3, "{i}") == 0) {
      out += std::to_string(copy);
      at += 3;
    } else if (t.compare(at, 3, "{i:") == 0 && at + 4 < t.size() && t[at + 3] >= '1' && t[at + 3] <= '9' &&
               t[at + 4] == '}') {
      std::string digits = std::to_string(copy);
      const std::size_t width = static_cast<std::size_t>(t[at + 3] - '0');
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      out += digits;
      at += 5;
    } else {
      out += t[at++];
    }
  }
  return out;
}

std::vector<SourceLine> expand_lines(const std::string& source) {
  std::vector<SourceLine> lines;
  std::istringstream in(source);
  for (std::string raw; std::getline(in, raw);) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    lines.push_back(SourceLine{static_cast<int>(lines.size()) + 1, raw, false});
  }
  std::vector<SourceLine> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long count = is_blank_or_comment(lines[i].text) ? 0 : repeat_count(lines[i]);
    if (count == 0) {
      out.push_back(lines[i]);
      continue;
    }
    // Its lines: those below it that are indented further, blank lines and comments aside.
    const std::size_t indent = lines[i].text.find_first_not_of(' ');
    std::vector<SourceLine> body;
    std::size_t least = std::string::npos;
    std::size_t last = i;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (is_blank_or_comment(lines[j].text)) continue;
      const std::size_t at = lines[j].text.find_first_not_of(' ');
      if (at <= indent) break;
      if (repeat_count(lines[j]) != 0) fail(lines[j].number, "a repeat cannot hold another repeat");
      least = std::min(least, at);
      body.push_back(lines[j]);
      last = j;
    }
    if (body.empty()) fail(lines[i].number, "a repeat needs the lines to repeat indented below it");
    for (long copy = 1; copy <= count; ++copy)
      for (const SourceLine& b : body)
        out.push_back(SourceLine{b.number, std::string(indent, ' ') + with_counter(b, copy).substr(least), true});
    i = last; // what follows its last line is read as usual
  }
  return out;
}

Node build_tree(const std::vector<SourceLine>& lines) {
  Node root;
  root.line = 0;
  std::vector<Node*> stack{&root};
  std::vector<std::size_t> indents{0};
  bool first = true;
  for (const SourceLine& line : lines) {
    const std::string& raw = line.text;
    const int number = line.number;
    const std::size_t indent = raw.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (raw[indent] == '\t') fail(number, "indent with blanks, not tabs");
    std::string text = raw.substr(indent);
    // Text lines keep their trailing blanks: they are part of what a window shows.
    if (!is_text_line(text)) {
      text = trim(text);
      if (text[0] == '#') continue;
    }
    while (stack.size() > 1 && indents.back() >= indent) {
      stack.pop_back();
      indents.pop_back();
    }
    if (stack.size() == 1 && indent != 0 && first) fail(number, "the first line must not be indented");
    first = false;
    Node node;
    node.line = number;
    node.indent = indent;
    node.text = text;
    node.repeated = line.repeated;
    stack.back()->children.push_back(node);
    stack.push_back(&stack.back()->children.back());
    indents.push_back(indent);
  }
  return root;
}

// A line split into its words, the text between its first and last double quote standing as one
// word marked by quoted_at (or -1 when there is none).
struct Words {
  std::vector<std::string> words;
  int quoted_at = -1;
};

Words split_words(const Node& n) {
  Words w;
  const std::size_t open = n.text.find('"');
  std::string before = n.text, after;
  std::string quoted;
  if (open != std::string::npos) {
    const std::size_t close = n.text.rfind('"');
    if (close == open) fail(n.line, "a text needs its closing double quote");
    before = n.text.substr(0, open);
    quoted = n.text.substr(open + 1, close - open - 1);
    after = n.text.substr(close + 1);
  }
  std::istringstream b(before);
  for (std::string word; b >> word;) w.words.push_back(word);
  if (open != std::string::npos) {
    w.quoted_at = static_cast<int>(w.words.size());
    w.words.push_back(quoted);
    std::istringstream a(after);
    for (std::string word; a >> word;) w.words.push_back(word);
  }
  return w;
}

// Everything after the first n words, as written.
std::string rest_after_words(const Node& node, int n) {
  std::size_t pos = 0;
  const std::string& s = node.text;
  for (int i = 0; i < n; ++i) {
    pos = s.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return std::string();
    pos = s.find(' ', pos);
    if (pos == std::string::npos) return std::string();
  }
  return trim(s.substr(pos));
}

long number(const Node& n, const std::string& word, long low, long high) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < low || v > high)
    fail(n.line, "\"" + word + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  return v;
}

std::string normalised_attributes(const Node& n, const std::string& letters) {
  if (lower(letters) == "none") return std::string();
  std::string out;
  const std::string up = [&] {
    std::string u = letters;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  for (char c : up)
    if (c != 'R' && c != 'H' && c != 'S') fail(n.line, "attributes are letters of RHS, or none");
  for (char c : std::string("RHS"))
    if (up.find(c) != std::string::npos) out += c;
  return out;
}

void parse_time(const Node& n, const std::string& date, const std::string& time, FileSpec* f) {
  int y, mo, d, h, mi, s;
  char extra;
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &extra) != 3 ||
      std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &extra) != 3 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
      h > 23 || mi > 59 || s > 59 || y < 1601)
    fail(n.line, "a time reads YYYY-MM-DD HH:MM:SS");
  f->has_time = true;
  f->year = y, f->month = mo, f->day = d, f->hour = h, f->minute = mi, f->second = s;
}

// Bytes written as pairs of hex digits ("813e"), for contents that are no text.
std::string hex_bytes(const Node& n, const std::string& digits) {
  if (digits.empty() || digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    fail(n.line, "hex content is pairs of hex digits");
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

void no_children(const Node& n) {
  if (!n.children.empty()) fail(n.children.front().line, "nothing belongs below this line");
}

FileSpec parse_file(const Node& n) {
  const Words w = split_words(n);
  FileSpec f;
  f.line = n.line;
  if (w.words.size() < 2 || w.quoted_at == 0 || w.quoted_at == 1) fail(n.line, "expected: file NAME, dir NAME or package NAME");
  const std::string& what = w.words[0];
  if (what == "file") f.kind = FileSpec::Kind::file;
  else if (what == "dir") f.kind = FileSpec::Kind::dir;
  else if (what == "package") f.kind = FileSpec::Kind::package;
  else fail(n.line, "expected file, dir or package, not \"" + what + "\"");
  f.name = w.words[1];
  bool crlf = false;
  for (std::size_t i = 2; i < w.words.size(); ++i) {
    const std::string& word = w.words[i];
    const bool more = i + 1 < w.words.size();
    if (static_cast<int>(i) == w.quoted_at) {
      f.content = FileSpec::Content::text;
      f.text = word;
    } else if (word == "bytes" && more) {
      f.content = FileSpec::Content::bytes;
      f.size = static_cast<unsigned long>(number(n, w.words[++i], 0, 100000000));
    } else if (word == "hex" && more) {
      f.content = FileSpec::Content::text;
      f.text = hex_bytes(n, w.words[++i]);
    } else if (word == "empty") {
      f.content = FileSpec::Content::text;
      f.text.clear();
    } else if (word == "from" && more && w.words[i + 1] == "build") {
      ++i;
      f.content = FileSpec::Content::build;
      f.text = i + 1 < w.words.size() && w.words[i + 1] != "time" && w.words[i + 1] != "attr" ? w.words[++i] : f.name;
      const std::size_t slash = f.text.find_last_of('\\');
      if (slash != std::string::npos && f.text == f.name) f.text = f.text.substr(slash + 1);
    } else if (word == "crlf") {
      crlf = true;
    } else if (word == "time" && i + 2 < w.words.size()) {
      parse_time(n, w.words[i + 1], w.words[i + 2], &f);
      i += 2;
    } else if (word == "attr" && more) {
      f.attributes = normalised_attributes(n, w.words[++i]);
    } else if (word == "bits" && more && f.kind == FileSpec::Kind::package) {
      f.bits = static_cast<int>(number(n, w.words[++i], 9, 16));
    } else if (word == "paths" && f.kind == FileSpec::Kind::package) {
      f.keep_paths = true;
    } else if (word == "no" && more && w.words[i + 1] == "checksums" && f.kind == FileSpec::Kind::package) {
      ++i;
      f.checksums = false;
    } else {
      fail(n.line, "unknown word \"" + word + "\" in a file line");
    }
  }
  bool text_lines = false;
  for (const Node& c : n.children) {
    if (is_text_line(c.text) && f.kind == FileSpec::Kind::file) {
      if (!c.children.empty()) fail(c.line, "nothing may be indented below a text line");
      if (f.content != FileSpec::Content::unstated && !text_lines) fail(c.line, "the file's content is already given");
      text_lines = true;
      f.content = FileSpec::Content::text;
      f.text += text_of_text_line(c.text) + (crlf ? "\r\n" : "\n");
    } else if (f.kind == FileSpec::Kind::package) {
      f.members.push_back(parse_file(c));
      if (f.members.back().kind != FileSpec::Kind::file) fail(c.line, "a package holds files only");
    } else {
      fail(c.line, "only text lines (\"| ...\") belong below a file");
    }
  }
  if (f.kind == FileSpec::Kind::dir && f.content != FileSpec::Content::unstated) fail(n.line, "a dir has no content");
  if (f.kind == FileSpec::Kind::package && f.members.empty()) fail(n.line, "a package needs its member files below it");
  return f;
}

// "damage NAME at byte N" or "damage NAME half way through its code stream".
DamageSpec parse_damage(const Node& n) {
  no_children(n);
  const Words w = split_words(n);
  const auto word = [&](std::size_t i) { return i < w.words.size() ? w.words[i] : std::string(); };
  DamageSpec d;
  d.line = n.line;
  d.name = word(1);
  if (w.quoted_at < 0 && w.words.size() == 5 && word(2) == "at" && word(3) == "byte") {
    d.offset = number(n, word(4), 0, 100000000);
  } else if (w.quoted_at < 0 && w.words.size() == 8 && word(2) == "half" && word(3) == "way" && word(4) == "through" &&
             word(5) == "its" && word(6) == "code" && word(7) == "stream") {
    d.offset = DamageSpec::CODE_STREAM_MIDDLE;
  } else {
    fail(n.line, "expected: damage NAME at byte N, damage NAME half way through its code stream");
  }
  return d;
}

FileSet parse_file_set(const Node& n, int disk, int copy, const std::string& folder) {
  FileSet set;
  set.line = n.line;
  set.disk = disk;
  set.copy = copy;
  set.folder = folder;
  for (const Node& c : n.children) {
    const std::string first = c.text.substr(0, c.text.find(' '));
    if ((first == "checksums" || first == "damage" || first == "hold") && disk == 0)
      fail(c.line, "\"" + first + "\" belongs to a disk");
    if (c.text == "checksums") {
      no_children(c);
      if (set.checksums) fail(c.line, "\"checksums\" is given twice");
      set.checksums = true;
    } else if (first == "damage") {
      set.damages.push_back(parse_damage(c));
    } else if (first == "hold") {
      no_children(c);
      const Words w = split_words(c);
      if (w.quoted_at >= 0 || w.words.size() != 2) fail(c.line, "expected: hold NAME");
      set.held.push_back({c.line, w.words[1]});
    } else {
      set.files.push_back(parse_file(c));
    }
  }
  // A byte is changed where the file is: a damage of a file the disk does not make has nothing to change.
  for (const DamageSpec& d : set.damages) {
    const bool made = std::any_of(set.files.begin(), set.files.end(), [&](const FileSpec& f) {
      return f.kind != FileSpec::Kind::dir && lower(f.name) == lower(d.name);
    });
    if (!made) fail(d.line, "the disk has no file " + d.name + " to damage");
  }
  for (const HeldSpec& h : set.held) {
    const bool made = std::any_of(set.files.begin(), set.files.end(), [&](const FileSpec& f) {
      return f.kind != FileSpec::Kind::dir && lower(f.name) == lower(h.name);
    });
    // The checksum list is made by the runner, and may be held too.
    if (!made && !(set.checksums && lower(h.name) == "tpksums." + std::to_string(disk)))
      fail(h.line, "the disk has no file " + h.name + " to hold");
  }
  return set;
}

Action parse_action(const Node& n) {
  Node body = n;
  body.text = trim(n.text.substr(1));
  const Words w = split_words(body);
  Action a;
  a.line = n.line;
  const auto word = [&](std::size_t i) { return i < w.words.size() ? w.words[i] : std::string(); };
  if (!n.children.empty()) fail(n.line, "nothing may be indented below an answer");
  if (word(0) == "type" && w.words.size() == 2 && w.quoted_at == 1) {
    a.kind = Action::Kind::type_keys;
    a.text = word(1);
  } else if (word(0) == "key" && w.words.size() >= 2 && w.quoted_at < 0) {
    a.kind = Action::Kind::keys;
    a.text = rest_after_words(body, 1);
  } else if (word(0) == "press" && word(1) == "key" && w.words.size() >= 3 && w.quoted_at < 0) {
    a.kind = Action::Kind::answer_keys;
    a.text = rest_after_words(body, 2);
  } else if (word(0) == "click" && word(1) == "on" && w.words.size() >= 3) {
    a.kind = Action::Kind::click;
    a.text = rest_after_words(body, 2);
  } else if (word(0) == "expect" && word(1) == "active" && w.words.size() == 2) {
    a.kind = Action::Kind::expect_active;
  } else if (word(0) == "expect" && word(1) == "focus" && w.words.size() == 3) {
    a.kind = Action::Kind::expect_focus;
    a.control = static_cast<int>(number(n, word(2), 1, 65535));
  } else if (word(0) == "expect" && word(1) == "field" && w.words.size() == 4 && w.quoted_at == 3) {
    a.kind = Action::Kind::expect_field;
    a.control = static_cast<int>(number(n, word(2), 1, 65535));
    a.text = word(3);
  } else if (word(0) == "expect" && word(1) == "check" && w.words.size() == 4 && (word(3) == "on" || word(3) == "off")) {
    a.kind = Action::Kind::expect_check;
    a.control = static_cast<int>(number(n, word(2), 1, 65535));
    a.on = word(3) == "on";
  } else if (word(0) == "type" && w.words.size() == 3 && w.quoted_at == 2) {
    a.kind = Action::Kind::type;
    a.control = static_cast<int>(number(n, word(1), 1, 65535));
    a.text = word(2);
  } else if ((word(0) == "tick" || word(0) == "untick") && w.words.size() == 2) {
    a.kind = word(0) == "tick" ? Action::Kind::tick : Action::Kind::untick;
    a.control = static_cast<int>(number(n, word(1), 1, 65535));
  } else if (word(0) == "press" && w.words.size() >= 2) {
    a.kind = Action::Kind::press;
    a.text = rest_after_words(body, 1);
  } else if (word(0) == "swap" && word(1) == "disk" && (w.words.size() == 3 || (w.words.size() == 5 && word(3) == "copy"))) {
    a.kind = Action::Kind::swap_disk;
    a.disk = static_cast<int>(number(n, word(2), 1, 99));
    if (w.words.size() == 5) a.copy = static_cast<int>(number(n, word(4), 1, 99));
  } else if (word(0) == "wait" && word(1) == "for" && word(2) == "file" && w.words.size() >= 4) {
    a.kind = Action::Kind::wait_for_file;
    a.text = rest_after_words(body, 3);
  } else if (word(0) == "wait" && word(1) == "for" && word(2) == "exit" && w.words.size() == 3) {
    a.kind = Action::Kind::wait_for_exit;
  } else if (word(0) == "kill" && word(1) == "the" && word(2) == "program" && w.words.size() == 3) {
    a.kind = Action::Kind::kill_program;
  } else {
    fail(n.line, "unknown answer; answers are: type ID \"TEXT\", tick ID, untick ID, press BUTTON, swap disk N, "
                 "swap disk N copy M, wait for file PATH, wait for exit, kill the program; with x-input: key KEYS, "
                 "press key KEYS, type \"TEXT\", click on BUTTON, expect active, expect focus ID, expect field ID "
                 "\"TEXT\", expect check ID on|off");
  }
  return a;
}

// A transcript entry: its header decides the kind; indented lines are what it shows, or answers.
bool parse_step(const Node& n, Step* step) {
  const std::string& t = n.text;
  step->line = n.line;
  if (t == "dialog 300" || t == "dialog 300 layout") step->kind = Step::Kind::directories;
  else if (t == "dialog 200" || t == "dialog 200 layout") step->kind = Step::Kind::backup;
  else if (t == "message box") step->kind = Step::Kind::message_box;
  else if (t == "progress window" || t == "progress window layout") step->kind = Step::Kind::progress_window;
  else if (t == "progress window closed") step->kind = Step::Kind::progress_closed;
  else if (starts_with(t, "status \"") && t.size() > 8 && t.back() == '"') step->kind = Step::Kind::status;
  else if (t == "cancel hidden") step->kind = Step::Kind::cancel_hidden;
  else if (t == "cancel shown") step->kind = Step::Kind::cancel_shown;
  else return false;
  step->layout = t.size() > 7 && t.compare(t.size() - 7, 7, " layout") == 0;
  step->expected.push_back(t);
  for (const Node& c : n.children) {
    if (c.text[0] == '>') {
      step->actions.push_back(parse_action(c));
      continue;
    }
    if (!c.children.empty()) fail(c.children.front().line, "indent only the lines of an entry, one level deep");
    step->expected.push_back("  " + (is_text_line(c.text) ? canonical_text_line(text_of_text_line(c.text)) : c.text));
  }
  return true;
}

void parse_editor(const Node& n, Scenario* s) {
  const Words w = split_words(n);
  const auto word = [&](std::size_t i) { return i < w.words.size() ? w.words[i] : std::string(); };
  if (word(1) == "exits" && word(2) == "with" && w.words.size() == 4) {
    s->editor_exit_code = static_cast<int>(number(n, word(3), 0, 255));
  } else if (word(1) == "holds" && word(2) == "its" && word(3) == "file" && word(4) == "for" && word(6) == "ms" &&
             w.words.size() == 7) {
    s->editor_hold_ms = number(n, word(5), 0, 600000);
  } else if (word(1) == "keeps" && word(2) == "running" && w.words.size() == 3) {
    s->editor_keeps_running = true;
  } else if (word(1) == "makes" && word(2) == "no" && word(3) == "marker" && w.words.size() == 4) {
    s->editor_makes_no_marker = true;
  } else if (word(1) == "crashes" && word(2) == "during" && word(3) == "the" && word(4) == "transfer" &&
             w.words.size() == 5) {
    s->editor_crashes_in_transfer = true;
  } else if (word(1) == "makes" && word(2) == "its" && word(3) == "marker" && word(4) == "before" && word(5) == "it" &&
             word(6) == "is" && word(7) == "idle" && w.words.size() == 8) {
    s->editor_marker_first = true;
  } else {
    fail(n.line, "expected: editor exits with N, editor holds its file for N ms, editor keeps running, editor makes no "
                 "marker, editor crashes during the transfer, editor makes its marker before it is idle");
  }
}

// The lines a scenario may hold once, seen so far.
struct Seen {
  bool windows = false;
  bool needs = false;
};

// Lines that ctest reads too stand once, on their own: not as a line of a repeat.
void once(const Node& n, bool* seen) {
  if (n.repeated) fail(n.line, "\"" + n.text.substr(0, n.text.find(' ')) + "\" is no line to repeat");
  if (*seen) fail(n.line, "\"" + n.text.substr(0, n.text.find(' ')) + "\" is given twice");
  *seen = true;
}

// "needs lock small-drive T: confined": the words in any order, each once.
void parse_needs(const Node& n, const Words& w, Scenario* s) {
  bool lock = false;
  for (std::size_t i = 1; i < w.words.size(); ++i) {
    const std::string& word = w.words[i];
    if (word == "lock" && !lock) {
      lock = true;
    } else if (word == "small-drive" && s->small_drive.empty() && i + 1 < w.words.size()) {
      const std::string letter = lower(w.words[++i]);
      if (letter.size() != 2 || letter[1] != ':' || letter[0] < 'b' || letter[0] > 'y' || letter[0] == 'c' ||
          letter[0] == 'q')
        fail(n.line, "expected: small-drive LETTER: (not A:, C:, Q: or Z:, which the prefix uses)");
      s->small_drive = letter;
    } else if (word == "confined" && !s->confined) {
      s->confined = true;
    } else if (word == "x-input" && !s->x_input) {
      s->x_input = true;
    } else {
      fail(n.line, "a scenario needs lock, small-drive LETTER:, confined and x-input, each at most once; not \"" + word +
                       "\"");
    }
  }
  s->needs_lock = lock;
}

void parse_top(const Node& n, Scenario* s, Seen* seen) {
  const Words w = split_words(n);
  const std::string first = w.words.empty() ? std::string() : w.words[0];
  Step step;
  if (n.text[0] == '>') {
    step.line = n.line;
    step.actions.push_back(parse_action(n));
    s->steps.push_back(step);
  } else if (parse_step(n, &step)) {
    s->steps.push_back(step);
  } else if (first == "windows" && w.words.size() >= 2) {
    no_children(n);
    once(n, &seen->windows);
    s->windows.clear();
    for (std::size_t i = 1; i < w.words.size(); ++i) {
      const std::string& v = w.words[i];
      if (v != "nt" && v != "95" && v != "31") fail(n.line, "the Windows versions are nt, 95 and 31");
      if (std::find(s->windows.begin(), s->windows.end(), v) != s->windows.end()) fail(n.line, "windows " + v + " twice");
      s->windows.push_back(v);
    }
  } else if (first == "needs" && w.words.size() >= 2) {
    no_children(n);
    once(n, &seen->needs);
    parse_needs(n, w, s);
  } else if (first == "run" && w.words.size() >= 2) {
    no_children(n);
    s->run = rest_after_words(n, 1);
  } else if (first == "program" && w.words.size() >= 2) {
    no_children(n);
    s->program = rest_after_words(n, 1);
  } else if (first == "in" && w.words.size() >= 2) {
    no_children(n);
    s->directory = rest_after_words(n, 1);
  } else if (first == "environment") {
    no_children(n);
    const std::string assignment = rest_after_words(n, 1);
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) fail(n.line, "expected: environment NAME=VALUE");
    s->environment.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
  } else if (first == "editor") {
    no_children(n);
    parse_editor(n, s);
  } else if (first == "time" && w.words.size() == 4 && w.words[1] == "limit" && w.words[3] == "seconds") {
    no_children(n);
    s->time_limit_seconds = static_cast<int>(number(n, w.words[2], 1, 600));
  } else if (first == "disk" && w.words.size() == 2) {
    const int disk = static_cast<int>(number(n, w.words[1], 1, 99));
    if (disk != static_cast<int>(s->disks.size()) + 1) fail(n.line, "disks are listed in order from disk 1");
    s->disks.push_back(parse_file_set(n, disk, 1, std::string()));
  } else if (first == "disk" && w.words.size() == 4 && w.words[2] == "copy") {
    const int disk = static_cast<int>(number(n, w.words[1], 1, 99));
    const int copy = static_cast<int>(number(n, w.words[3], 2, 99));
    if (disk > static_cast<int>(s->disks.size())) fail(n.line, "a copy of a disk comes after the disk");
    const int before = static_cast<int>(std::count_if(s->disk_copies.begin(), s->disk_copies.end(),
                                                      [&](const FileSet& c) { return c.disk == disk; }));
    if (copy != before + 2) fail(n.line, "the copies of a disk are listed in order from copy 2");
    s->disk_copies.push_back(parse_file_set(n, disk, copy, std::string()));
  } else if (first == "folder" && w.words.size() >= 2) {
    s->folders.push_back(parse_file_set(n, 0, 1, rest_after_words(n, 1)));
  } else if (first == "expect" && w.words.size() == 4 && w.words[1] == "exit" && w.words[2] == "code") {
    no_children(n);
    s->check_exit_code = true;
    s->exit_code = static_cast<int>(number(n, w.words[3], 0, 255));
  } else if (first == "expect" && w.words.size() == 3 && w.words[1] == "editor" && w.words[2] == "log") {
    for (const Node& c : n.children) {
      if (!is_text_line(c.text) || !c.children.empty()) fail(c.line, "the editor log is given as text lines (\"| ...\")");
      s->editor_log.push_back(text_of_text_line(c.text));
    }
    if (s->editor_log.empty()) fail(n.line, "give the log's lines below it, or leave it out if the editor must not run");
  } else if (first == "expect" && w.words.size() >= 3 && w.words[1] == "folder") {
    s->expected_folders.push_back(parse_file_set(n, 0, 1, rest_after_words(n, 2)));
    for (const FileSpec& f : s->expected_folders.back().files)
      if (f.kind == FileSpec::Kind::package) fail(f.line, "a folder after the run lists files and dirs");
  } else if (first == "expect" && w.words.size() >= 3 && w.words[1] == "absent") {
    no_children(n);
    s->expected_absent.push_back(rest_after_words(n, 2));
  } else {
    fail(n.line, "unknown line \"" + n.text + "\"");
  }
}

} // namespace

bool parse_scenario(const std::string& text, Scenario* scenario, std::string* error) {
  try {
    const Node root = build_tree(expand_lines(text));
    Scenario s;
    Seen seen;
    for (const Node& n : root.children) parse_top(n, &s, &seen);
    if (s.run.empty()) fail(0, "the scenario names no program (run PROGRAM ...)");
    // Keys and clicks go through an X server, which only x_input.sh gives a run; confined.sh and
    // small_drive.sh would each give it a run of their own without one.
    if (s.x_input && (s.confined || !s.small_drive.empty()))
      fail(0, "x-input goes with neither confined nor small-drive");
    if (!s.x_input)
      for (const Step& step : s.steps)
        for (const Action& a : step.actions)
          if (a.is_x_input()) fail(a.line, "keys and clicks go through an X server: say \"needs x-input\"");
    // The lock is stated, not derived, but a run that plainly needs it must say so: without it
    // ctest would run the scenario beside one that changes the same drive or Windows version.
    if (!s.needs_lock) {
      const std::string program = started_program_name(s);
      const char* reason = !s.disks.empty()                                  ? "it puts disks into drive A:"
                           : s.windows != std::vector<std::string>{"nt"}      ? "it sets a Windows version"
                           : !s.small_drive.empty()                           ? "it maps a small drive"
                           : program == "setupw32.exe" || program == "install.exe" ? "it runs the installer"
                                                                              : nullptr;
      if (reason != nullptr) fail(0, std::string(reason) + ": say \"needs lock\"");
    }
    *scenario = s;
    return true;
  } catch (const ParseError& e) {
    *error = (e.line > 0 ? "line " + std::to_string(e.line) + ": " : std::string()) + e.what;
    return false;
  }
}

bool expand_repeats(const std::string& text, std::string* expanded, std::string* error) {
  try {
    std::string out;
    for (const SourceLine& line : expand_lines(text)) out += line.text + "\n";
    *expanded = out;
    return true;
  } catch (const ParseError& e) {
    *error = "line " + std::to_string(e.line) + ": " + e.what;
    return false;
  }
}

std::vector<std::string> expected_transcript(const Scenario& scenario) {
  std::vector<std::string> lines;
  for (const Step& s : scenario.steps) lines.insert(lines.end(), s.expected.begin(), s.expected.end());
  return lines;
}

std::string program_name(const std::string& command_line) {
  std::string first;
  const std::string line = trim(command_line);
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    first = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    first = line.substr(0, line.find(' '));
  }
  const std::size_t cut = first.find_last_of("\\/:");
  return lower(cut == std::string::npos ? first : first.substr(cut + 1));
}

std::string started_program_name(const Scenario& scenario) {
  if (scenario.program.empty()) return program_name(scenario.run);
  const std::size_t cut = scenario.program.find_last_of("\\/:"); // a file's path: blanks and all
  return lower(cut == std::string::npos ? scenario.program : scenario.program.substr(cut + 1));
}

bool Scenario::uses_packages() const {
  const auto has = [](const std::vector<FileSet>& sets) {
    for (const FileSet& s : sets)
      for (const FileSpec& f : s.files)
        if (f.kind == FileSpec::Kind::package) return true;
    return false;
  };
  return has(disks) || has(disk_copies) || has(folders);
}
