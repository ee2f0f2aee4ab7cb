#pragma once
// How many files the first pass extracts at once. Each extraction runs in a worker process of
// its own, so a file that crashes or hangs its worker costs only that file; how many run
// together follows from the lanes the workers' memory plan gives, the memory they may take
// together and the sizes of the files in flight. A file too large to be read into memory is
// extracted alone.
#include <cstddef>
#include <cstdint>

namespace vorn::indexer {

// Files above this size are streamed by the worker and extracted with nothing else in flight.
inline constexpr std::uint64_t kOwnPassFileBytes = 32ull << 20;

// What a worker is expected to hold while it extracts a file of `file_bytes`: the process, the
// file's bytes and the parsed document, also on the helper threads of a long document.
std::uint64_t estimate_extraction_bytes(std::uint64_t file_bytes);

// The files in flight and whether one more may start.
class ExtractionAdmission {
 public:
  ExtractionAdmission(std::size_t lanes, std::uint64_t memory_budget)
      : lanes_(lanes == 0 ? 1 : lanes), budget_(memory_budget) {}

  // With nothing in flight any file may start; else while a lane is free, no file of its own
  // pass is in flight or asking, and the estimates in flight stay within the budget.
  bool may_start(std::uint64_t file_bytes) const;
  void started(std::uint64_t file_bytes);
  void finished(std::uint64_t file_bytes);
  std::size_t in_flight() const { return in_flight_; }

 private:
  std::size_t lanes_;
  std::uint64_t budget_;
  std::size_t in_flight_ = 0;
  std::size_t own_pass_in_flight_ = 0;
  std::uint64_t bytes_in_flight_ = 0;
};

}  // namespace vorn::indexer
