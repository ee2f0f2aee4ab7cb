#pragma once
// What the viewer's files share: the state its background jobs hold (they outlive a call, and
// hold it by shared pointer) and the small conversions more than one concern needs.
#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/controller/viewer/pins.h"
#include "app/controller/viewer/viewer.h"

namespace vorn::app {

struct Viewer::Shared {
  ViewerStage stage;
  std::array<std::atomic<std::uint64_t>, kPaneCount> counters{};
  // Raised when the search is cleared: a frame rendered before with the old terms shows its
  // page without their marks.
  std::array<std::atomic<std::uint64_t>, kPaneCount> find_clears{};
  std::shared_ptr<PageSource> pages;
  std::shared_ptr<IndexLookups> index;
  std::function<void(std::function<void()>)> spawn;
  std::function<void(std::function<void()>)> post;

  bool current(int pane, std::uint64_t number) const { return counters[pane].load() == number; }

  // The page's words through the pane's cache: stored OCR words for OCR pages, the worker's
  // words (and stored ones after them) for text pages. Empty on failure, and never cached then.
  SharedWords load_page_words(int pane, const PreviewRequest& request);
  // The page through the render cache (a changed file misses it by its stamp); a worker lost
  // under the call gets one more try while the request is the pane's newest.
  Result<RenderResult> render_with_cache(int pane, std::uint64_t number,
                                         const PreviewRequest& request, const HighlightTerms& terms,
                                         RenderResolution resolution, const FileStamp& stamp);
  // Fills the request's stored OCR words from the index while it is the pane's newest request.
  void load_stored_words(int pane, std::uint64_t number, PreviewRequest& request);
  // The page's text as the index stores it (its hyphens at line ends read with the whole
  // document); empty where the index holds none.
  std::string indexed_page_text(const PreviewRequest& request);
  // The document's outline when the pane neither has it nor waits for it already (an empty list
  // when it cannot be read); none otherwise.
  std::optional<std::vector<OutlineEntry>> read_outline_once(int pane,
                                                             const PreviewRequest& request);
  // The area of the page rendered at `dpi` and cut out of the bitmap.
  Result<viewer::Picture> render_page_area(const PreviewRequest& request, const NormRect& area,
                                           float dpi);
};

// A pin's page; the strip's label stands above it.
PreviewRequest request_for_pin(const PinEntry& pin);

// An image over the shared pixels (kept alive while the image lives); null when they do not
// hold the size.
QImage image_from_buffer(const PixelBuffer& pixels, std::uint32_t width, std::uint32_t height);

}  // namespace vorn::app
