// The extraction when memory is short: without room for the string cache the decoder walks every
// string along its chain and the members come out the same; without room for the tables it fails
// with a reason. calloc is wrapped (-Wl,--wrap=calloc) so that one size of request can be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/lzw_decoder.h"
#include "package_builder.h"
#include "packages/package_writer.h"
#include "test_folder.h"

namespace {
// A request of exactly this many bytes fails; 0 refuses none.
std::size_t refused_bytes = 0;
int refusals = 0;
} // namespace

extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (refused_bytes != 0 && count * size == refused_bytes) {
    ++refusals;
    return nullptr;
  }
  return __real_calloc(count, size);
}

namespace {

std::intptr_t ignore_status(const char*) { return 0; }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Members whose strings take every path of the cached decoder: short strings in one step from
// the window, long ones in several, and (the run of one byte, past the 1 MiB window) ones that
// have left it; then words of a text and bytes that hardly repeat.
std::vector<std::string> member_contents() {
  std::string words;
  std::uint32_t seed = 12345;
  const char* vocabulary[] = {"tarn ", "well ", "editor ", "window ", "file ", "the ", "install ", "disk\n"};
  while (words.size() < (std::size_t{600} << 10)) {
    seed = seed * 1103515245u + 12345u;
    words += vocabulary[(seed >> 16) % 8];
  }
  std::string noise;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 24);
  }
  return {words, std::string(std::size_t{1500} << 10, 'A') + words.substr(0, 70000), noise, "x"};
}

class DecoderMemory : public testing::Test {
protected:
  void TearDown() override { refused_bytes = 0; }
  TestFolder dir{"mem-in"};
  TestFolder out{"mem-out"};
};

TEST_F(DecoderMemory, TheTablesWithAndWithoutTheCache) {
  refused_bytes = sizeof(LzwStringCache);
  {
    DecoderTables tables;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    ASSERT_EQ(allocate_decoder_tables(tables, messages), 0);
    EXPECT_EQ(tables.cache, nullptr);
    EXPECT_NE(tables.prefix, nullptr);
    EXPECT_NE(tables.suffix, nullptr);
  }
  refused_bytes = 0;
  DecoderTables tables;
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  ASSERT_EQ(allocate_decoder_tables(tables, messages), 0);
  EXPECT_NE(tables.cache, nullptr);
}

TEST_F(DecoderMemory, ExtractionWithoutTheCacheIsTheSameAndWithoutTheTablesFails) {
  const std::vector<std::string> contents = member_contents();
  CreateRequest request;
  request.package = dir.file("p.tpk");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    request.files.push_back(dir.file("m" + std::to_string(i)));
    write_all(request.files.back(), contents[i]);
  }
  struct Case {
    const char* label;
    int width;
    std::size_t refused; // bytes of the calloc request that fails
    const char* message; // null: the extraction succeeds
  };
  const Case cases[] = {
      {"every table, 16 bits", 16, 0, nullptr},
      {"no cache, 16 bits", 16, sizeof(LzwStringCache), nullptr},
      {"no cache, 12 bits", 12, sizeof(LzwStringCache), nullptr},
      {"no cache, 9 bits", 9, sizeof(LzwStringCache), nullptr},
      {"no prefix table", 16, LZW_PREFIX_TABLE_ENTRIES * sizeof(std::uint16_t), MSG_NOT_ENOUGH_MEMORY},
      {"no suffix table", 16, LZW_SUFFIX_TABLE_SIZE, MSG_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    request.width_limit = c.width;
    std::string error;
    ASSERT_EQ(create_package(request, error), 0) << error;
    const std::string destination = out.file(std::string("w") + std::to_string(c.width) + "-" +
                                             std::to_string(c.refused));
    std::filesystem::create_directories(destination);
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    refused_bytes = c.refused;
    refusals = 0;
    const int result = extract_package_file(request.package.c_str(), destination.c_str(), false, true,
                                            ignore_status, messages);
    refused_bytes = 0;
    // The refusal reached the extraction: the request it refuses was made.
    if (c.refused != 0) {
      EXPECT_GT(refusals, 0);
    }
    if (c.message != nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(messages, c.message);
      EXPECT_FALSE(std::filesystem::exists(destination + "/m0"));
      continue;
    }
    ASSERT_EQ(result, 0) << messages;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      EXPECT_TRUE(read_all(destination + "/m" + std::to_string(i)) == contents[i]) << "member " << i;
    }
  }
}

} // namespace
