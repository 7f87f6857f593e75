// The extractor entry and the member writer against small packages in a scratch folder: options,
// header faults, the member directory, stream and member sizes, -T trees and their safety, times.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "current_directory.h"
#include "package_builder.h"
#include "test_folder.h"

namespace {

std::vector<std::string> statuses;

std::intptr_t record_status(const char* text) {
  statuses.push_back(text == nullptr ? "<null>" : text);
  return 0;
}

// A path as the extractor reports it: every slash turned into a backslash.
std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

struct Outcome {
  int result;
  std::string messages;
};

class ExtractPackage : public testing::Test {
protected:
  void SetUp() override {
    statuses.clear();
    reset_dates_disabled();
  }

  // Writes bytes as a package and runs extract_package(slot, options..., package, destination).
  Outcome extract(const Bytes& package, std::vector<std::string> options = {}, const std::string& destination = "*") {
    write_file(package_path, package);
    return run(options, package_path, destination == "*" ? out.path() : destination);
  }

  Outcome run(std::vector<std::string> args, const std::string& package, const std::string& destination) {
    args.insert(args.begin(), "slot");
    if (!package.empty()) args.push_back(package);
    if (!destination.empty()) args.push_back(destination);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    char messages[EXTRACT_MESSAGES_SIZE];
    std::strcpy(messages, "untouched");
    Outcome r;
    r.result = extract_package(static_cast<int>(argv.size()), argv.data(), record_status, messages);
    r.messages = messages;
    return r;
  }

  TestFolder dir{"x-in"};
  TestFolder out{"x-out"};
  std::string package_path = dir.file("p.tpk");
};

TEST_F(ExtractPackage, HeaderFaults) {
  struct Case { const char* label; Bytes bytes; const char* message; };
  Bytes width17 = make_package({}, {{"a", 0}}, 0x91);
  Bytes good = make_package(literal_stream("x"), {{"a", 1}});
  const Case cases[] = {
      {"bad magic", {0x1F, 0x8B, 0x90, 1, 0, 9, 0, 0, 0}, "Incorrect version"},
      {"empty file", {}, "Incorrect version"},
      {"width 17", width17, "Something is wrong with this file.  Too many bits."},
      {"ends after the magic", {0x1F, 0x9D}, "Something is wrong with this file.  Too many bits."},
      {"ends inside the directory offset", Bytes(good.begin(), good.begin() + 7), "Error reading file"},
      {"directory entry cut short", Bytes(good.begin(), good.end() - 10), "Error reading file"},
  };
  for (const Case& c : cases) {
    const Outcome r = extract(c.bytes);
    EXPECT_EQ(r.result, 1) << c.label;
    EXPECT_EQ(r.messages, c.message) << c.label;
  }
}

TEST_F(ExtractPackage, Options) {
  // Every option letter is checked before the package is opened, so a missing package is fine here.
  struct Case { std::vector<std::string> args; const char* message; };
  const Case invalid[] = {{{"-"}, "Invalid option"}, {{"-X"}, "Invalid option"}, {{"-N", "--help"}, "Invalid option"}};
  for (const Case& c : invalid) {
    const Outcome r = run(c.args, dir.file("missing.tpk"), "");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.messages, c.message) << c.args.back();
  }
  // Only options: 1, one empty status, messages as they were.
  const Outcome none = run({"-n", "-p"}, "", "");
  EXPECT_EQ(none.result, 1);
  EXPECT_EQ(none.messages, "untouched");
  EXPECT_EQ(statuses, std::vector<std::string>{"<null>"});

  // Lower case and trailing characters: -nx skips dates, -t keeps the tree.
  const Bytes package = make_package(literal_stream("hi"), {{"d/e.txt", 2, 1, 5000, 6000}});
  EXPECT_EQ(extract(package, {"-nx", "-t", "-Pz"}).result, 0);
  EXPECT_EQ(read_text(out.file("d/e.txt")), "hi");
  EXPECT_NE(write_time_of(out.file("d/e.txt")), 5000);
}

TEST_F(ExtractPackage, AnElementAfterThePackageIsTheDestinationEvenWithADash) {
  const Bytes package = make_package(literal_stream("x"), {{"m.txt", 1}});
  write_file(package_path, package);
  const std::string dest = out.file("-dash");
  std::filesystem::create_directories(dest);
  EXPECT_EQ(run({}, package_path, dest).result, 0);
  EXPECT_EQ(read_text(out.file("-dash/m.txt")), "x");
}

TEST_F(ExtractPackage, MembersAreCutFromOneStreamAndDated) {
  // Stamps in summer and in winter: the stored universal time arrives unchanged whatever the
  // daylight-saving offset in force (the test run's zone has one).
  const std::vector<TestMember> members = {
      {"dir/one.txt", 3, 1, 1000000000, 1000000100},
      {"empty.txt", 0, 1, 1200000000, 1200000100},
      {"two.txt", 4, 1, 1300000000, 1300000100},
  };
  const Outcome r = extract(make_package(literal_stream("abcdefg"), members));
  ASSERT_EQ(r.result, 0) << r.messages;
  // Times first: reading a file may move its access time.
  for (const TestMember& m : members) {
    const std::string path = out.file(m.name.substr(m.name.find('/') + 1));
    EXPECT_EQ(write_time_of(path), m.write_time) << path;
    EXPECT_EQ(access_time_of(path), m.access_time) << path;
  }
  EXPECT_EQ(read_text(out.file("one.txt")), "abc"); // without -T only the name part counts
  EXPECT_EQ(read_text(out.file("empty.txt")), "");
  EXPECT_EQ(read_text(out.file("two.txt")), "defg");
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_NE(statuses[0].find("decompressing <"), std::string::npos);
  EXPECT_NE(statuses[0].find("one.txt>"), std::string::npos);
}

TEST_F(ExtractPackage, StreamAndMemberSizesDisagree) {
  // Shorter: the member being written is closed short and dated, later ones are not created.
  Outcome r = extract(make_package(literal_stream("abcdef"), {{"a", 3}, {"b", 5}, {"c", 4}}));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(read_text(out.file("a")), "abc");
  EXPECT_EQ(read_text(out.file("b")), "def");
  EXPECT_EQ(write_time_of(out.file("b")), 1000000000);
  EXPECT_FALSE(exists(out.file("c")));

  // Longer: the surplus is dropped; bytes after the directory are never read.
  r = extract(make_package(literal_stream("abcdefgh"), {{"d", 2}, {"e", 3}}, 0x90, {0xFF, 0x00, 0x17}));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(read_text(out.file("d")), "ab");
  EXPECT_EQ(read_text(out.file("e")), "cde");
}

TEST_F(ExtractPackage, NoMembersOrNoCodes) {
  Outcome r = extract(make_package(literal_stream("abc"), {}));
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));

  // No code at all: the first member exists, empty and not dated; no other member is created.
  r = extract(make_package({}, {{"first", 0, 1, 1000}, {"second", 3}}));
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(exists(out.file("first")));
  EXPECT_EQ(read_text(out.file("first")), "");
  EXPECT_NE(write_time_of(out.file("first")), 1000);
  EXPECT_FALSE(exists(out.file("second")));

  // A directory offset inside the header: no byte is a code byte, and the stream is not read
  // through the directory. The entry starts at offset 5 and takes the byte at 9 as the top of its
  // size: 16 MiB.
  const Bytes inside_header = {0x1F, 0x9D, 0x90, 1, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               'a', 0};
  r = extract(inside_header);
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_TRUE(exists(out.file("a")));
  EXPECT_EQ(read_text(out.file("a")), "");
}

TEST_F(ExtractPackage, TreeIsKeptAndCreatedWithT) {
  const Outcome r = extract(make_package(literal_stream("123456"), {{"a/b/c.txt", 2}, {"a\\d.txt", 2}, {"top", 2}}),
                        {"-T"});
  ASSERT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(read_text(out.file("a/b/c.txt")), "12");
  EXPECT_EQ(read_text(out.file("a/d.txt")), "34");
  EXPECT_EQ(read_text(out.file("top")), "56");
  EXPECT_NE(statuses[0].find("a\\b\\c.txt>"), std::string::npos) << statuses[0];
}

TEST_F(ExtractPackage, NamesLeavingTheDestinationAreRefusedWithT) {
  const char* names[] = {"../escape.txt", "a/../../escape.txt", "..\\escape.txt", "/escape.txt",
                         "\\escape.txt", "c:escape.txt", "ok/..", ".."};
  for (const char* name : names) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.file("sub"));
    const Outcome r = extract(make_package(literal_stream("x"), {{name, 1}}), {"-T"}, out.file("sub"));
    EXPECT_EQ(r.result, 1) << name;
    EXPECT_NE(r.messages.find("outside the destination"), std::string::npos) << name << ": " << r.messages;
    EXPECT_FALSE(exists(out.file("escape.txt"))) << name;
    EXPECT_TRUE(std::filesystem::is_empty(out.file("sub"))) << name;
  }
  // Without -T the same names only lend their last part.
  const Outcome r = extract(make_package(literal_stream("x"), {{"../../escape.txt", 1}}));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(read_text(out.file("escape.txt")), "x");
}

TEST_F(ExtractPackage, TimeWarningComesOnceAndStopsAllLaterDating) {
  const std::vector<TestMember> members = {{"a", 1}, {"b", 1, 0}, {"c", 1, 7}, {"d", 1}};
  Outcome r = extract(make_package(literal_stream("abcd"), members));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(write_time_of(out.file("a")), 1000000000);
  EXPECT_NE(write_time_of(out.file("d")), 1000000000);
  int warnings = 0;
  for (const std::string& s : statuses) warnings += s == "Warning: time and date not set";
  EXPECT_EQ(warnings, 1);

  // A later package in the same process is not dated either, and warns no more.
  statuses.clear();
  r = extract(make_package(literal_stream("e"), {{"e", 1, 0}}));
  EXPECT_EQ(r.result, 0);
  EXPECT_NE(write_time_of(out.file("e")), 1000000000);
  EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(ExtractPackage, SkipDatesStillWarns) {
  const Outcome r = extract(make_package(literal_stream("ab"), {{"a", 1, 1, 2000}, {"b", 1, 0}}), {"-N"});
  EXPECT_EQ(r.result, 0);
  EXPECT_NE(write_time_of(out.file("a")), 2000);
  EXPECT_EQ(statuses.back(), "Warning: time and date not set");
}

TEST_F(ExtractPackage, NegativeTimeFails) {
  for (TestMember m : {TestMember{"w", 1, 1, -1, 5}, TestMember{"w", 1, 1, 5, -100}}) {
    const Outcome r = extract(make_package(literal_stream("x"), {m}));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.messages, "Error setting date of file " + backslashed(out.path()) + "\\w");
  }
}

TEST_F(ExtractPackage, DestinationGetsABackslashOrIsTheCurrentDirectory) {
  const Bytes package = make_package(literal_stream("x"), {{"m", 1}});
  Outcome r = extract(package, {}, out.path() + "/");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(statuses.back(), "decompressing <" + backslashed(out.path()) + "\\\\m>");
  EXPECT_EQ(read_text(out.file("m")), "x");

  {
    KeepCurrentDirectory keep;
    std::filesystem::current_path(out.dir());
    std::filesystem::remove(out.file("m"));
    r = extract(package, {}, "");
  }
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(statuses.back(), "decompressing <m>");
  EXPECT_EQ(read_text(out.file("m")), "x");
}

TEST_F(ExtractPackage, MemberThatCannotBeCreated) {
  const Outcome r = extract(make_package(literal_stream("x"), {{"m", 1}}), {}, out.file("no-such-dir"));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages,
            "Error writing to file " + backslashed(out.file("no-such-dir")) + "\\m.  Could be out of disk space.");
}

TEST_F(ExtractPackage, OverlongNamesAndPathsAreRefused) {
  Outcome r = extract(make_package(literal_stream("x"), {{std::string(256, 'n'), 1}}));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "Error reading file.  A member name is longer than 255 characters.");

  r = extract(make_package(literal_stream("x"), {{std::string(250, 'n'), 1}}));
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.messages.find("longer than 255 characters"), std::string::npos) << r.messages;

  r = run({}, std::string(256, 'p'), "");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The package path is longer than 255 characters.");
  write_file(package_path, make_package(literal_stream("x"), {{"m", 1}}));
  r = run({}, package_path, std::string(255, 'd'));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The destination directory is longer than 255 characters.");
}

TEST_F(ExtractPackage, CorruptStreamFailsAndLeavesTheMemberClosed) {
  StreamBuilder s;
  s.code('o', 9).code('k', 9).code(400, 9);
  const Outcome r = extract(make_package(s.bytes(), {{"m", 10}}));
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.messages.find("corrupt"), std::string::npos) << r.messages;
  EXPECT_EQ(read_text(out.file("m")), "ok");
  // A stream left open would keep the file from being removed on Windows.
  EXPECT_TRUE(std::filesystem::remove(out.file("m")));
}

TEST_F(ExtractPackage, PackageThatCannotBeOpenedEndsTheProcess) {
  const std::string missing = dir.file("missing.tpk");
  EXPECT_EXIT(run({}, missing, ""), testing::ExitedWithCode(1), "missing.tpk: No such file or directory");
}

} // namespace
