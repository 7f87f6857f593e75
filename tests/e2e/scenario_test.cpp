// The scenario notation's repeats, read by the parser without a run: what each gives, and what is
// refused with which line number.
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
  const Parsed p = parse("run setupw32.exe\n"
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
  EXPECT_EQ(p.scenario.steps[2].line, 9) << "a repeated entry has the line of the file it comes from";
}

TEST(ScenarioRepeat, AnErrorInARepeatedLineNamesThatLine) {
  const Parsed p = parse("run x\nrepeat 2 times\n  status \"a\"\n    > shout\n");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error.compare(0, 23, "line 4: unknown answer;"), 0) << p.error;
}

} // namespace
