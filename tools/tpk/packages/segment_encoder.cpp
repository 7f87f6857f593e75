#include "segment_encoder.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned MOST_THREADS = 8;

// One segment's input and, once encoded, its codes. Buffers are kept from one segment to the next,
// so that the pages are not handed back to the system and faulted in again every 4 MiB.
struct Segment {
  std::uint8_t* input = nullptr; // SEGMENT_SIZE bytes
  std::size_t size = 0;
  bool last = false;
  std::uint8_t* output = nullptr;
  std::size_t output_size = 0;
  std::size_t output_room = 0;
  bool failed = false; // no memory for the encoder or the codes
  bool done = false;

  ~Segment() {
    std::free(input);
    std::free(output);
  }
};

// The codes of one segment, gathered in its output buffer. Plain malloc, not a vector: the tool is
// built without exceptions, so a failure must come back as a value.
class SegmentOutput final : public CodeOutput {
public:
  explicit SegmentOutput(Segment& s) : s_(s) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (s_.failed) return;
    if (s_.output_size + count > s_.output_room) {
      const std::size_t room = 2 * (s_.output_size + count);
      auto* grown = static_cast<std::uint8_t*>(std::realloc(s_.output, room));
      if (grown == nullptr) {
        s_.failed = true;
        return;
      }
      s_.output = grown;
      s_.output_room = room;
    }
    std::memcpy(s_.output + s_.output_size, bytes, count);
    s_.output_size += count;
  }

private:
  Segment& s_;
};

void encode_segment(int width_limit, Segment& s) {
  s.output_size = 0;
  s.failed = false;
  SegmentOutput out(s);
  std::unique_ptr<LzwEncoder, void (*)(LzwEncoder*)> encoder(lzw_encoder_create(width_limit, out), lzw_encoder_destroy);
  if (!encoder) {
    s.failed = true;
    return;
  }
  lzw_encoder_put(encoder.get(), s.input, s.size);
  if (s.last) {
    lzw_encoder_finish(encoder.get());
  } else {
    lzw_encoder_finish_with_clear(encoder.get());
  }
}

// Workers that encode the segments handed to them, in any order; the caller waits for each in turn.
class SegmentPool {
public:
  SegmentPool(int width_limit, unsigned threads) : width_limit_(width_limit) {
    // A thread the system will not start leaves the work to the others, or to the caller.
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back(&SegmentPool::work, this);
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~SegmentPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // How many started: fewer than asked for when the system refused some.
  std::size_t workers() const { return workers_.size(); }

  void submit(Segment* s) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s->done = false;
      queue_.push_back(s);
    }
    work_ready_.notify_one();
  }

  void wait(Segment* s) {
    std::unique_lock<std::mutex> lock(mutex_);
    segment_done_.wait(lock, [s] { return s->done; });
  }

private:
  void work() {
    for (;;) {
      Segment* s;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        s = queue_.front();
        queue_.pop_front();
      }
      encode_segment(width_limit_, *s);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s->done = true;
      }
      segment_done_.notify_all();
    }
  }

  int width_limit_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable segment_done_;
  std::deque<Segment*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Reads the next segment's bytes; fewer than SEGMENT_SIZE only at the input's end.
bool fill(SegmentInput& input, Segment& s) {
  s.size = 0;
  while (s.size < SEGMENT_SIZE) {
    std::size_t got = 0;
    if (!input.read(s.input + s.size, SEGMENT_SIZE - s.size, got)) return false;
    if (got == 0) break;
    s.size += got;
  }
  return true;
}

unsigned default_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores < MOST_THREADS ? cores : MOST_THREADS;
}

} // namespace

SegmentOutcome encode_in_segments(int width_limit, unsigned threads, SegmentInput& input, CodeOutput& out,
                                  std::uint64_t& bytes_out) {
  bytes_out = 0;
  // The segments in flight, oldest first, and those written and kept for reuse. Declared before
  // the pool: its workers are stopped before a segment they may hold goes away.
  std::deque<std::unique_ptr<Segment>> in_flight;
  std::vector<std::unique_ptr<Segment>> spare;
  auto take_segment = [&spare]() -> std::unique_ptr<Segment> {
    if (!spare.empty()) {
      std::unique_ptr<Segment> s = std::move(spare.back());
      spare.pop_back();
      return s;
    }
    std::unique_ptr<Segment> s(new Segment);
    s->input = static_cast<std::uint8_t*>(std::malloc(SEGMENT_SIZE));
    if (s->input == nullptr) s.reset();
    return s;
  };

  std::unique_ptr<Segment> current = take_segment();
  if (!current) return SegmentOutcome::no_memory;
  if (!fill(input, *current)) return SegmentOutcome::input_failed;
  if (current->size < SEGMENT_SIZE) {
    // All of it in one segment: one encoder on this thread, and no threads started for it.
    current->last = true;
    encode_segment(width_limit, *current);
    if (current->failed) return SegmentOutcome::no_memory;
    if (current->output_size > 0) out.write(current->output, current->output_size);
    bytes_out = current->output_size;
    return SegmentOutcome::done;
  }

  SegmentPool pool(width_limit, threads == 0 ? default_threads() : threads);
  // Enough in flight to keep every worker busy while the oldest is written.
  const std::size_t most_in_flight = pool.workers() + 1;
  auto write_oldest = [&]() -> bool {
    Segment* oldest = in_flight.front().get();
    if (pool.workers() > 0) pool.wait(oldest);
    if (oldest->failed) return false;
    out.write(oldest->output, oldest->output_size);
    bytes_out += oldest->output_size;
    spare.push_back(std::move(in_flight.front()));
    in_flight.pop_front();
    return true;
  };

  for (;;) {
    // Whether this segment is the last is known once the next one has been read.
    std::unique_ptr<Segment> next;
    if (current->size == SEGMENT_SIZE) {
      next = take_segment();
      if (!next) return SegmentOutcome::no_memory;
      if (!fill(input, *next)) return SegmentOutcome::input_failed;
      if (next->size == 0) {
        spare.push_back(std::move(next));
        next.reset();
      }
    }
    current->last = !next;
    if (pool.workers() > 0) {
      pool.submit(current.get());
    } else {
      encode_segment(width_limit, *current);
    }
    in_flight.push_back(std::move(current));
    while (!in_flight.empty() && (in_flight.size() >= most_in_flight || !next)) {
      if (!write_oldest()) return SegmentOutcome::no_memory;
    }
    if (!next) return SegmentOutcome::done;
    current = std::move(next);
  }
}
