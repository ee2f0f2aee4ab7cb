#pragma once
// How the worker processes share the machine's memory. All of them together stay within a
// quarter of the installed memory, and never above 3 GiB, whatever the number of cores: the
// first pass reads fewer files at once, and each with a smaller ceiling, where memory is small.
// Every process works the plan out for itself from the same figures, so the pool's lane count
// and each worker's ceilings agree.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/process.h"

namespace vorn::worker {

// The most extraction workers the first pass uses at once, the background worker included.
inline constexpr std::size_t kMaxExtractionWorkers = 16;
// A worker process with its engine loaded and a small document open, beside what its PDF engine
// holds.
inline constexpr std::uint64_t kWorkerBaseBytes = 48ull << 20;
// The bound of all workers together: a quarter of the installed memory, within these.
inline constexpr std::uint64_t kMaxWorkersMemoryBytes = 3ull << 30;
inline constexpr std::uint64_t kMinWorkersMemoryBytes = 512ull << 20;
// What the reading of one page of an extraction may take, never less, its characters with the
// words and lines made of them included (the threads of a long document share it; a page that
// does not fit in its thread's share is read again alone). Real pages stay well below it: the
// 2,870 documentation PDFs of TeX Live's packages and languages read at 109 MiB (16 lanes) lose
// no page. The bound is there for hostile files; the cores set the lanes, within the workers'
// bound.
inline constexpr std::uint64_t kMinExtractionCeiling = 96ull << 20;

struct WorkerMemoryPlan {
  std::uint64_t machine_bytes = 0;  // installed memory (0: unknown)
  std::uint64_t bound = 0;          // all worker processes together
  // Any request but an extraction (a page drawn for the viewer or for OCR): what drawing one page
  // may take in the PDF engine. The interactive worker draws beside the first pass's lanes.
  std::uint64_t draw_ceiling = 0;
  std::size_t extraction_lanes = 1;  // files the first pass reads at once
  // What the reading of one page of an extraction may take in the PDF engine.
  std::uint64_t extraction_ceiling = 0;
  // What the PDF engine of one worker may hold in all: beside the page being read, the
  // document's own tables (a page tree of half a million pages takes hundreds of MiB), its caches
  // and the engines of its helper threads. It is the lanes' whole share, which a file too large to
  // share the first pass has to itself, and never less than one page's reading.
  std::uint64_t worker_ceiling = 0;
  // What the lanes may take together, their processes included.
  std::uint64_t extraction_share() const {
    return extraction_lanes * (extraction_ceiling + kWorkerBaseBytes);
  }
  friend bool operator==(const WorkerMemoryPlan&, const WorkerMemoryPlan&) = default;
};

// The plan for a machine of that memory (none: unknown) and that many cores.
WorkerMemoryPlan plan_worker_memory(const std::optional<platform::SystemMemory>& memory,
                                    unsigned cores);
// The plan for this machine, worked out once.
WorkerMemoryPlan plan_worker_memory();

// "workers' memory bound 3072 MiB (a quarter of 23.4 GiB, at most 3072 MiB): 16 extraction
// lanes of 109 MiB, 512 MiB for a page draw", for the log.
std::string describe_worker_memory_plan(const WorkerMemoryPlan& plan);

}  // namespace vorn::worker
