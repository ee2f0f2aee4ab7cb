#pragma once
// Showing pages in the viewer panes: the preview task (render through the cache, stored words,
// outline) and the frame it hands to the GUI thread, find in page, reading a selection and the
// copy routes, pins and the library's actions. The whole viewer lives in this folder:
// viewer_stage.h (the pane slots, the render cache and the pure rules around them), pins.h,
// library.h (history and favourites) and clips_window.h (the clips window's cards), the one
// `Viewer` defined by concern over panes.cpp (preview, paging, zoom, compare), selection.cpp
// (selection and copying), library_actions.cpp (pins, favourites, history, opening outside, drops)
// and page_sources.cpp (the engine and index adapters), files_on_disk.cpp (following the shown file
// on disk), and callbacks_view.cpp and callbacks_library.cpp (the window's callbacks). The rest of
// the controller reaches it only through ViewerAccess (app/controller/viewer_access.h). Requests
// are numbered per pane; anything of an older request is dropped, so fast paging never shows a
// stale page. Nothing here blocks the GUI thread on a worker or the index.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/qt/pane_view_state.h"
#include "app/controller/qt/rows.h"
#include "app/controller/viewer/viewer_stage.h"
#include "core/error.h"
#include "core/viewer/area_copy.h"

namespace vorn::engine {
class PageService;
}
namespace vorn::db {
class Connection;
}

namespace vorn::app {

class Controller;
class PinBook;
class LibraryBook;
class LibraryRowList;

// ---- Find in page --------------------------------------------------------------------------

// Puts the mark of the hit's passage `found` in front: the first box overlapping it, else the box
// nearest to it, so that the current mark is always one of the page's marks (the passage is
// found from the snippet's words, which a page of repeated words may place where no mark is).
// A page without marks gets `found` as its only one. False when the list did not change.
bool raise_overlapping_region(QList<QRectF>& boxes, const NormRect& found);

// ---- What the viewer runs on ----------------------------------------------------------------

struct RenderCall {
  std::filesystem::path path;
  std::uint32_t page = 1;
  float dpi = 0;
  float max_side = 0;
  std::vector<std::string> terms;
  bool match_case = false;
  bool exact = false;
  int pane = 0;  // a newer render for the same pane may supersede this one
};

// The pane of a render made only to look at a file (its page count): it is never stopped by a
// pane's renders, nor stops one.
inline constexpr int kLookingPane = -2;

struct RenderedPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<NormRect> native_boxes;
  std::uint32_t page_count = 0;
};

// The interactive worker's page calls. Called off the GUI thread; each blocks for its answer.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual Result<RenderedPage> render(const RenderCall& call) = 0;
  virtual Result<std::vector<OcrWordBox>> words(const std::filesystem::path& path,
                                                std::uint32_t page) = 0;
  virtual Result<std::vector<OutlineEntry>> outline(const std::filesystem::path& path) = 0;
};

// Small reads of the index. Called off the GUI thread.
class IndexLookups {
 public:
  virtual ~IndexLookups() = default;
  virtual Result<std::optional<StoredWords>> stored_words(std::int64_t file_id,
                                                          std::uint32_t page) = 0;
  // The page's text as the index stores it; none when the index holds no text of the page's
  // own text layer.
  virtual Result<std::optional<std::string>> page_text(std::int64_t file_id,
                                                       std::uint32_t page) = 0;
  // File id and file name of an indexed path; none when the index does not know it.
  virtual Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path& path) = 0;
  // Every indexed copy of the file, itself included.
  virtual Result<std::vector<std::string>> duplicates(const std::filesystem::path& path) = 0;
  virtual std::string citation(std::int64_t file_id, const std::filesystem::path& path,
                               std::uint32_t page, std::string_view section) = 0;
};

// Page calls through the engine; renders of one pane supersede each other.
std::shared_ptr<PageSource> make_engine_page_source(engine::PageService& pages);
// Index reads on the calling thread's read-only connection.
std::shared_ptr<IndexLookups> make_index_lookups(
    std::function<Result<db::Connection*>()> connection);

// The window properties the viewer reads and writes, on the GUI thread.
class StageWindow {
 public:
  virtual ~StageWindow() = default;
  virtual PaneViewState read_pane(int pane) const = 0;
  virtual void write_pane(int pane, const PaneViewState& state) = 0;
  virtual bool compare_open() const = 0;
  virtual void set_compare_open(bool open) = 0;
  virtual int active_pane() const = 0;
  virtual void set_active_pane(int pane) = 0;
  virtual double device_scale() const = 0;
  virtual void show_toast(const std::string& text) = 0;
  virtual void set_pin_rows(const std::vector<PinnedRowData>& rows) = 0;
  // The favourites' rows are made as a view asks for them: the list has no limit.
  virtual void set_library_rows(const std::vector<LibraryRowData>& history,
                                const LibraryRowList& favourites) = 0;
  // Fills and opens the copy chooser.
  virtual void show_copy_choices(const std::vector<LibraryRowData>& copies, int page,
                                 bool reveal) = 0;
  // Clipboard; each returns an error text on failure.
  virtual std::optional<std::string> copy_text(const std::string& text) = 0;
  virtual std::optional<std::string> copy_html(const std::string& html,
                                               const std::string& plain) = 0;
  virtual std::optional<std::string> copy_image(const QImage& image) = 0;
};

// The highlight terms and flags of the current search for a page; none outside a search.
struct HighlightTerms {
  std::vector<std::string> terms;
  bool match_case = false;
  bool exact = false;
};

struct ViewerRuntime {
  std::function<void(std::function<void()>)> spawn;  // runs a job off the GUI thread
  std::function<void(std::function<void()>)> post;   // runs a closure on the GUI thread
  std::function<HighlightTerms(const PreviewRequest&)> highlight_terms;
  // Blocking, run off the GUI thread; an error text on failure.
  std::function<std::optional<std::string>(const std::filesystem::path&, int page)> open_external;
  std::function<std::optional<std::string>(const std::filesystem::path&)> reveal_in_folder;
};

// A picture floated from a selection, handed to the clips board.
struct FloatedArea {
  PreviewRequest request;
  QImage image;
  float x = 0, y = 0, width = 0, height = 0;  // the selection on screen, logical pixels
};

// ---- The viewer -----------------------------------------------------------------------------

class Viewer {
 public:
  Viewer(StageWindow& window, ViewerRuntime runtime, std::shared_ptr<PageSource> pages,
         std::shared_ptr<IndexLookups> index, PinBook& pins, LibraryBook& library);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  ViewerStage& stage();
  int active_pane() const;  // 1 only while comparing with pane 1 active

  void open_page_preview(int pane, PreviewRequest request);
  void step_pane_page(int pane, int delta);
  void show_pane_page(int pane, int page);
  void zoom_pane(int pane);
  void swap_panes();
  void close_pane(int pane);
  void set_compare_view(bool on);
  void clear_pane_selection(int pane);
  void filter_pane_contents(int pane, std::string_view text);
  void select_area(int pane, float x0, float y0, float x1, float y1);
  bool point_on_text(int pane, float x, float y);
  void read_page_text(int pane, float x0, float y0, float x1, float y1, bool area);
  void copy_selection(int pane, std::string_view mode);
  void float_selection(int pane, float x, float y, float width, float height);
  // The selection's words as a query (empty when there is none to search for).
  std::string selection_search_text(int pane);
  // The request the pane is on, if any: the one asked for last, which may still be drawing.
  std::optional<PreviewRequest> pane_request(int pane);
  // The page the pane's header names: the one drawn while another is still on its way, else the
  // one asked for. The header's buttons act on it, so that they act on what the user sees.
  std::optional<PreviewRequest> pane_header_request(int pane);
  // Empties each pane whose PDF is no longer on disk, as a failed render of it would, so that a
  // file the watcher saw go does not stay on screen with tools that act on nothing; draws anew
  // each pane whose PDF was rewritten since its page was drawn.
  void follow_files_on_disk();
  // Whether a pane closed itself over this file, gone or no longer opening, and the file is
  // still as it was then. Results refreshed behind the emptied pane leave it empty: the index
  // keeps such a file's pages for a while, and opening them again would only fail again.
  bool closed_over_file(const std::filesystem::path& path) const;
  // Mirrors the pins into the strip and the panes' pinned flags.
  void sync_stage_to_view();

  // Pins: pinning a pinned page unpins it; a 9th pin is refused with a toast.
  void pin_page(const PreviewRequest& target);
  void unpin(int index);
  // Opens a pin in pane 0, or in pane 1 (opening the compare view) when `side` is 1.
  void open_pin(int index, int side);

  // History, favourites and opening outside.
  // The path a history or favourite row names by its text (see LibraryBook::listed_path).
  std::filesystem::path listed_path(const QString& text) const;
  void note_recent(const std::filesystem::path& path);
  void refresh_library_view();
  void toggle_favourite(const std::filesystem::path& path);
  void remove_recent(const std::filesystem::path& path);
  void clear_history();
  // Looks the path up in the index, then opens page 1 in the active pane or in pane 1.
  void open_library_entry(const std::filesystem::path& path, bool on_right);
  // Several indexed copies: the chooser; else opens (or reveals) the given path.
  void show_duplicates_of_file(const std::filesystem::path& path, int page, bool reveal);
  void open_pdf_externally(const std::filesystem::path& path, int page, bool reveal);
  // A PDF dropped on the window: looked up in the index off the GUI thread, then opened.
  void open_dropped_file(const std::filesystem::path& path);
  // A dropped PDF, with what the index knows of it: page 1 in the active pane.
  void open_dropped_pdf(const std::filesystem::path& path,
                        std::optional<std::pair<std::int64_t, std::string>> indexed);
  // Sets the favourite flag of every pane showing `path`.
  void mark_favourite(const std::filesystem::path& path, bool favourite);

  // Set by the clips board: receives floated pictures on the GUI thread.
  std::function<void(FloatedArea)> on_floated;

  // Clearing the search: both panes keep document and page and lose their match highlights.
  void clear_find_state();
  // The index was deleted: both panes emptied, compare closed; pins are kept.
  void reset_viewer();
  // Checks the pins against the index again off the GUI thread; stale ones are kept.
  void recheck_pins();
  // Whether a pin waits for the index to find its file again (the index was deleted, say).
  bool has_stale_pins() const;

  // Preview request counter of a pane (tests watch it).
  std::uint64_t preview_number(int pane) const;

 private:
  struct Shared;
  // Renders the area off the GUI thread; on the GUI thread `done` gets the picture, or the toast
  // shows `failure` and the error.
  void render_area_then(const PreviewRequest& request, const NormRect& area, float dpi,
                        std::string failure, std::function<void(viewer::Picture)> done);
  // Opens another page of the pane's document, clamped to it; `relative` adds the current page.
  void turn_page(int pane, std::int64_t page, bool relative, bool reopen);
  void write_fields(int pane, const std::function<void(PaneViewState&)>& change);
  // The preview task: the page through the render cache, its stored words, the frame and, once
  // per document, the outline.
  void start_preview(int pane, std::uint64_t number, PreviewRequest request, HighlightTerms terms,
                     RenderResolution resolution);
  // A page could not be drawn (called off the GUI thread, so it reaches the viewer only through
  // posted closures): a file gone or no longer opening empties the pane, one rewritten shorter
  // shows its last page, and any other failure is told as a failed preview.
  static void handle_failed_render(const std::shared_ptr<Shared>& shared,
                                   const std::weak_ptr<bool>& alive, Viewer* self, int pane,
                                   std::uint64_t number, const PreviewRequest& request,
                                   std::uint32_t dpi, const Error& failure);
  // The pane names the page it failed to draw, without a picture, and the user is told why.
  void clear_failed_preview(int pane, const PreviewRequest& request, const std::string& message);
  void apply_preview_frame(int pane, std::uint64_t number, const PreviewRequest& request,
                           const HighlightTerms& terms, const RenderResult& frame,
                           const FileStamp& stamp);
  // The header's fields of the request, with its pinned and favourite flags.
  void write_request_header(PaneViewState& state, const PreviewRequest& request);
  // Empties the pane over a file that is gone or no longer opens, and tells the user once.
  void close_pane_over_file(int pane, const std::filesystem::path& path,
                            const std::string& message);
  void find_in_preview(int pane, std::uint64_t number, const PreviewRequest& request);
  void apply_document_outline(int pane, std::int64_t file_id, const std::filesystem::path& path,
                              const std::vector<OutlineEntry>& entries);
  void apply_area_text(int pane, const PreviewRequest& request, std::uint64_t ticket,
                       const SharedWords& words, const NormRect& drag, bool as_table);

  StageWindow& window_;
  ViewerRuntime runtime_;
  PinBook& pins_;
  LibraryBook& library_;
  std::shared_ptr<Shared> shared_;
  // The files the panes closed over, each with its stamp at that moment. GUI thread only.
  std::vector<std::pair<std::filesystem::path, FileStamp>> closed_over_;
  // Closures posted to the GUI thread hold it weakly: gone means the viewer is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The viewer of the controller's window, made on first use; it attaches itself to the controller
// as its ViewerAccess then.
Viewer& controller_viewer(Controller& controller);

}  // namespace vorn::app
