// The extractor entry and the member writer against small packages in a scratch folder: options,
// header faults, the member directory, stream and member sizes, -T trees and their safety, times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/package_trailer.h"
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

  // Writes bytes as a package and runs the member writer on it under choice.
  Outcome write(const Bytes& package, const MemberChoice& choice, MemberReport& report) {
    write_file(package_path, package);
    std::FILE* f = std::fopen(package_path.c_str(), "rb");
    Outcome r{1, ""};
    if (f == nullptr) return r;
    DecoderTables tables;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    EXPECT_EQ(allocate_decoder_tables(tables, messages), 0);
    r.result = extract_members(f, choice, tables, messages, report);
    r.messages = messages;
    std::fclose(f);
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
  Bytes named = make_package(literal_stream("x"), {{"c.txt", 1}});
  const Case cases[] = {
      {"bad magic", {0x1F, 0x8B, 0x90, 1, 0, 9, 0, 0, 0}, "Incorrect version"},
      {"empty file", {}, "Incorrect version"},
      {"width 17", width17, "Something is wrong with this file.  Too many bits."},
      {"ends after the magic", {0x1F, 0x9D}, "Something is wrong with this file.  Too many bits."},
      {"ends inside the directory offset", Bytes(good.begin(), good.begin() + 7), "Error reading file"},
      {"directory entry cut short", Bytes(good.begin(), good.end() - 10), "Error reading file"},
      // The end of the file is no end of a name: "c.t" of "c.txt" is never written.
      {"the last name cut by the file's end", Bytes(named.begin(), named.end() - 3), "Error reading file"},
  };
  for (const Case& c : cases) {
    const Outcome r = extract(c.bytes);
    EXPECT_EQ(r.result, 1) << c.label;
    EXPECT_EQ(r.messages, c.message) << c.label;
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.label;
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

TEST_F(ExtractPackage, AStreamThatEndsEarlyFailsAndKeepsNoShortMember) {
  // Each package's stream holds fewer bytes than its members: the failure names the first member
  // that is short; members before it stay whole; the short one, when the stream had begun it, is
  // not left under its name; members never begun are not touched. Each case starts over a
  // destination that holds an older file of every member's name.
  struct Case {
    const char* label;
    Bytes stream;
    std::vector<TestMember> members;
    const char* short_member;
    bool begun; // the stream holds some of the short member
    std::vector<std::pair<const char*, const char*>> kept; // name and content; every other member is gone
  };
  const Case cases[] = {
      {"cut inside the second member", literal_stream("abcdef"), {{"a", 3}, {"b", 5}, {"c", 4}}, "b", true, {{"a", "abc"}}},
      {"ends where a member with content begins", literal_stream("abc"), {{"a", 3}, {"b", 2}}, "b", false, {{"a", "abc"}}},
      {"empty members between, then one with content", literal_stream("abc"), {{"a", 3}, {"e", 0}, {"b", 1}}, "b", false,
       {{"a", "abc"}}},
      {"no code, the first member has content", {}, {{"first", 3}, {"second", 3}}, "first", true, {}},
      {"no code, the first member empty", {}, {{"first", 0}, {"second", 3}}, "second", false, {{"first", ""}}},
      {"a member of 2^31-1 bytes", literal_stream("x"), {{"huge", 2147483647}}, "huge", true, {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    for (const TestMember& m : c.members) write_file(out.file(m.name), {'o', 'l', 'd'});
    const Outcome r = extract(make_package(c.stream, c.members));
    EXPECT_EQ(r.result, 1) << c.label;
    EXPECT_EQ(r.messages, std::string("The package ends early: member ") + c.short_member + " is cut short.") << c.label;
    for (const TestMember& m : c.members) {
      const char* content = nullptr;
      for (const auto& k : c.kept) {
        if (m.name == k.first) content = k.second;
      }
      if (content != nullptr) {
        EXPECT_EQ(read_text(out.file(m.name)), content) << c.label << ": " << m.name;
      } else if (m.name == c.short_member && c.begun) {
        EXPECT_FALSE(exists(out.file(m.name))) << c.label << ": the short member " << m.name;
      } else {
        EXPECT_EQ(read_text(out.file(m.name)), "old") << c.label << ": " << m.name << " is never reached";
      }
    }
  }
  // The whole member before the short one is dated as always.
  const Outcome r = extract(make_package(literal_stream("abc"), {{"a", 3, 1, 1000000000}, {"b", 1}}));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(write_time_of(out.file("a")), 1000000000);
}

TEST_F(ExtractPackage, BytesBeyondTheMembersAndEmptyMembersAfterThemAreAccepted) {
  // Longer: the surplus is dropped; bytes after the directory are never read.
  Outcome r = extract(make_package(literal_stream("abcdefgh"), {{"d", 2}, {"e", 3}}, 0x90, {0xFF, 0x00, 0x17}));
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(read_text(out.file("d")), "ab");
  EXPECT_EQ(read_text(out.file("e")), "cde");

  // Empty members after the last with content are never reached, so not created; nothing is short.
  r = extract(make_package(literal_stream("xy"), {{"f", 2}, {"g", 0}, {"h", 0}}));
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(read_text(out.file("f")), "xy");
  EXPECT_FALSE(exists(out.file("g")));
  EXPECT_FALSE(exists(out.file("h")));

  // The directory of those empty members cut off: it cannot be told whether they are empty.
  Bytes cut = make_package(literal_stream("z"), {{"i", 1}, {"j", 0}});
  cut.resize(cut.size() - 10);
  r = extract(cut);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "Error reading file");
}

TEST_F(ExtractPackage, NoMembersOrNoCodes) {
  Outcome r = extract(make_package(literal_stream("abc"), {}));
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));

  // No code at all and no member with content: the first member exists, empty and not dated; no
  // other member is created.
  r = extract(make_package({}, {{"first", 0, 1, 1000}, {"second", 0}}));
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_TRUE(exists(out.file("first")));
  EXPECT_EQ(read_text(out.file("first")), "");
  EXPECT_NE(write_time_of(out.file("first")), 1000);
  EXPECT_FALSE(exists(out.file("second")));

  // A directory offset inside the header: no byte is a code byte, and the stream is not read
  // through the directory. The entry starts at offset 5 and takes the byte at 9 as the top of its
  // size: 16 MiB, of which the stream holds nothing.
  std::filesystem::remove(out.file("a"));
  const Bytes inside_header = {0x1F, 0x9D, 0x90, 1, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               'a', 0};
  r = extract(inside_header);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The package ends early: member a is cut short.");
  EXPECT_FALSE(exists(out.file("a")));
}

TEST_F(ExtractPackage, DeviceNamesAndTheSavedUserModsAreRefusedBeforeTheyAreOpened) {
  // The name as it would be written decides: with or without an extension, in any case, and
  // under -T below a folder. Members before it are written; the refused one and later ones are not.
  struct Case { const char* stored; std::vector<std::string> options; const char* message; };
  const Case cases[] = {
      {"aux", {}, "Member aux names a device, not a file."},
      {"COM1.bmp", {}, "Member COM1.bmp names a device, not a file."},
      {"dir/nul", {}, "Member nul names a device, not a file."},
      {"sub/Lpt9.txt", {"-T"}, "Member sub/Lpt9.txt names a device, not a file."},
      {"conout$", {}, "Member conout$ names a device, not a file."},
      {"TUSRMODS.$$$", {},
       "Member TUSRMODS.$$$ is the name of the installation's own copy of the user's tusrmods.e."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    statuses.clear();
    const Outcome r = extract(make_package(literal_stream("abc"), {{"first", 1}, {c.stored, 1}, {"last", 1}}), c.options);
    EXPECT_EQ(r.result, 1) << c.stored;
    EXPECT_EQ(r.messages, c.message) << c.stored;
    EXPECT_EQ(read_text(out.file("first")), "a") << c.stored;
    EXPECT_FALSE(exists(out.file("last"))) << c.stored;
    EXPECT_EQ(statuses.size(), 1u) << c.stored << ": no status for the refused member";
  }
  // Names that only look alike are files.
  for (const char* name : {"auxiliary", "com10", "lpt", "con_x.txt", "tusrmods.e", "tusrmods.$$"}) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    const Outcome r = extract(make_package(literal_stream("q"), {{name, 1}}));
    EXPECT_EQ(r.result, 0) << name << ": " << r.messages;
    EXPECT_EQ(read_text(out.file(name)), "q") << name;
  }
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
  Outcome r = extract(make_package(literal_stream("x"), {{"m", 1}}), {}, out.file("no-such-dir"));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages,
            "Error writing to file " + backslashed(out.file("no-such-dir")) + "\\m.  Could be out of disk space.");

  // A folder where the member goes: the text says so, and the folder stays as it was.
  std::filesystem::create_directories(out.file("folder/inside"));
  r = extract(make_package(literal_stream("x"), {{"folder", 1}}));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "Error writing to file " + backslashed(out.path()) + "\\folder.  It is a folder, not a file.");
  EXPECT_TRUE(std::filesystem::is_directory(out.file("folder/inside")));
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

TEST_F(ExtractPackage, ChecksumTrailerCatchesDamageAndLeavesNoDamagedMember) {
  // Two members, "hello" and "world!", one 9-bit literal code a byte; the stream's byte 8 lies in
  // the second member's codes.
  const std::vector<TestMember> members = {{"a", 5}, {"b", 6}};
  const Bytes stream = literal_stream("helloworld!");
  const Bytes plain = make_package(stream, members);
  const Bytes sums = checksum_trailer(plain, {"hello", "world!"});
  auto with = [&](Bytes package, std::size_t flip_at, const Bytes& trailer) {
    if (flip_at != 0) package[flip_at] ^= 0x01;
    package.insert(package.end(), trailer.begin(), trailer.end());
    return package;
  };
  const std::size_t in_b = 9 + 8;
  const std::size_t name_b = plain.size() - 2;
  StreamBuilder corrupt;
  corrupt.code('h', 9).code('e', 9).code('l', 9).code('l', 9).code('o', 9).code('w', 9).code(400, 9);
  const Bytes corrupt_plain = make_package(corrupt.bytes(), members);
  const Bytes short_plain = make_package(literal_stream("hellowo"), members);
  Bytes later_version = sums;
  later_version[4] = 2;
  Bytes member_crc_flipped = sums;
  member_crc_flipped[7 + 4] ^= 0x80;
  Bytes signature_flipped = sums;
  signature_flipped[0] ^= 0x01;
  Bytes offset_flipped = sums;
  offset_flipped[7 + 8] ^= 0x01;
  // The header leads to the directory: a count or an offset damaged sends a walk elsewhere.
  auto header_set = [&](std::size_t at, std::uint8_t value) {
    Bytes package = with(plain, 0, sums);
    package[at] = value;
    return package;
  };
  Bytes sums_then_more = sums;
  sums_then_more.insert(sums_then_more.end(), {'m', 'o', 'r', 'e'});
  // The stream ends whole after a, and b is never reached.
  const Bytes only_a = make_package(literal_stream("hello"), members);

  struct Case {
    const char* label;
    Bytes package;
    int result;
    const char* message; // part of the message; null for success
    const char* a;       // the members' contents afterwards; null: not there
    const char* b;
  };
  const Case cases[] = {
      {"whole", with(plain, 0, sums), 0, nullptr, "hello", "world!"},
      {"a flipped code in b", with(plain, in_b, sums), EXTRACT_DAMAGED, "member b does not match", "hello", nullptr},
      {"a flipped name", with(plain, name_b, sums), EXTRACT_DAMAGED, "its directory does not match", nullptr, nullptr},
      {"a flipped member CRC", with(plain, 0, member_crc_flipped), EXTRACT_DAMAGED, "its directory does not match",
       nullptr, nullptr},
      {"a trailer cut short", with(plain, 0, Bytes(sums.begin(), sums.begin() + 9)), EXTRACT_DAMAGED,
       "its directory does not match", nullptr, nullptr},
      {"a count of one", header_set(3, 1), EXTRACT_DAMAGED, "its directory does not match", nullptr, nullptr},
      {"a count of none", header_set(3, 0), EXTRACT_DAMAGED, "its directory does not match", nullptr, nullptr},
      {"a directory offset into the stream", header_set(5, 12), EXTRACT_DAMAGED, "its directory does not match",
       nullptr, nullptr},
      {"a flipped signature", with(plain, 0, signature_flipped), EXTRACT_DAMAGED, "its directory does not match",
       nullptr, nullptr},
      {"a flipped trailer offset", with(plain, 0, offset_flipped), EXTRACT_DAMAGED, "its directory does not match",
       nullptr, nullptr},
      {"a stream that ends before the next member", with(only_a, 0, checksum_trailer(only_a, {"hello", "world!"})),
       EXTRACT_DAMAGED, "member b is cut short", "hello", nullptr},
      {"an undecodable stream", with(corrupt_plain, 0, checksum_trailer(corrupt_plain, {"hello", "world!"})),
       EXTRACT_DAMAGED, "corrupt", "hello", nullptr},
      {"a stream that ends early", with(short_plain, 0, checksum_trailer(short_plain, {"hello", "world!"})),
       EXTRACT_DAMAGED, "member b is cut short", "hello", nullptr},
      // Read as before, unchecked: no trailer, a later version, a signature cut short.
      {"no trailer", with(plain, in_b, {}), 0, nullptr, "hello", nullptr},
      {"a later version", with(plain, in_b, later_version), 0, nullptr, "hello", nullptr},
      {"a signature cut short", with(plain, in_b, Bytes(sums.begin(), sums.begin() + 3)), 0, nullptr, "hello",
       nullptr},
      // More bytes after the trailer: found by the walk, and checked.
      {"a trailer the file goes on after", with(plain, in_b, sums_then_more), EXTRACT_DAMAGED,
       "member b does not match", "hello", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(out.file("a"));
    std::filesystem::remove(out.file("b"));
    const Outcome r = extract(c.package);
    EXPECT_EQ(r.result, c.result) << r.messages;
    if (c.message != nullptr) {
      EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    }
    EXPECT_EQ(exists(out.file("a")), c.a != nullptr);
    if (c.a != nullptr) {
      EXPECT_EQ(read_text(out.file("a")), c.a);
    }
    if (c.result == 0 && c.b == nullptr) {
      // Unchecked, the flipped code arrives as it is: "world!" with one byte off.
      EXPECT_EQ(read_text(out.file("b")).size(), 6u);
      EXPECT_NE(read_text(out.file("b")), "world!");
    } else {
      EXPECT_EQ(exists(out.file("b")), c.b != nullptr);
      if (c.b != nullptr) {
        EXPECT_EQ(read_text(out.file("b")), c.b);
      }
    }
  }
}

TEST_F(ExtractPackage, APackageWithoutTrailerIsCheckedAgainstTheDisksList) {
  const std::vector<TestMember> members = {{"a", 5}, {"b", 6}};
  const Bytes plain = make_package(literal_stream("helloworld!"), members);
  const FileSum good = {static_cast<std::uint32_t>(plain.size()), crc32_update(0, plain.data(), plain.size())};
  Bytes flipped = plain;
  flipped[9 + 8] ^= 0x01;
  Bytes with_trailer = plain;
  const Bytes sums = checksum_trailer(plain, {"hello", "world!"});
  with_trailer.insert(with_trailer.end(), sums.begin(), sums.end());
  const FileSum wrong = {good.size, good.crc ^ 1};
  struct Case { const char* label; const Bytes& package; const FileSum* listed; int result; bool written; };
  const Case cases[] = {
      {"as listed", plain, &good, 0, true},
      {"damaged, listed", flipped, &good, EXTRACT_DAMAGED, false},
      {"damaged, not listed", flipped, nullptr, 0, true},
      // A package's own trailer is the check: the list is not read for it.
      {"with a trailer, a list that differs", with_trailer, &wrong, 0, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out.file("a"));
    write_file(package_path, c.package);
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    EXPECT_EQ(extract_package_file(package_path.c_str(), out.path().c_str(), false, false, record_status, messages,
                                   c.listed),
              c.result)
        << c.label << ": " << messages;
    EXPECT_EQ(exists(out.file("a")), c.written) << c.label;
    if (c.result == EXTRACT_DAMAGED) {
      EXPECT_NE(std::string(messages).find("does not match the checksum recorded on the disk"), std::string::npos)
          << messages;
    }
  }
}

TEST_F(ExtractPackage, PackageThatCannotBeOpenedIsAFailureOfThePackage) {
  // Returned like any fault of the package, so that the caller can show it; nothing is written.
  const std::string missing = dir.file("missing.tpk");
  Outcome r = run({}, missing, out.path());
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The package " + missing + " is not there.");
  std::filesystem::create_directories(dir.file("folder.tpk"));
  r = run({}, dir.file("folder.tpk"), out.path());
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The package " + dir.file("folder.tpk") + " is a folder, not a file.");
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(ExtractPackage, TheFileEntryTakesAPathThatBeginsWithADash) {
  const Bytes package = make_package(literal_stream("x"), {{"m.txt", 1}});
  KeepCurrentDirectory keep;
  std::filesystem::current_path(dir.path());
  write_file(dir.file("-t.tpk"), package);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  const std::string dest = out.path();
  EXPECT_EQ(extract_package_file("-t.tpk", dest.c_str(), false, false, record_status, messages), 0) << messages;
  EXPECT_EQ(read_text(out.file("m.txt")), "x");
  // The vector entry keeps its options: there the same name is -t, and the destination is taken
  // for the package.
  std::vector<std::string> args = {"slot", "-t.tpk", dest};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  EXPECT_EQ(extract_package(3, argv.data(), record_status, messages), 1);
  EXPECT_EQ(std::string(messages), "The package " + dest + " is a folder, not a file.");
}

// What lies under one name of the destination: "none", "folder", or the file's text, with "@dated"
// when it carries the write time 1000000000 the test members are stamped with.
std::string what_is_at(const std::string& path) {
  if (std::filesystem::is_directory(path)) return "folder";
  if (!std::filesystem::exists(path)) return "none";
  return read_text(path) + (write_time_of(path) == 1000000000 ? "@dated" : "");
}

// Looks at the member written through a partial name whenever the writer lets a tool look.
class ThroughWatch final : public MemberWatch {
public:
  explicit ThroughWatch(std::string path) : path_(std::move(path)) {}
  void decoded(std::uint64_t) override { seen.push_back(what_is_at(path_)); }
  void member_finished() override { finished.push_back(what_is_at(path_)); }
  std::vector<std::string> seen;     // after each block
  std::vector<std::string> finished; // as each member is whole, before its date
private:
  std::string path_;
};

TEST_F(ExtractPackage, TheMemberWrittenThroughAPartialNameIsNeverSeenCut) {
  // tusrmods.e over an older one, and a partial left by an earlier run: whenever a tool may look,
  // and when the member is whole but not dated yet, the name holds the older file; at the end the
  // member, dated, and no partial.
  const Bytes package = make_package(literal_stream("packagedkeys"), {{"tusrmods.e", 8}, {"keys.e", 4}});
  write_file(out.file("tusrmods.e"), {'o', 'l', 'd'});
  write_file(out.file("tusrmods.$$0"), {'j', 'u', 'n', 'k'});
  ThroughWatch watch(out.file("tusrmods.e"));
  MemberChoice choice;
  const std::string destination = out.path();
  choice.destination = destination.c_str();
  choice.through_name = "tusrmods.e";
  choice.partial_name = "tusrmods.$$0";
  choice.watch = &watch;
  MemberReport report;
  const Outcome r = write(package, choice, report);
  ASSERT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(watch.finished, (std::vector<std::string>{"old", "packaged@dated"}));
  for (const std::string& s : watch.seen) EXPECT_TRUE(s == "old" || s == "packaged@dated") << s;
  EXPECT_EQ(what_is_at(out.file("tusrmods.e")), "packaged@dated");
  EXPECT_EQ(what_is_at(out.file("keys.e")), "keys@dated");
  EXPECT_EQ(what_is_at(out.file("tusrmods.$$0")), "none");
}

TEST_F(ExtractPackage, AFailureBeforeThePartialIsInPlaceKeepsTheOlderFile) {
  // Each fault comes while tusrmods.e, written through its partial, is not in place yet: the run
  // fails as it does for any member, and the name still holds what it held, the partial gone.
  const Bytes plain = make_package(literal_stream("packaged"), {{"tusrmods.e", 8}});
  Bytes damaged = plain;
  damaged[9 + 3] ^= 0x01;
  const Bytes sums = checksum_trailer(plain, {"packaged"});
  damaged.insert(damaged.end(), sums.begin(), sums.end());
  StreamBuilder corrupt;
  corrupt.code('p', 9).code('a', 9).code(400, 9);
  const std::string target = backslashed(out.file("tusrmods.e"));
  struct Case {
    const char* label;
    Bytes package;
    bool folder; // a folder of that name is there, else a file "old"
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"the stream ends inside it", make_package(literal_stream("pack"), {{"tusrmods.e", 8}}), false, 1,
       "The package ends early: member tusrmods.e is cut short."},
      {"its bytes do not match their checksum", damaged, false, EXTRACT_DAMAGED,
       "The package is damaged: member tusrmods.e does not match the checksum recorded for it."},
      {"the stream cannot be decoded inside it", make_package(corrupt.bytes(), {{"tusrmods.e", 8}}), false, 1,
       "Something is wrong with this file.  The compressed data is corrupt: it holds a code beyond the dictionary."},
      {"its time cannot be set", make_package(literal_stream("packaged"), {{"tusrmods.e", 8, 1, -1, 0}}), false, 1,
       "Error setting date of file " + target},
      {"a folder is in its place", plain, true, 1, "Error writing to file " + target + ".  It is a folder, not a file."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    if (c.folder) std::filesystem::create_directories(out.file("tusrmods.e"));
    else write_file(out.file("tusrmods.e"), {'o', 'l', 'd'});
    MemberChoice choice;
    const std::string destination = out.path();
    choice.destination = destination.c_str();
    choice.through_name = "tusrmods.e";
    choice.partial_name = "tusrmods.$$0";
    MemberReport report;
    const Outcome r = write(c.package, choice, report);
    EXPECT_EQ(r.result, c.result) << c.label;
    EXPECT_EQ(r.messages, c.message) << c.label;
    EXPECT_EQ(what_is_at(out.file("tusrmods.e")), c.folder ? "folder" : "old") << c.label;
    EXPECT_EQ(what_is_at(out.file("tusrmods.$$0")), "none") << c.label;
  }
}

TEST_F(ExtractPackage, CountingSaysWhatWritingSaysAndTouchesNothing) {
  // The same run counting and writing: the same result, text, statuses and report, as tpk test and
  // tpk verify take counting for what the installer does. Counting, every member's name is in the
  // destination already and must keep its old bytes.
  const std::vector<TestMember> two = {{"a", 5}, {"b", 6}};
  const Bytes plain = make_package(literal_stream("helloworld!"), two);
  Bytes damaged = plain;
  damaged[9 + 8] ^= 0x01;
  const Bytes sums = checksum_trailer(plain, {"hello", "world!"});
  damaged.insert(damaged.end(), sums.begin(), sums.end());
  StreamBuilder corrupt;
  corrupt.code('h', 9).code('e', 9).code(400, 9);
  const Bytes undecodable = make_package(corrupt.bytes(), two);
  Bytes undecodable_checked = undecodable;
  const Bytes undecodable_sums = checksum_trailer(undecodable, {"hello", "world!"});
  undecodable_checked.insert(undecodable_checked.end(), undecodable_sums.begin(), undecodable_sums.end());
  struct Case {
    const char* label;
    Bytes package;
    int result;
    MemberFault fault;
    std::uint32_t member;
    std::uint64_t decoded;
  };
  const Case cases[] = {
      {"whole", plain, 0, MemberFault::none, 0, 11},
      {"a device name", make_package(literal_stream("abc"), {{"first", 1}, {"Com1.txt", 1}, {"last", 1}}), 1,
       MemberFault::refused_name, 1, 1},
      {"a stream that ends in b", make_package(literal_stream("hellowo"), two), 1, MemberFault::ends_early, 1, 7},
      {"a stream that ends before b", make_package(literal_stream("hello"), two), 1, MemberFault::ends_early, 1, 5},
      {"b's bytes damaged", damaged, EXTRACT_DAMAGED, MemberFault::member_damaged, 1, 11},
      {"undecodable in a", undecodable, 1, MemberFault::undecodable, 0, 2},
      {"undecodable in a, checked", undecodable_checked, EXTRACT_DAMAGED, MemberFault::undecodable, 0, 2},
      {"b written before 1970", make_package(literal_stream("helloworld!"), {{"a", 5}, {"b", 6, 1, -1}}), 1,
       MemberFault::other, 0, 11},
      {"a without a stamp", make_package(literal_stream("helloworld!"), {{"a", 5, 0}, {"b", 6, 1, -1}}), 0,
       MemberFault::none, 0, 11},
      {"a directory cut short", Bytes(plain.begin(), plain.end() - 3), 1, MemberFault::other, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome said[2];
    MemberReport reports[2];
    std::vector<std::string> shown[2];
    for (int counting = 0; counting < 2; ++counting) {
      std::filesystem::remove_all(out.path());
      std::filesystem::create_directories(out.path());
      if (counting != 0) {
        for (const char* name : {"a", "b", "first", "last"}) write_file(out.file(name), {'o', 'l', 'd'});
      }
      statuses.clear();
      reset_dates_disabled();
      MemberChoice choice;
      const std::string destination = out.path();
      choice.destination = destination.c_str();
      choice.status = record_status;
      choice.output = counting != 0 ? MemberOutput::count : MemberOutput::write;
      said[counting] = write(c.package, choice, reports[counting]);
      shown[counting] = statuses;
    }
    EXPECT_EQ(said[0].result, c.result) << said[0].messages;
    EXPECT_EQ(reports[0].fault, c.fault);
    if (c.fault != MemberFault::none && c.fault != MemberFault::other) {
      EXPECT_EQ(reports[0].member, c.member);
    }
    EXPECT_EQ(reports[0].decoded, c.decoded);
    EXPECT_EQ(said[1].result, said[0].result);
    EXPECT_EQ(said[1].messages, said[0].messages);
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(reports[1].fault, reports[0].fault);
    EXPECT_EQ(reports[1].member, reports[0].member);
    EXPECT_EQ(reports[1].decoded, reports[0].decoded);
    for (const char* name : {"a", "b", "first", "last"}) {
      EXPECT_EQ(read_text(out.file(name)), "old") << name << " touched by counting";
    }
  }
}

TEST_F(ExtractPackage, OnlyTakenMembersAreNamedCheckedAndWritten) {
  // Members that are not taken are cut out of the stream and passed over: a name the installer
  // refuses is not refused, a checksum that does not match is not checked, no status, no file.
  const std::vector<TestMember> three = {{"a", 5}, {"aux", 1}, {"b", 6}};
  const Bytes plain = make_package(literal_stream("helloxworld!"), three);
  Bytes checked = plain;
  checked[9 + 9] ^= 0x01; // in b's codes
  const Bytes sums = checksum_trailer(plain, {"hello", "x", "world!"});
  checked.insert(checked.end(), sums.begin(), sums.end());
  struct Case {
    const char* label;
    const Bytes& package;
    std::vector<std::uint8_t> taken;
    int result;
    const char* message;      // part of it; null for success
    std::vector<std::string> written;
    std::size_t begun;        // "decompressing" statuses
  };
  const Case cases[] = {
      {"a and b of a package without checksums", plain, {1, 0, 1}, 0, nullptr, {"a", "b"}, 2},
      {"a device name taken", plain, {1, 1, 1}, 1, "Member aux names a device", {"a"}, 1},
      {"a before damage in b", checked, {1, 0, 0}, 0, nullptr, {"a"}, 1},
      {"b, damaged", checked, {0, 0, 1}, EXTRACT_DAMAGED, "member b does not match", {}, 1},
      {"none", checked, {0, 0, 0}, 0, nullptr, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    statuses.clear();
    MemberChoice choice;
    const std::string destination = out.path();
    choice.destination = destination.c_str();
    choice.status = record_status;
    choice.taken = c.taken.data();
    MemberReport report;
    const Outcome r = write(c.package, choice, report);
    EXPECT_EQ(r.result, c.result) << r.messages;
    if (c.message != nullptr) {
      EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.written);
    std::size_t begun = 0;
    for (const std::string& s : statuses) begun += s.find("decompressing <") == 0 ? 1 : 0;
    EXPECT_EQ(begun, c.begun);
  }
  // Not taken, a member the stream cuts short still ends the run: the installer's rule is that a
  // stream holds all of its members.
  MemberChoice choice;
  const std::string destination = out.path();
  choice.destination = destination.c_str();
  const std::vector<std::uint8_t> only_a = {1, 0};
  choice.taken = only_a.data();
  MemberReport report;
  const Outcome r = write(make_package(literal_stream("hellowo"), {{"a", 5}, {"b", 6}}), choice, report);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "The package ends early: member b is cut short.");
  EXPECT_EQ(report.fault, MemberFault::ends_early);
  EXPECT_EQ(report.member, 1u);
  EXPECT_EQ(read_text(out.file("a")), "hello");
}

} // namespace
