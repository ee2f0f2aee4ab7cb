#pragma once
// The background work that follows extraction: OCR of scanned pages, embeddings and figure
// layout take turns, one unit per call, each kind keeping the background worker for a slice of
// time while it has work. The background worker process is replaced whenever the kind changes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/indexer/handle.h"
#include "core/indexer/run_loop.h"
#include "core/protocol/messages.h"

namespace vorn::indexer {

enum class BackgroundWorkKind : std::uint8_t { Ocr = 0, Embeddings = 1, Layout = 2 };

struct BackgroundTurn {
  SteadyClock::time_point started_at;
  BackgroundWorkKind kind = BackgroundWorkKind::Ocr;
};

inline constexpr std::uint64_t kOcrJobPages = 4;
inline constexpr float kOcrDpi = protocol::kPageOcrDpi;
inline constexpr auto kBackgroundSlice = std::chrono::seconds(90);
inline constexpr auto kDrainDownloadWait = std::chrono::milliseconds(250);

// One unit of background work; the kind that did work, or none.
std::optional<BackgroundWorkKind> run_background_pass(IndexerHandle& handle, BackgroundTurn& turn);
// One unit of the given kind; true when a job or batch was taken and handled.
bool run_background_step(IndexerHandle& handle, BackgroundWorkKind kind);
// Records one failed OCR attempt of a page through the caller's hold of the writer; true when
// the page stays queued for another try.
bool handle_ocr_page_failure(const IndexDb::Guard& writer, std::int64_t file_id, std::uint32_t page,
                             std::string_view message);

struct BackgroundWorkTotal {
  SteadyClock::duration time{};
  std::uint32_t units = 0;
};
struct BackgroundWorkTotals {
  BackgroundWorkTotal file_info;
  BackgroundWorkTotal embeddings;
  BackgroundWorkTotal ocr;
  BackgroundWorkTotal figures;
};

// The run loop's background steps: the file information pass, then one unit of background work
// in rotation (the rotation's turn lives as long as the steps).
LoopSteps make_indexer_loop_steps();

// Runs the file information pass and the background passes until nothing is left, waiting for
// a model download that is still running. Used by the command-line index benchmark.
BackgroundWorkTotals run_background_passes_to_completion(IndexerHandle& handle);

}  // namespace vorn::indexer
