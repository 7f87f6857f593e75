// The scenario notation's lines that ctest reads too (needs, windows), its repeats and the lines of
// a disk beyond its files (checksums, damage, further copies), read by the parser without a run:
// what each line gives, and what is refused with which line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace {

struct Parsed {
  bool ok = false;
  Scenario scenario;
  std::string error;
};

Parsed parse(const std::string& text) {
  Parsed p;
  p.ok = parse_scenario(text, &p.scenario, &p.error);
  return p;
}

TEST(ScenarioNeeds, EachWordSetsItsOwnNeedInAnyOrder) {
  struct Case {
    const char* line;
    bool lock;
    const char* small_drive;
    bool confined;
  };
  const Case cases[] = {
      {"", false, "", false},
      {"needs lock\n", true, "", false},
      {"needs confined\n", false, "", true},
      {"needs lock small-drive T:\n", true, "t:", false},
      {"needs lock small-drive t: confined\n", true, "t:", true},
      {"needs confined small-drive R: lock\n", true, "r:", true},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(std::string(c.line) + "run tarn_test_entry dialog 300\n");
    ASSERT_TRUE(p.ok) << c.line << p.error;
    EXPECT_EQ(p.scenario.needs_lock, c.lock) << c.line;
    EXPECT_EQ(p.scenario.small_drive, c.small_drive) << c.line;
    EXPECT_EQ(p.scenario.confined, c.confined) << c.line;
  }
}

// The lock is what the line says; a scenario that plainly needs it and does not say so is refused,
// so that ctest never runs it beside another that uses the same drive or version.
TEST(ScenarioNeeds, ARunThatSharesThePrefixMustSayLock) {
  struct Case {
    const char* text;
    const char* error; // null: accepted as it is
  };
  const Case cases[] = {
      {"run tarn_test_entry dialog 300\n", nullptr},
      {"run c:\\e2e\\old\\tw.exe +new\n", nullptr},
      {"run A:\\setupw32.exe\n", "it runs the installer: say \"needs lock\""},
      {"run A:\\INSTALL.EXE\n", "it runs the installer: say \"needs lock\""},
      // A program named apart is the one started, blanks in its path and all.
      {"program c:\\e2e x\\setupw32.exe\nrun c:\\e2e x\\setupw32.exe\n", "it runs the installer: say \"needs lock\""},
      {"run tpk.exe list a:\\x.tpk\ndisk 1\n  file x.tpk \"x\"\n", "it puts disks into drive A:: say \"needs lock\""},
      {"windows 95\nrun tarn_test_entry dialog 300\n", "it sets a Windows version: say \"needs lock\""},
      {"needs small-drive T:\nrun tarn_test_entry dialog 300\n", "it maps a small drive: say \"needs lock\""},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(p.ok) << c.text << p.error;
    } else {
      EXPECT_FALSE(p.ok) << c.text;
      EXPECT_EQ(p.error, c.error) << c.text;
    }
    const std::string text = c.text;
    const Parsed locked = parse(text.rfind("needs ", 0) == 0 ? "needs lock " + text.substr(6) : "needs lock\n" + text);
    EXPECT_TRUE(locked.ok) << c.text << locked.error;
  }
}

TEST(ScenarioNeeds, RefusesWhatCtestCouldReadOtherwise) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"needs lock lock\nrun x\n", "line 1: a scenario needs lock, small-drive LETTER:, confined and x-input, each at most once; not \"lock\""},
      {"needs fast\nrun x\n", "line 1: a scenario needs lock, small-drive LETTER:, confined and x-input, each at most once; not \"fast\""},
      {"needs small-drive\nrun x\n", "line 1: a scenario needs lock, small-drive LETTER:, confined and x-input, each at most once; not \"small-drive\""},
      {"needs small-drive A:\nrun x\n", "line 1: expected: small-drive LETTER: (not A:, C:, Q: or Z:, which the prefix uses)"},
      {"needs small-drive T\nrun x\n", "line 1: expected: small-drive LETTER: (not A:, C:, Q: or Z:, which the prefix uses)"},
      {"needs lock\nrun x\nneeds confined\n", "line 3: \"needs\" is given twice"},
      {"run x\nrepeat 2 times\n  needs lock\n", "line 3: \"needs\" is no line to repeat"},
      {"small drive T:\nrun x\n", "line 1: unknown line \"small drive T:\""},
      {"confined\nrun x\n", "line 1: unknown line \"confined\""},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
  }
}

TEST(ScenarioWindows, ListsTheVersionsToRunInFirstTheDefault) {
  struct Case {
    const char* line;
    std::vector<std::string> versions;
  };
  const Case cases[] = {
      {"", {"nt"}},
      {"windows 31\n", {"31"}},
      {"windows nt 95 31\n", {"nt", "95", "31"}},
      {"windows 95 nt\n", {"95", "nt"}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(std::string("needs lock\n") + c.line + "run setupw32.exe\n");
    ASSERT_TRUE(p.ok) << c.line << p.error;
    EXPECT_EQ(p.scenario.windows, c.versions) << c.line;
  }
}

TEST(ScenarioWindows, RefusesAnUnknownOrRepeatedVersion) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"windows 98\nrun x\n", "line 1: the Windows versions are nt, 95 and 31"},
      {"windows nt 95 nt\nrun x\n", "line 1: windows nt twice"},
      {"windows 95\nwindows 31\nrun x\n", "line 2: \"windows\" is given twice"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
  }
}

std::string expanded(const std::string& text) {
  std::string out, error;
  EXPECT_TRUE(expand_repeats(text, &out, &error)) << text << error;
  return out;
}

TEST(ScenarioRepeat, WritesItsLinesOutWithTheCounter) {
  struct Case {
    const char* label;
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"a line three times", "repeat 3 times\n  status \"x\"\n", "status \"x\"\nstatus \"x\"\nstatus \"x\"\n"},
      {"the counter, plain and in three digits", "repeat 2 times\n  | item{i:3}.txt \"{i}\"\n",
       "| item001.txt \"1\"\n| item002.txt \"2\"\n"},
      {"a number that is wider than the digits asked for", "repeat 10 times\n  {i:1}\n",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
      {"several lines, moved left to the repeat's place, their indents kept",
       "disk 1\n  repeat 2 times\n    file f{i}\n      | {i}\n  file last\n",
       "disk 1\n  file f1\n    | 1\n  file f2\n    | 2\n  file last\n"},
      {"text lines keep their trailing blanks", "repeat 2 times\n  | a  \n", "| a  \n| a  \n"},
      {"comments and blank lines inside are left out, those after it kept",
       "repeat 2 times\n  a\n\n  # note\n  b\n# after\nc\n", "a\nb\na\nb\n# after\nc\n"},
      {"braces that are no counter stay", "repeat 1 times\n  {j} {i:0} {i:x} {i\n", "{j} {i:0} {i:x} {i\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(expanded(c.text), c.expanded) << c.label;
}

TEST(ScenarioRepeat, RefusesWhatItCannotWriteOutWithItsLine) {
  const std::string usage = "expected: repeat N times (N from 1 to 100000), the lines to repeat indented below it";
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"run x\nrepeat 0 times\n  a\n", "line 2: " + usage},
      {"run x\nrepeat 100001 times\n  a\n", "line 2: " + usage},
      {"run x\nrepeat three times\n  a\n", "line 2: " + usage},
      {"run x\nrepeat 2\n  a\n", "line 2: " + usage},
      {"run x\nrepeat 2 times over\n  a\n", "line 2: " + usage},
      {"run x\nrepeat 2 times\nstatus \"a\"\n", "line 2: a repeat needs the lines to repeat indented below it"},
      {"run x\nrepeat 2 times\n  repeat 2 times\n    a\n", "line 3: a repeat cannot hold another repeat"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_FALSE(expand_repeats(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ScenarioRepeat, ParsedAsTheLinesWrittenOut) {
  const Parsed p = parse("needs lock\nrun setupw32.exe\n"
                         "disk 1\n"
                         "  file disk1\n"
                         "    repeat 3 times\n"
                         "      | item{i:2}.txt\n"
                         "    | tw.exe\n"
                         "progress window\n"
                         "repeat 2 times\n"
                         "  status \"Copying item{i:2}.txt\"\n"
                         "progress window closed\n");
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.scenario.disks.size(), 1u);
  ASSERT_EQ(p.scenario.disks[0].files.size(), 1u);
  EXPECT_EQ(p.scenario.disks[0].files[0].text, "item01.txt\nitem02.txt\nitem03.txt\ntw.exe\n");
  const std::vector<std::string> transcript = {"progress window", "status \"Copying item01.txt\"",
                                               "status \"Copying item02.txt\"", "progress window closed"};
  EXPECT_EQ(expected_transcript(p.scenario), transcript);
  EXPECT_EQ(p.scenario.steps[2].line, 10) << "a repeated entry has the line of the file it comes from";
}

// A disk's checksum list, its damage and further copies of it to swap in.
TEST(ScenarioDisks, ChecksumsDamageAndCopiesBelongToTheirDisk) {
  const Parsed p = parse("needs lock\nrun setupw32.exe\n"
                         "disk 1\n"
                         "  package a.tpk no checksums bits 12\n"
                         "    file m.txt \"m\"\n"
                         "disk 2\n"
                         "  checksums\n"
                         "  package b.tpk\n"
                         "    file n.txt \"n\"\n"
                         "  file Notes.txt \"notes\"\n"
                         "  damage b.tpk half way through its code stream\n"
                         "  damage notes.txt at byte 3\n"
                         "disk 2 copy 2\n"
                         "  checksums\n"
                         "  file notes.txt \"notes\"\n"
                         "disk 3\n"
                         "  file c.txt \"c\"\n"
                         "disk 2 copy 3\n"
                         "  file notes.txt \"other\"\n"
                         "message box\n"
                         "  > swap disk 2 copy 3\n"
                         "  > swap disk 3\n");
  ASSERT_TRUE(p.ok) << p.error;
  const Scenario& s = p.scenario;
  ASSERT_EQ(s.disks.size(), 3u);
  EXPECT_FALSE(s.disks[0].checksums);
  EXPECT_FALSE(s.disks[0].files[0].checksums) << "no checksums";
  EXPECT_EQ(s.disks[0].files[0].bits, 12) << "a word after no checksums";
  EXPECT_TRUE(s.disks[1].checksums);
  EXPECT_TRUE(s.disks[1].files[0].checksums) << "a package has its trailer unless told";
  ASSERT_EQ(s.disks[1].files.size(), 2u) << "checksums and damage lines are no files";
  ASSERT_EQ(s.disks[1].damages.size(), 2u);
  EXPECT_EQ(s.disks[1].damages[0].name, "b.tpk");
  EXPECT_EQ(s.disks[1].damages[0].offset, DamageSpec::CODE_STREAM_MIDDLE);
  EXPECT_EQ(s.disks[1].damages[0].line, 11);
  EXPECT_EQ(s.disks[1].damages[1].name, "notes.txt") << "the file is found without case";
  EXPECT_EQ(s.disks[1].damages[1].offset, 3);
  EXPECT_TRUE(s.disks[2].damages.empty());
  ASSERT_EQ(s.disk_copies.size(), 2u);
  EXPECT_EQ(s.disk_copies[0].disk, 2);
  EXPECT_EQ(s.disk_copies[0].copy, 2);
  EXPECT_TRUE(s.disk_copies[0].checksums);
  EXPECT_EQ(s.disk_copies[1].disk, 2);
  EXPECT_EQ(s.disk_copies[1].copy, 3);
  EXPECT_FALSE(s.disk_copies[1].checksums);
  EXPECT_EQ(s.disk_copies[1].files[0].text, "other");
  ASSERT_EQ(s.steps.size(), 1u);
  ASSERT_EQ(s.steps[0].actions.size(), 2u);
  EXPECT_EQ(s.steps[0].actions[0].kind, Action::Kind::swap_disk);
  EXPECT_EQ(s.steps[0].actions[0].disk, 2);
  EXPECT_EQ(s.steps[0].actions[0].copy, 3);
  EXPECT_EQ(s.steps[0].actions[1].disk, 3);
  EXPECT_EQ(s.steps[0].actions[1].copy, 1) << "a disk without a copy is the disk itself";
}

TEST(ScenarioDisks, RefusesChecksumsDamageAndCopiesOutOfPlace) {
  const std::string top = "needs lock\nrun setupw32.exe\n";
  const std::string damage_usage = "expected: damage NAME at byte N, damage NAME half way through its code stream";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"folder c:\\x\n  checksums\n", "line 4: \"checksums\" belongs to a disk"},
      {"folder c:\\x\n  file a \"a\"\n  damage a at byte 0\n", "line 5: \"damage\" belongs to a disk"},
      {"expect folder c:\\x\n  checksums\n", "line 4: \"checksums\" belongs to a disk"},
      {"disk 1\n  checksums\n  checksums\n", "line 5: \"checksums\" is given twice"},
      {"disk 1\n  file a \"a\"\n  damage b at byte 0\n", "line 5: the disk has no file b to damage"},
      {"disk 1\n  dir a\n  damage a at byte 0\n", "line 5: the disk has no file a to damage"},
      {"folder c:\\x\n  file a \"a\"\n  hold a\n", "line 5: \"hold\" belongs to a disk"},
      {"disk 1\n  file a \"a\"\n  hold tpksums.1\n", "line 5: the disk has no file tpksums.1 to hold"},
      {"disk 1\n  file a \"a\"\n  hold a b\n", "line 5: expected: hold NAME"},
      {"disk 1\n  file a \"a\"\n  damage a at byte\n", "line 5: " + damage_usage},
      {"disk 1\n  file a \"a\"\n  damage a at byte -1\n", "line 5: \"-1\" is not a number from 0 to 100000000"},
      {"disk 1\n  file a \"a\"\n  damage a half way\n", "line 5: " + damage_usage},
      {"disk 1\n  file a \"a\"\n  damage \"a\" at byte 1\n", "line 5: " + damage_usage},
      {"disk 1\n  file a \"a\" no checksums\n", "line 4: unknown word \"no\" in a file line"},
      {"disk 1\n  package a.tpk no\n    file m \"m\"\n", "line 4: unknown word \"no\" in a file line"},
      {"disk 1\ndisk 2 copy 2\n", "line 4: a copy of a disk comes after the disk"},
      {"disk 1\ndisk 1 copy 3\n", "line 4: the copies of a disk are listed in order from copy 2"},
      {"disk 1\ndisk 1 copy 2\ndisk 1 copy 2\n", "line 5: the copies of a disk are listed in order from copy 2"},
      {"disk 1\ndisk 1 copy 1\n", "line 4: \"1\" is not a number from 2 to 99"},
      {"disk 1\nmessage box\n  > swap disk 1 copy\n", "line 5: unknown answer; answers are: type ID \"TEXT\", "
                                                       "tick ID, untick ID, press BUTTON, swap disk N, swap disk N copy "
                                                       "M, wait for file PATH, wait for exit, kill the program; with "
                                                       "x-input: key KEYS, press key KEYS, type \"TEXT\", click on BUTTON, "
                                                       "expect active, expect focus ID, expect field ID \"TEXT\", expect "
                                                       "check ID on|off"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(top + c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
  }
}

// A person's answers: keys, keys that answer the window, text typed on the keyboard and a click,
// and the checks of where the keys went. "type" with a control id sets the field's text as before.
TEST(ScenarioPersonAnswers, EachAnswerGivesItsKindAndWhatItNames) {
  struct Case {
    const char* answer;
    Action::Kind kind;
    int control;
    const char* text;
    bool on;
  };
  const Case cases[] = {
      {"key Tab", Action::Kind::keys, 0, "Tab", false},
      {"key shift+Tab  Home Right", Action::Kind::keys, 0, "shift+Tab  Home Right", false},
      {"press key Return", Action::Kind::answer_keys, 0, "Return", false},
      {"press keys", Action::Kind::press, 0, "keys", false}, // a button named so
      {"type \"c:\\e2e x\"", Action::Kind::type_keys, 0, "c:\\e2e x", false},
      {"type 104 \"c:\\e2e\"", Action::Kind::type, 104, "c:\\e2e", false},
      {"click on No Backup", Action::Kind::click, 0, "No Backup", false},
      {"expect active", Action::Kind::expect_active, 0, "", false},
      {"expect focus 110", Action::Kind::expect_focus, 110, "", false},
      {"expect field 105 \"\"", Action::Kind::expect_field, 105, "", false},
      {"expect field 105 \"a \"b\"\"", Action::Kind::expect_field, 105, "a \"b\"", false},
      {"expect check 110 on", Action::Kind::expect_check, 110, "", true},
      {"expect check 110 off", Action::Kind::expect_check, 110, "", false},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(std::string("needs lock x-input\nrun A:\\setupw32.exe\ndialog 300\n  > ") + c.answer + "\n");
    ASSERT_TRUE(p.ok) << c.answer << ": " << p.error;
    EXPECT_TRUE(p.scenario.x_input) << c.answer;
    ASSERT_EQ(p.scenario.steps.size(), 1u) << c.answer;
    ASSERT_EQ(p.scenario.steps[0].actions.size(), 1u) << c.answer;
    const Action& a = p.scenario.steps[0].actions[0];
    EXPECT_EQ(a.kind, c.kind) << c.answer;
    EXPECT_EQ(a.control, c.control) << c.answer;
    EXPECT_EQ(a.text, c.text) << c.answer;
    EXPECT_EQ(a.on, c.on) << c.answer;
  }
}

// Keys, clicks and the look of a title bar need the X server that only a run with x-input gets;
// the other checks of where keys went read the windows and need nothing. A malformed answer is refused with its line.
TEST(ScenarioPersonAnswers, RefusesInputWithoutXAndMalformedAnswers) {
  const std::string usage = "unknown answer; answers are: type ID \"TEXT\", tick ID, untick ID, press BUTTON, swap disk "
                            "N, swap disk N copy M, wait for file PATH, wait for exit, kill the program; with x-input: "
                            "key KEYS, press key KEYS, type \"TEXT\", click on BUTTON, expect active, expect focus ID, "
                            "expect field ID \"TEXT\", expect check ID on|off";
  const std::string x_needed = "keys and clicks go through an X server: say \"needs x-input\"";
  struct Case {
    const char* needs;
    const char* answer;
    std::string error; // empty: accepted
  };
  const Case cases[] = {
      {"needs lock", "key Tab", "line 4: " + x_needed},
      {"needs lock", "press key Return", "line 4: " + x_needed},
      {"needs lock", "type \"x\"", "line 4: " + x_needed},
      {"needs lock", "click on OK", "line 4: " + x_needed},
      {"needs lock", "expect active", "line 4: " + x_needed},
      {"needs lock x-input", "click OK", "line 4: " + usage},
      {"needs lock", "expect focus 104", ""},
      {"needs lock", "expect field 104 \"x\"", ""},
      {"needs lock", "expect check 110 on", ""},
      {"needs lock x-input", "key", "line 4: " + usage},
      {"needs lock x-input", "key \"Tab\"", "line 4: " + usage},
      {"needs lock x-input", "click on", "line 4: " + usage},
      {"needs lock x-input", "expect active 300", "line 4: " + usage},
      {"needs lock x-input", "expect focus", "line 4: " + usage},
      {"needs lock x-input", "expect focus OK", "line 4: \"OK\" is not a number from 1 to 65535"},
      {"needs lock x-input", "expect field 104 x", "line 4: " + usage},
      {"needs lock x-input", "expect check 110 yes", "line 4: " + usage},
      {"needs lock x-input confined", "key Tab", "x-input goes with neither confined nor small-drive"},
      {"needs lock small-drive T: x-input", "key Tab", "x-input goes with neither confined nor small-drive"},
      {"needs lock x-input x-input", "key Tab",
       "line 1: a scenario needs lock, small-drive LETTER:, confined and x-input, each at most once; not \"x-input\""},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(std::string(c.needs) + "\nrun A:\\setupw32.exe\ndialog 300\n  > " + c.answer + "\n");
    if (c.error.empty()) {
      EXPECT_TRUE(p.ok) << c.needs << " / " << c.answer << ": " << p.error;
    } else {
      EXPECT_FALSE(p.ok) << c.needs << " / " << c.answer;
      EXPECT_EQ(p.error, c.error) << c.needs << " / " << c.answer;
    }
  }
}

TEST(ScenarioRepeat, AnErrorInARepeatedLineNamesThatLine) {
  const Parsed p = parse("run x\nrepeat 2 times\n  status \"a\"\n    > shout\n");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error.compare(0, 23, "line 4: unknown answer;"), 0) << p.error;
}

} // namespace
