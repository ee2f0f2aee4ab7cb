#include "core/indexer/extraction_plan.h"

#include <algorithm>

#include "core/worker_pool/memory_plan.h"

namespace vorn::indexer {
namespace {

// The bytes, their parse and a few pages in memory on up to four helper threads of the worker.
constexpr std::uint64_t kBytesPerFileByte = 6;

}  // namespace

std::uint64_t estimate_extraction_bytes(std::uint64_t file_bytes) {
  // A streamed file is not held whole: its share is capped at what the in-memory limit costs.
  return worker::kWorkerBaseBytes + kBytesPerFileByte * std::min(file_bytes, kOwnPassFileBytes);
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
