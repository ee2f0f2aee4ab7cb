// The panes: the preview task (the page through the render cache, its stored words, the frame,
// the outline), find in page, paging, zoom, compare and swap, and clearing them. What follows
// the shown file on disk is in files_on_disk.cpp.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controller/viewer/library.h"
#include "app/controller/viewer/viewer_shared.h"
#include "core/db/paths.h"
#include "core/engine/page_service.h"
#include "core/log/log.h"
#include "core/mem/memory_report.h"
#include "core/text/text_functions.h"
#include "core/viewer/find_in_page.h"
#include "core/viewer/highlight_terms.h"
#include "core/viewer/outline.h"
#include "core/viewer/stored_breaks.h"
#include "core/worker_pool/pool.h"

namespace vorn::app {

namespace {

auto logger() { return log::get("vornpdf::controller"); }

// The header's fields of a request: what the pane names as shown.
void write_header(PaneViewState& state, const PreviewRequest& request, bool favourite,
                  bool pinned) {
  state.file_id = request.file_id;
  state.source_path = QString::fromStdString(request.path.string());
  // The header shows the name as the rows do: no control or direction character can hide or
  // turn it.
  state.title = QString::fromStdString(
      text::blank_control_chars(request.title.empty() ? request.file_name : request.title));
  state.page = static_cast<int>(request.page);
  state.favourite = favourite;
  state.pinned = pinned;
}

void clear_selection_fields(PaneViewState& state) {
  state.has_selection = false;
  state.selected_words = 0;
  state.table_selection = false;
  state.selection_boxes.clear();
}

// The selection belongs to the page that was shown: a late reading of it must not land either.
void drop_selection(PaneSlot& slot) {
  slot.selection.reset();
  ++slot.selection_counter;
}

}  // namespace

QImage image_from_buffer(const PixelBuffer& pixels, std::uint32_t width, std::uint32_t height) {
  if (!pixels || width == 0 || height == 0 ||
      pixels->size() < static_cast<std::size_t>(width) * height * 4) {
    return {};
  }
  // The image reads the shared buffer in place and keeps it alive while it exists.
  auto* keep = new PixelBuffer(pixels);
  return QImage(
      pixels->data(), static_cast<int>(width), static_cast<int>(height),
      static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888,
      [](void* info) { delete static_cast<PixelBuffer*>(info); }, keep);
}

SharedWords Viewer::Shared::load_page_words(int pane, const PreviewRequest& request) {
  PageWordsKey key{request.file_id, request.path, read_file_stamp(request.path), request.page};
  {
    std::lock_guard lock(stage.mutex);
    const auto& cached = stage.panes[pane].page_words;
    if (cached && cached->first == key) return cached->second;
  }
  PreviewRequest with_words = request;
  load_stored_words(pane, counters[pane].load(), with_words);
  const std::optional<StoredWords>& stored = with_words.stored_words;
  std::vector<OcrWordBox> words;
  std::string stored_text;
  if (auto read = pages->words(request.path, request.page); read) {
    words = std::move(*read);
    stored_text = indexed_page_text(request);
  } else {
    logger()->warn("failed to read page words: {}", read.error().message);
  }
  words = viewer::words_as_indexed(std::move(words), stored_text,
                                   stored ? std::span<const OcrWordBox>(stored->words)
                                          : std::span<const OcrWordBox>(),
                                   stored && stored->text_layer);
  auto shared = std::make_shared<const std::vector<OcrWordBox>>(std::move(words));
  std::lock_guard lock(stage.mutex);
  PaneSlot& slot = stage.panes[pane];
  // Kept for the page the pane shows, or the one on its way.
  const auto names_page = [&](const std::optional<PreviewRequest>& named) {
    return named && same_page(*named, request);
  };
  if (!shared->empty() && (names_page(slot.current_request) ||
                           (slot.shown_page && same_page(slot.shown_page->request, request)))) {
    slot.page_words = std::make_pair(key, shared);
  }
  return shared;
}

bool raise_overlapping_region(QList<QRectF>& boxes, const NormRect& found) {
  if (boxes.isEmpty()) {
    boxes.prepend(to_page_box(found));
    return true;
  }
  // The gap between the passage and a box, 0 where they overlap.
  const auto gap = [&](const QRectF& b) {
    const double dx = std::max({0.0, b.x() - found.x1, found.x0 - (b.x() + b.width())});
    const double dy = std::max({0.0, b.y() - found.y1, found.y0 - (b.y() + b.height())});
    return std::hypot(dx, dy);
  };
  qsizetype best = 0;
  for (qsizetype i = 1; i < boxes.size() && gap(boxes[best]) > 0; ++i) {
    if (gap(boxes[i]) < gap(boxes[best])) best = i;
  }
  if (best == 0) return false;
  boxes.move(best, 0);
  return true;
}

Viewer::Viewer(StageWindow& window, ViewerRuntime runtime, std::shared_ptr<PageSource> pages,
               std::shared_ptr<IndexLookups> index, PinBook& pins, LibraryBook& library)
    : window_(window),
      runtime_(std::move(runtime)),
      pins_(pins),
      library_(library),
      shared_(std::make_shared<Shared>()) {
  shared_->pages = std::move(pages);
  shared_->index = std::move(index);
  shared_->spawn = runtime_.spawn;
  shared_->post = runtime_.post;
}

Viewer::~Viewer() {
  // Results still on their way find the counters moved on and write nothing.
  for (auto& counter : shared_->counters) counter.fetch_add(1);
  *alive_ = false;
}

ViewerStage& Viewer::stage() { return shared_->stage; }

std::uint64_t Viewer::preview_number(int pane) const {
  return shared_->counters[pane_slot_index(pane)].load();
}

int Viewer::active_pane() const {
  return window_.compare_open() && window_.active_pane() == 1 ? 1 : 0;
}

void Viewer::write_fields(int pane, const std::function<void(PaneViewState&)>& change) {
  PaneViewState state = window_.read_pane(pane);
  change(state);
  window_.write_pane(pane, state);
}

std::optional<PreviewRequest> Viewer::pane_request(int pane) {
  std::lock_guard lock(shared_->stage.mutex);
  return shared_->stage.panes[pane_slot_index(pane)].current_request;
}

std::optional<PreviewRequest> Viewer::pane_header_request(int pane) {
  std::lock_guard lock(shared_->stage.mutex);
  const PaneSlot& slot = shared_->stage.panes[pane_slot_index(pane)];
  return slot.shown_page ? slot.shown_page->request : slot.current_request;
}

void Viewer::open_page_preview(int pane, PreviewRequest request) {
  pane = pane_slot_index(pane);
  if (request.page == 0) request.page = 1;
  const std::uint64_t number = shared_->counters[pane].fetch_add(1) + 1;
  PaneViewState before = window_.read_pane(pane);
  HighlightTerms terms;
  if (runtime_.highlight_terms) terms = runtime_.highlight_terms(request);
  // A search that names no word (only a file, say) has found no passage on the page: its
  // snippet is where the page begins, and pointing it out would mark what nobody searched for.
  if (terms.terms.empty()) request.find_text.reset();
  RenderResolution resolution;
  bool nothing_shown = true;
  bool outline_missing = false;
  bool refit = false;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    // A zoom is chosen for the pages of one PDF: another PDF opens at its own fit (10 % of a
    // poster would draw a letter page a few dozen pixels high).
    refit = !before.fit && slot.current_request &&
            !same_document(slot.current_request->file_id, slot.current_request->path,
                           request.file_id, request.path);
    if (refit) before.fit = true;
    resolution =
        compute_render_dpi(before.fit, before.scale, window_.device_scale(), slot.page_side_pts);
    // Until the new page is drawn the pane stays the shown page's: its header, its selection
    // and its words change with the frame. An empty pane names what it opens at once.
    nothing_shown = !slot.shown_page;
    if (slot.outline && !outline_is_for(*slot.outline, request.file_id, request.path)) {
      slot.outline.reset();
    }
    outline_missing = !slot.outline;
    slot.current_request = request;
    slot.render_pending_dpi = resolution.dpi;
  }
  write_fields(pane, [&](PaneViewState& state) {
    if (nothing_shown) write_request_header(state, request);
    if (refit) state.fit = true;
    if (outline_missing) {
      state.toc_available = false;
      state.toc_rows.clear();
      state.section_label.clear();
      state.toc_open = false;
      state.toc_filter.clear();
      state.toc_entry = -1;
      state.toc_row = -1;
    }
  });
  if (nothing_shown) sync_stage_to_view();
  start_preview(pane, number, std::move(request), std::move(terms), resolution);
}

void Viewer::write_request_header(PaneViewState& state, const PreviewRequest& request) {
  write_header(state, request, library_.is_favourite(request.path),
               pins_.find(request.file_id, request.path, request.page).has_value());
}

Result<RenderResult> Viewer::Shared::render_with_cache(int pane, std::uint64_t number,
                                                       const PreviewRequest& request,
                                                       const HighlightTerms& terms,
                                                       RenderResolution resolution,
                                                       const FileStamp& stamp) {
  RenderKey key{request.path, request.page,     resolution.dpi, saturate_side(resolution.max_side),
                terms.terms,  terms.match_case, terms.exact,    stamp};
  {
    std::lock_guard lock(stage.mutex);
    if (auto cached = stage.render_cache.find(key)) return std::move(*cached);
  }
  RenderCall call{request.path,        request.page, static_cast<float>(resolution.dpi),
                  resolution.max_side, terms.terms,  terms.match_case,
                  terms.exact,         pane};
  auto rendered = pages->render(call);
  // A worker that died under the call (killed, crashed) has been replaced by a fresh one: the
  // page gets one more try there before the user hears of it.
  if (!rendered && worker::is_worker_lost(rendered.error()) && current(pane, number)) {
    logger()->warn("render failed, trying again on a fresh worker: {}", rendered.error().message);
    rendered = pages->render(call);
  }
  if (!rendered) return std::unexpected(rendered.error());
  RenderResult fresh;
  fresh.boxes = std::move(rendered->native_boxes);
  fresh.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(rendered->rgba));
  fresh.width = rendered->width;
  fresh.height = rendered->height;
  fresh.page_width_pts = rendered->page_width_pts;
  fresh.page_height_pts = rendered->page_height_pts;
  fresh.page_count = rendered->page_count;
  std::lock_guard lock(stage.mutex);
  stage.render_cache.insert(std::move(key), fresh);
  return fresh;
}

void Viewer::Shared::load_stored_words(int pane, std::uint64_t number, PreviewRequest& request) {
  if (request.stored_words || !has_file_id(request.file_id) || !index || !current(pane, number)) {
    return;
  }
  if (auto stored = index->stored_words(request.file_id, request.page); !stored) {
    logger()->warn("failed to read OCR boxes: {}", stored.error().message);
  } else if (*stored) {
    request.stored_words = std::move(**stored);
  }
}

std::string Viewer::Shared::indexed_page_text(const PreviewRequest& request) {
  if (!has_file_id(request.file_id) || !index) return {};
  auto text = index->page_text(request.file_id, request.page);
  if (!text) {
    logger()->warn("failed to read the stored page text: {}", text.error().message);
    return {};
  }
  return *text ? std::move(**text) : std::string();
}

std::optional<std::vector<OutlineEntry>> Viewer::Shared::read_outline_once(
    int pane, const PreviewRequest& request) {
  {
    std::lock_guard lock(stage.mutex);
    PaneSlot& slot = stage.panes[pane];
    if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path)) {
      return std::nullopt;
    }
    if (slot.outline_pending &&
        same_document(slot.outline_pending->first, slot.outline_pending->second, request.file_id,
                      request.path)) {
      return std::nullopt;
    }
    slot.outline_pending = std::make_pair(request.file_id, request.path);
  }
  auto outline = pages->outline(request.path);
  if (outline) return std::move(*outline);
  logger()->warn("failed to read the outline: {}", outline.error().message);
  return std::vector<OutlineEntry>{};
}

void Viewer::start_preview(int pane, std::uint64_t number, PreviewRequest request,
                           HighlightTerms terms, RenderResolution resolution) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  const std::uint64_t clears = shared->find_clears[pane].load();
  shared->spawn([shared, alive, self, pane, number, clears, request = std::move(request),
                 terms = std::move(terms), resolution]() mutable {
    if (!shared->current(pane, number)) return;  // superseded before it started
    const FileStamp stamp = read_file_stamp(request.path);
    auto rendered = shared->render_with_cache(pane, number, request, terms, resolution, stamp);
    if (!rendered) {
      if (!shared->current(pane, number) || engine::is_superseded(rendered.error())) return;
      handle_failed_render(shared, alive, self, pane, number, request, resolution.dpi,
                           rendered.error());
      return;
    }
    shared->load_stored_words(pane, number, request);
    shared->post([shared, alive, self, pane, number, clears, request, terms, stamp,
                  frame = std::move(*rendered)]() mutable {
      if (alive.expired()) return;
      if (shared->find_clears[pane].load() != clears) {
        request.find_text.reset();
        request.focus_box.reset();
        terms.terms.clear();
        frame.boxes.clear();
      }
      self->apply_preview_frame(pane, number, request, terms, frame, stamp);
    });
    // The outline, once per document and pane.
    if (auto entries = shared->read_outline_once(pane, request)) {
      shared->post([shared, alive, self, pane, request, entries = std::move(*entries)] {
        if (alive.expired()) return;
        self->apply_document_outline(pane, request.file_id, request.path, entries);
      });
    }
  });
}

void Viewer::apply_preview_frame(int pane, std::uint64_t number, const PreviewRequest& request,
                                 const HighlightTerms& terms, const RenderResult& frame,
                                 const FileStamp& stamp) {
  if (!shared_->current(pane, number)) return;
  QImage image = image_from_buffer(frame.pixels, frame.width, frame.height);
  const std::vector<NormRect> boxes = viewer::page_highlight_boxes(
      frame.boxes, request.stored_words, terms.terms, terms.match_case, terms.exact, frame.width,
      frame.height, std::min(frame.page_width_pts, frame.page_height_pts));
  QList<QRectF> highlights = to_page_boxes(boxes);
  if (!request.focus_box && request.stored_words && request.find_text) {
    if (auto found =
            viewer::find_text_in_page_words(request.stored_words->words, *request.find_text)) {
      raise_overlapping_region(highlights, *found);
    }
  }
  bool page_new = true;
  std::optional<std::size_t> entry;
  std::string label;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    slot.total_pages = std::max<std::uint32_t>(1, frame.page_count);
    // A file rewritten under the pane shows a new page even where the number stays.
    page_new = !slot.shown_page || !same_page(slot.shown_page->request, request) ||
               slot.shown_page->stamp != stamp;
    if (page_new) {
      // What was selected, and the words it was read from, belong to the page that goes.
      drop_selection(slot);
      const PageWordsKey key{request.file_id, request.path, stamp, request.page};
      if (slot.page_words && !(slot.page_words->first == key)) slot.page_words.reset();
    }
    slot.shown_page = ShownPage{request, stamp};
    slot.redraw_stamp.reset();
    if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path) &&
        !slot.outline->entries.empty()) {
      entry = viewer::find_outline_entry_for_page(slot.outline->entries, request.page);
      if (entry) label = viewer::build_outline_entry_label(slot.outline->entries, *entry);
    }
    slot.bitmap_side = std::max(frame.width, frame.height);
    slot.page_width_pts = frame.page_width_pts;
    slot.page_height_pts = frame.page_height_pts;
    slot.page_side_pts = std::max(frame.page_width_pts, frame.page_height_pts);
    slot.render_pending_dpi.reset();
  }
  // Name, page counter, picture and selection change together.
  write_fields(pane, [&](PaneViewState& state) {
    write_request_header(state, request);
    if (page_new) clear_selection_fields(state);
    state.page_image = image;
    state.has_image = true;
    state.total_pages = static_cast<int>(std::max<std::uint32_t>(1, frame.page_count));
    state.page_width = frame.page_width_pts * 96.0 / 72.0;
    state.page_height = frame.page_height_pts * 96.0 / 72.0;
    state.highlight_boxes = highlights;
    if (request.focus_box) {
      state.focus_box = to_page_box(*request.focus_box);
      state.has_focus_box = true;
    } else {
      state.has_focus_box = false;
    }
    if (page_new) ++state.focus_serial;
    state.section_label = QString::fromStdString(label);
    state.toc_entry = entry ? static_cast<int>(*entry) : -1;
    state.toc_row = find_toc_row(state.toc_rows, state.toc_entry);
  });
  if (page_new) {
    sync_stage_to_view();
    find_in_preview(pane, number, request);
  }
  mem::log_memory_use("preview frame");
}

void Viewer::clear_failed_preview(int pane, const PreviewRequest& request,
                                  const std::string& message) {
  window_.show_toast("Preview failed: " + message);
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    slot.bitmap_side = 0;
    // No page is drawn any more: the pane names the one it failed to draw, and nothing of the
    // page shown before is left to select.
    drop_selection(slot);
    slot.shown_page.reset();
    slot.redraw_stamp.reset();
  }
  write_fields(pane, [&](PaneViewState& state) {
    state.has_image = false;
    state.highlight_boxes.clear();
    state.has_focus_box = false;
    write_request_header(state, request);
    clear_selection_fields(state);
  });
  sync_stage_to_view();
}

void Viewer::find_in_preview(int pane, std::uint64_t number, const PreviewRequest& request) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  const std::uint64_t clears = shared->find_clears[pane].load();
  shared->spawn([shared, alive, self, pane, number, clears, request] {
    // Paged on already: these words would not be kept, so the worker is not asked for them.
    if (!shared->current(pane, number)) return;
    // The words come first in any case: selecting and the hit test work from them.
    SharedWords words = shared->load_page_words(pane, request);
    if (request.focus_box || !request.find_text) return;
    auto found = viewer::find_text_in_page_words(*words, *request.find_text);
    if (!found) return;
    shared->post([shared, alive, self, pane, clears, request, box = *found] {
      if (alive.expired() || shared->find_clears[pane].load() != clears) return;
      {
        std::lock_guard lock(shared->stage.mutex);
        const auto& shown = shared->stage.panes[pane].shown_page;
        if (!shown || !same_page(shown->request, request)) return;
      }
      self->write_fields(pane, [&](PaneViewState& state) {
        if (raise_overlapping_region(state.highlight_boxes, box)) ++state.focus_serial;
      });
    });
  });
}

void Viewer::apply_document_outline(int pane, std::int64_t file_id,
                                    const std::filesystem::path& path,
                                    const std::vector<OutlineEntry>& entries) {
  std::optional<std::size_t> entry;
  std::string label;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    if (slot.outline_pending &&
        same_document(slot.outline_pending->first, slot.outline_pending->second, file_id, path)) {
      slot.outline_pending.reset();
    }
    if (!slot.current_request ||
        !same_document(slot.current_request->file_id, slot.current_request->path, file_id, path)) {
      return;
    }
    slot.outline = PaneOutline{file_id, path, entries};
    entry = viewer::find_outline_entry_for_page(entries, slot.current_request->page);
    if (entry) label = viewer::build_outline_entry_label(entries, *entry);
  }
  const auto rows = filter_entries_by_text(entries, "");
  write_fields(pane, [&](PaneViewState& state) {
    state.toc_available = !rows.empty();
    state.toc_rows = QList<TocRowData>(rows.begin(), rows.end());
    state.toc_filter.clear();
    state.section_label = QString::fromStdString(label);
    state.toc_entry = entry ? static_cast<int>(*entry) : -1;
    state.toc_row = find_toc_row(state.toc_rows, state.toc_entry);
  });
}

void Viewer::turn_page(int pane, std::int64_t page, bool relative, bool reopen) {
  pane = pane_slot_index(pane);
  std::optional<PreviewRequest> current;
  std::uint32_t count = 1;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const PaneSlot& slot = shared_->stage.panes[pane];
    current = slot.current_request;
    count = std::max<std::uint32_t>(1, slot.total_pages);
  }
  if (!current) return;
  if (relative) page += current->page;
  const std::int64_t wanted = std::clamp<std::int64_t>(page, 1, count);
  if (!reopen && wanted == current->page) return;
  open_page_preview(pane, request_for_page(*current, static_cast<std::uint32_t>(wanted)));
}

void Viewer::step_pane_page(int pane, int delta) { turn_page(pane, delta, true, false); }

// The current page opens again too (a refresh).
void Viewer::show_pane_page(int pane, int page) { turn_page(pane, page, false, true); }

void Viewer::zoom_pane(int pane) {
  pane = pane_slot_index(pane);
  const PaneViewState state = window_.read_pane(pane);
  std::optional<PreviewRequest> current;
  bool needed = false;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.current_request) return;
    current = slot.current_request;
    const RenderResolution resolution =
        compute_render_dpi(state.fit, state.scale, window_.device_scale(), slot.page_side_pts);
    needed = !render_serves(slot.render_pending_dpi, slot.bitmap_side, slot.page_side_pts,
                            resolution.dpi);
  }
  if (needed) open_page_preview(pane, std::move(*current));
}

void Viewer::swap_panes() {
  std::array<std::optional<PreviewRequest>, kPaneCount> requests;
  {
    std::lock_guard lock(shared_->stage.mutex);
    auto& panes = shared_->stage.panes;
    std::swap(panes[0], panes[1]);
    for (PaneSlot& slot : panes) {
      slot.render_pending_dpi.reset();
      slot.page_words.reset();
    }
    // Selection tickets only grow, so a late reading for the old side cannot land.
    const std::uint64_t tickets = std::max(panes[0].selection_counter, panes[1].selection_counter);
    panes[0].selection_counter = panes[1].selection_counter = tickets;
    requests = {panes[0].current_request, panes[1].current_request};
  }
  const PaneViewState first = window_.read_pane(0);
  const PaneViewState second = window_.read_pane(1);
  window_.write_pane(0, second);
  window_.write_pane(1, first);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    clear_pane_selection(pane);
    if (!requests[pane]) {
      shared_->counters[pane].fetch_add(1);
      continue;
    }
    open_page_preview(pane, *requests[pane]);
    auto shared = shared_;
    shared_->spawn(
        [shared, pane, request = *requests[pane]] { shared->load_page_words(pane, request); });
  }
  sync_stage_to_view();
}

void Viewer::close_pane(int pane) {
  pane = pane_slot_index(pane);
  shared_->counters[pane].fetch_add(1);
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    const std::uint64_t tickets = slot.selection_counter + 1;
    slot = PaneSlot{};
    slot.selection_counter = tickets;
  }
  window_.write_pane(pane, PaneViewState::cleared());
  sync_stage_to_view();
}

void Viewer::set_compare_view(bool on) {
  if (!on) {
    window_.set_compare_open(false);
    window_.set_active_pane(0);
    shared_->counters[1].fetch_add(1);
    {
      std::lock_guard lock(shared_->stage.mutex);
      PaneSlot& slot = shared_->stage.panes[1];
      const std::uint64_t tickets = slot.selection_counter + 1;
      slot = PaneSlot{};
      slot.selection_counter = tickets;
    }
    window_.write_pane(1, PaneViewState::cleared());
    sync_stage_to_view();
    return;
  }
  std::optional<PreviewRequest> first;
  {
    std::lock_guard lock(shared_->stage.mutex);
    first = shared_->stage.panes[0].current_request;
  }
  std::optional<PreviewRequest> chosen;
  const std::vector<PinEntry> pins = pins_.snapshot();
  if (!pins.empty()) {
    const PinEntry* pick = &pins.front();
    if (first) {
      for (const PinEntry& pin : pins) {
        if (!pin_names_page(pin, first->file_id, first->path, first->page)) {
          pick = &pin;
          break;
        }
      }
    }
    chosen = request_for_pin(*pick);
  } else if (first) {
    chosen = first;
  } else {
    return;
  }
  window_.set_compare_open(true);
  window_.set_active_pane(1);
  open_page_preview(1, std::move(*chosen));
}

void Viewer::filter_pane_contents(int pane, std::string_view text) {
  pane = pane_slot_index(pane);
  std::vector<TocRowData> rows;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.outline) return;
    rows = filter_entries_by_text(slot.outline->entries, text);
  }
  write_fields(pane, [&](PaneViewState& state) {
    state.toc_rows = QList<TocRowData>(rows.begin(), rows.end());
    state.toc_row = find_toc_row(state.toc_rows, state.toc_entry);
  });
}

void Viewer::clear_find_state() {
  {
    // What the hit pointed out goes too, or the next render of the same page (a zoom) would
    // bring its marks back.
    std::lock_guard lock(shared_->stage.mutex);
    for (PaneSlot& slot : shared_->stage.panes) {
      if (!slot.current_request) continue;
      slot.current_request->find_text.reset();
      slot.current_request->focus_box.reset();
    }
  }
  for (auto& clears : shared_->find_clears) clears.fetch_add(1);
  for (int pane = 0; pane < kPaneCount; ++pane) {
    write_fields(pane, [](PaneViewState& state) {
      state.highlight_boxes.clear();
      state.has_focus_box = false;
    });
  }
}

void Viewer::reset_viewer() {
  if (window_.compare_open()) set_compare_view(false);
  close_pane(1);
  close_pane(0);
}

}  // namespace vorn::app
