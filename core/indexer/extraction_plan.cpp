#include "core/indexer/extraction_plan.h"

#include <algorithm>

namespace vorn::indexer {
namespace {

// A worker process with its engine loaded and a small document open.
constexpr std::uint64_t kWorkerBaseBytes = 48ull << 20;
// The bytes, their parse and a few pages in memory on up to four helper threads of the worker.
constexpr std::uint64_t kBytesPerFileByte = 6;
// The size the lane count plans for: most documents are a few hundred kilobytes.
constexpr std::uint64_t kTypicalFileBytes = 2ull << 20;

}  // namespace

std::uint64_t estimate_extraction_bytes(std::uint64_t file_bytes) {
  // A streamed file is not held whole: its share is capped at what the in-memory limit costs.
  return kWorkerBaseBytes + kBytesPerFileByte * std::min(file_bytes, kOwnPassFileBytes);
}

std::size_t choose_extraction_lanes(unsigned cores, std::uint64_t memory_budget,
                                    std::size_t max_lanes) {
  const std::uint64_t by_memory = memory_budget / estimate_extraction_bytes(kTypicalFileBytes);
  const std::uint64_t lanes = std::min<std::uint64_t>({cores, by_memory, max_lanes});
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, lanes));
}

bool ExtractionAdmission::may_start(std::uint64_t file_bytes) const {
  if (in_flight_ == 0) return true;
  if (in_flight_ >= lanes_ || own_pass_in_flight_ > 0) return false;
  if (file_bytes > kOwnPassFileBytes) return false;
  return bytes_in_flight_ + estimate_extraction_bytes(file_bytes) <= budget_;
}

void ExtractionAdmission::started(std::uint64_t file_bytes) {
  ++in_flight_;
  if (file_bytes > kOwnPassFileBytes) ++own_pass_in_flight_;
  bytes_in_flight_ += estimate_extraction_bytes(file_bytes);
}

void ExtractionAdmission::finished(std::uint64_t file_bytes) {
  if (in_flight_ > 0) --in_flight_;
  if (file_bytes > kOwnPassFileBytes && own_pass_in_flight_ > 0) --own_pass_in_flight_;
  const std::uint64_t share = estimate_extraction_bytes(file_bytes);
  bytes_in_flight_ = bytes_in_flight_ >= share ? bytes_in_flight_ - share : 0;
}

}  // namespace vorn::indexer
