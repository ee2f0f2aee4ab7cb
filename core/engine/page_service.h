#pragma once
// Typed page calls on the interactive worker for the viewer: render with highlights, page
// words, the outline and figure detection. Every call carries a key (a pane id, say): a newer
// call of the same kind with the same key supersedes an older one that is still waiting for the
// worker, which then returns at once with an error for which is_superseded holds. A call that
// already reached the worker runs to its end, unless it is a render that asked to be abandoned.
// Calls block for the round trip: run them off the UI thread.
//
//   auto page = pages.render("left", {path, 3, 150.0f, 2000.0f, {"photonic"}});
//   if (!page && engine::is_superseded(page.error())) return;  // a newer render took over
//   pages.cancel("left");  // the pane closed: its waiting calls return superseded
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/protocol/messages.h"

namespace vorn::worker {
struct WorkerPool;
}

namespace vorn::engine {

inline constexpr std::string_view kSuperseded = "superseded by a newer request";
bool is_superseded(const Error& error);

struct RenderRequest {
  std::filesystem::path path;
  std::uint32_t page = 0;  // 1-based
  float dpi = 0;
  float max_side_px = 0;
  std::vector<std::string> terms;  // words to highlight
  bool match_case = false;
  bool exact = false;
  // A newer render of the same key stops this one even while the worker draws it (a page
  // paged past); otherwise it is only dropped while it still waits for the worker.
  bool abandon_when_superseded = false;
};

class PageService {
 public:
  explicit PageService(std::shared_ptr<worker::WorkerPool> workers);
  PageService(const PageService&) = delete;
  PageService& operator=(const PageService&) = delete;
  ~PageService();

  Result<protocol::response::Rendered> render(std::string_view key, RenderRequest request);
  Result<std::vector<protocol::OcrWordBox>> page_words(std::string_view key,
                                                       const std::filesystem::path& path,
                                                       std::uint32_t page);
  Result<std::vector<protocol::OutlineEntry>> outline(std::string_view key,
                                                      const std::filesystem::path& path);
  Result<std::vector<protocol::PageFigures>> figures(
      std::string_view key, const std::filesystem::path& path,
      std::vector<protocol::FigurePageRequest> pages);
  // Every call of this key still waiting for the worker returns superseded.
  void cancel(std::string_view key);
  // Calls at the worker or waiting for it.
  std::size_t pending_calls() const;

 private:
  struct Queue;
  // `interruptible`: a newer call of the slot interrupts this one at the worker.
  Result<protocol::WorkerResponse> call(std::string key, protocol::WorkerRequest request,
                                        bool interruptible = false);

  std::shared_ptr<worker::WorkerPool> workers_;
  std::unique_ptr<Queue> queue_;
};

}  // namespace vorn::engine
