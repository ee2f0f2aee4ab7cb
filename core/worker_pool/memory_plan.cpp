#include "core/worker_pool/memory_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace vorn::worker {

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
// A page draw: the bitmap, the page's decoded images and the engine's cache of them; a sixth
// of the bound, within these.
constexpr std::uint64_t kMinDrawCeiling = 128ull << 20;
constexpr std::uint64_t kMaxDrawCeiling = 512ull << 20;
// No one extraction needs more than this, however few lanes share the bound.
constexpr std::uint64_t kMaxExtractionCeiling = 1ull << 30;
// An unknown machine is planned as a small one.
constexpr std::uint64_t kUnknownMachineBytes = 4ull << 30;

std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

WorkerMemoryPlan plan_worker_memory(const std::optional<platform::SystemMemory>& memory,
                                    unsigned cores) {
  WorkerMemoryPlan plan;
  plan.machine_bytes = memory ? memory->total : 0;
  const std::uint64_t machine = memory ? memory->total : kUnknownMachineBytes;
  plan.bound = std::clamp(machine / 4, kMinWorkersMemoryBytes, kMaxWorkersMemoryBytes);
  plan.draw_ceiling = std::clamp(plan.bound / 6, kMinDrawCeiling, kMaxDrawCeiling);
  // The lanes share what the interactive worker, drawing beside them, leaves.
  const std::uint64_t share = minus(plan.bound, plan.draw_ceiling + kWorkerBaseBytes);
  const std::uint64_t most = std::min<std::uint64_t>(std::max(cores, 1u), kMaxExtractionWorkers);
  plan.extraction_lanes = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(share / (kMinExtractionCeiling + kWorkerBaseBytes), 1, most));
  plan.extraction_ceiling = std::clamp(minus(share / plan.extraction_lanes, kWorkerBaseBytes),
                                       kMinExtractionCeiling, kMaxExtractionCeiling);
  plan.worker_ceiling = std::max({minus(plan.extraction_share(), kWorkerBaseBytes),
                                  plan.extraction_ceiling, plan.draw_ceiling});
  return plan;
}

WorkerMemoryPlan plan_worker_memory() {
  // The installed memory and the cores do not change while the program runs.
  static const WorkerMemoryPlan plan =
      plan_worker_memory(platform::system_memory(), std::thread::hardware_concurrency());
  return plan;
}

std::string describe_worker_memory_plan(const WorkerMemoryPlan& plan) {
  const std::string machine =
      plan.machine_bytes == 0
          ? std::string("an unknown machine")
          : fmt::format("{:.1f} GiB", static_cast<double>(plan.machine_bytes) / (1 << 30));
  return fmt::format(
      "workers' memory bound {} MiB (a quarter of {}, at most {} MiB): {} extraction {} of {} "
      "MiB, {} MiB for a page draw",
      plan.bound / kMiB, machine, kMaxWorkersMemoryBytes / kMiB, plan.extraction_lanes,
      plan.extraction_lanes == 1 ? "lane" : "lanes", plan.extraction_ceiling / kMiB,
      plan.draw_ceiling / kMiB);
}

}  // namespace vorn::worker
