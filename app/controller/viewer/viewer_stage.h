#pragma once
// The panes' slots (`ViewerStage`): what each pane shows and has loaded (page, words, outline,
// selection), the render cache both panes share, and the pure rules around them: render
// resolution, the re-render slack, the toolbar's two parsers, the hit test over words and the
// contents filter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/qt/pane_view_state.h"
#include "core/protocol/records.h"
#include "core/viewer/highlight_terms.h"
#include "core/viewer/word_table.h"

namespace vorn::app {

using protocol::NormRect;
using protocol::OcrWordBox;
using protocol::OutlineEntry;
using viewer::StoredWords;

inline constexpr int kPaneCount = 2;
// Pane arguments: 1 is the compared pane, any other value the main pane.
inline int pane_slot_index(int pane) { return pane == 1 ? 1 : 0; }

// A file id the index handed out; unindexed files (a dropped PDF) carry none.
inline bool has_file_id(std::int64_t id) { return id > 0; }
// Two documents are the same by file id when both have one; two unindexed files by path, so
// two different dropped PDFs never count as one.
bool same_document(std::int64_t id_a, const std::filesystem::path& path_a, std::int64_t id_b,
                   const std::filesystem::path& path_b);

// What a pane is asked to show.
struct PreviewRequest {
  std::filesystem::path path;
  std::string file_name;
  std::optional<StoredWords> stored_words;
  std::optional<std::string> find_text;
  std::int64_t file_id = -1;
  std::optional<NormRect> focus_box;
  std::uint32_t page = 1;
  std::string title;  // shown above the page: the file name, or a pin's label
};

bool same_page(const PreviewRequest& a, const PreviewRequest& b);
// The request for another page of the same document: nothing to point out on it.
PreviewRequest request_for_page(const PreviewRequest& request, std::uint32_t page);
// The request for a page of a file, with nothing to point out on it; unindexed files (a dropped
// PDF) carry the file id -1.
PreviewRequest request_for_file(std::filesystem::path path, std::string file_name,
                                std::int64_t file_id, std::uint32_t page = 1);

// ---- Render resolution ----------------------------------------------------------------------

struct RenderResolution {
  std::uint32_t dpi = 0;
  float max_side = 0;
  friend bool operator==(const RenderResolution&, const RenderResolution&) = default;
};

inline constexpr RenderResolution kFitResolution{150, 2200.0f};
inline constexpr float kMaxRenderSide = 5120.0f;

// `page_side_pts` is the page's longer side in points, 0 when not known yet.
RenderResolution compute_render_dpi(bool fit, double scale, double device_scale,
                                    float page_side_pts);

// Whether the bitmap on display (or the render on its way) already serves `dpi`: a render at
// exactly that dpi is pending, or the shown bitmap is within 10 % of the needed size.
bool render_serves(std::optional<std::uint32_t> pending_dpi, std::uint32_t bitmap_side,
                   float page_side_pts, std::uint32_t dpi);

// ---- Render cache ---------------------------------------------------------------------------

// Last-write time in nanoseconds since 1970 and size in bytes; zeros when unknown.
struct FileStamp {
  std::uint64_t modified_ns = 0;
  std::uint64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp read_file_stamp(const std::filesystem::path& path);

struct RenderKey {
  std::filesystem::path path;
  std::uint32_t page = 0;
  std::uint32_t dpi = 0;
  std::uint32_t max_side = 0;
  std::vector<std::string> terms;
  bool match_case = false;
  bool exact = false;
  FileStamp stamp;
  friend bool operator==(const RenderKey&, const RenderKey&) = default;
};

// Saturates a float side to 0..4294967295 for the cache key.
std::uint32_t saturate_side(float side);

using PixelBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

struct RenderResult {
  std::vector<NormRect> boxes;  // matched terms, as the worker boxed them
  PixelBuffer pixels;           // RGBA, shared by the cache and every frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  std::uint32_t page_count = 0;
};

// Newest first, shared by both panes. Not thread-safe: the stage's lock guards it.
class RenderCache {
 public:
  static constexpr std::size_t kMaxEntries = 16;
  static constexpr std::size_t kMaxBytes = 134'217'728;

  std::optional<RenderResult> find(const RenderKey& key) const;
  // Replaces an equal key, puts the entry first, then trims to the limits; the newest entry
  // stays even when it alone is over the byte limit.
  void insert(RenderKey key, RenderResult result);
  std::size_t size() const { return entries_.size(); }
  std::size_t total_bytes() const;

 private:
  std::vector<std::pair<RenderKey, RenderResult>> entries_;
};

// ---- Toolbar parsers, search text, hit test -------------------------------------------------

// Page field: 1..max(count, 1); -1 for an empty text, a sign alone or anything not a number.
int parse_page_number(std::string_view text, int count);
// Zoom field: a factor 0.1..4.0 from a percentage ("150 %" gives 1.5); -1 when unusable.
float parse_zoom_percent(std::string_view text);
// The text cut to its first `max_chars` characters (code points), "…" appended when cut.
std::string cut_to_characters(std::string_view text, std::size_t max_chars,
                              std::string_view mark = "");
// Selected text made into a query: white space collapsed, at most 80 characters, cut back to
// the last space when it was longer.
std::string trim_search_text(std::string_view text);
// Whether the point lies on a word, each box widened by a quarter of its height.
bool point_on_words(std::span<const OcrWordBox> words, float x, float y);

// ---- Contents -------------------------------------------------------------------------------

inline constexpr std::size_t kMaxFilteredTocRows = 300;

// All entries for an empty filter; else those whose lower-cased title holds the trimmed,
// lower-cased filter, at most 300.
std::vector<TocRowData> filter_entries_by_text(const std::vector<OutlineEntry>& entries,
                                               std::string_view filter);
// Position of the first row with that outline index, -1 when none.
int find_toc_row(const QList<TocRowData>& rows, int entry);

QRectF to_page_box(const NormRect& rect);
QList<QRectF> to_page_boxes(std::span<const NormRect> rects);

// ---- The stage ------------------------------------------------------------------------------

using SharedWords = std::shared_ptr<const std::vector<OcrWordBox>>;

struct PageWordsKey {
  std::int64_t file_id = -1;
  std::filesystem::path path;
  FileStamp stamp;
  std::uint32_t page = 0;
  friend bool operator==(const PageWordsKey&, const PageWordsKey&) = default;
};

// An area or text selection, read from the page's words.
struct AreaSelection {
  std::vector<std::size_t> items;  // indexes into `words`, in selection order
  std::optional<viewer::Table> table;
  SharedWords words;
  std::uint64_t ticket = 0;
  NormRect area;
  bool read = false;  // the words were read into items and table
  // The items are a text drag's words in reading order (column after column), not an area's.
  bool in_reading_order = false;
};

// The page whose frame a pane shows: the request it was drawn for, and the file's stamp it was
// drawn from.
struct ShownPage {
  PreviewRequest request;
  FileStamp stamp;
};

struct PaneOutline {
  std::int64_t file_id = -1;
  std::filesystem::path path;
  std::vector<OutlineEntry> entries;
};

struct PaneSlot {
  std::optional<PreviewRequest> current_request;
  std::optional<std::uint32_t> render_pending_dpi;
  std::optional<AreaSelection> selection;
  std::optional<std::pair<PageWordsKey, SharedWords>> page_words;
  std::uint64_t selection_counter = 0;
  std::optional<PaneOutline> outline;
  std::optional<std::pair<std::int64_t, std::filesystem::path>> outline_pending;
  // Selecting and copying act on the shown page, so that a page still on its way changes
  // nothing until it is shown. It is one record: a page that fails to draw drops it whole, and
  // the page shown before counts as new when it comes back.
  std::optional<ShownPage> shown_page;
  // The file's stamp that a redraw was started for after the file changed on disk: further
  // reports of the same change wait for it instead of starting it over.
  std::optional<FileStamp> redraw_stamp;
  std::uint32_t total_pages = 0;
  std::uint32_t bitmap_side = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  float page_side_pts = 0;
};

struct ViewerStage {
  std::mutex mutex;
  std::array<PaneSlot, kPaneCount> panes;
  RenderCache render_cache;
  viewer::Table copied_table;  // rows of the table last copied, both panes
};

// Whether the outline belongs to the request's document.
bool outline_is_for(const PaneOutline& outline, std::int64_t file_id,
                    const std::filesystem::path& path);

}  // namespace vorn::app
