// Encoding a long input on several cores: the input is cut into segments of SEGMENT_SIZE bytes,
// each encoded by an encoder of its own and ended with a CLEAR, and the segments' codes are written
// in order as one stream. The decoder reads it as any stream with CLEARs in it. The cuts depend on
// the input alone, never on the number of threads, so a package comes out the same on every
// machine; an input of one segment or less gives the very stream one encoder gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzw_encoder.h"

// Large enough that a fresh dictionary every segment costs well under 1 % of the code stream at
// 16 bits; small enough that a few segments in flight on every core stay a few tens of MiB.
constexpr std::size_t SEGMENT_SIZE = std::size_t{4} << 20;

// Where the input comes from, in order.
class SegmentInput {
public:
  // Reads up to count bytes into bytes and sets got; fewer than count only at the end. Returns
  // false on a failure, which ends the encoding.
  virtual bool read(std::uint8_t* bytes, std::size_t count, std::size_t& got) = 0;

protected:
  ~SegmentInput() = default;
};

enum class SegmentOutcome {
  done,
  input_failed, // the input's read returned false
  no_memory,
};

// Encodes all of input at width_limit into out, on up to threads threads besides the caller's (0:
// one for each core the system reports, at most 8), and sets bytes_out to the code stream's
// length. The caller's thread reads the input and writes the output.
SegmentOutcome encode_in_segments(int width_limit, unsigned threads, SegmentInput& input, CodeOutput& out,
                                  std::uint64_t& bytes_out);
