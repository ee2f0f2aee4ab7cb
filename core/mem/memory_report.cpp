#include "core/mem/memory_report.h"

#include <atomic>

#include "core/log/log.h"
#include "core/platform/process.h"

namespace vorn::mem {

namespace {

constexpr std::uint64_t kReportStep = 8ull << 20;

// Read and replaced without a lock: two reports racing can at worst both log.
std::atomic<std::uint64_t> last_reported{0};

}  // namespace

bool report_memory_figure(std::string_view label, std::uint64_t private_bytes) {
  const std::uint64_t last = last_reported.load(std::memory_order_relaxed);
  const std::uint64_t moved = private_bytes > last ? private_bytes - last : last - private_bytes;
  if (moved < kReportStep) return false;
  last_reported.store(private_bytes, std::memory_order_relaxed);
  log::get("vornpdf::mem")->info("rss {}: {} MB", label, private_bytes >> 20);
  return true;
}

void log_memory_use(std::string_view label) {
  if (auto bytes = platform::current_process_private_bytes()) report_memory_figure(label, *bytes);
}

}  // namespace vorn::mem
