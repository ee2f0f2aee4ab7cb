// The selection and its copy routes: reading the words of a dragged area or run of text, the
// copy as text, quote, table or image, and floating the area as a clip.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controller/viewer/viewer_shared.h"
#include "core/query/file_details.h"
#include "core/viewer/outline.h"
#include "core/viewer/text_selection.h"

namespace vorn::app {

namespace {

// The pane's words when they belong to the page it shows (not one still on its way).
const std::vector<OcrWordBox>* words_of_shown_page(const PaneSlot& slot) {
  if (!slot.shown_page || !slot.page_words) return nullptr;
  const PageWordsKey& key = slot.page_words->first;
  const PreviewRequest& request = slot.shown_page->request;
  if (key.page != request.page ||
      !same_document(key.file_id, key.path, request.file_id, request.path)) {
    return nullptr;
  }
  return slot.page_words->second.get();
}

// The text a selection copies or searches for: a text drag's words in their reading order,
// column after column; an area's words line by line.
std::string selected_text(const AreaSelection& selection) {
  if (!selection.words) return {};
  if (selection.in_reading_order) return viewer::selection_text(*selection.words, selection.items);
  return viewer::words_to_text(*selection.words, selection.items);
}

QImage image_from_picture(viewer::Picture picture) {
  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(picture.rgba));
  return image_from_buffer(buffer, picture.width, picture.height);
}

}  // namespace

Result<viewer::Picture> Viewer::Shared::render_page_area(const PreviewRequest& request,
                                                         const NormRect& area, float dpi) {
  RenderCall call{request.path, request.page, dpi, kMaxRenderSide, {}, false, false, -1};
  auto rendered = pages->render(call);
  if (!rendered) return std::unexpected(rendered.error());
  return viewer::crop_area(rendered->width, rendered->height, rendered->rgba, area);
}

void Viewer::clear_pane_selection(int pane) {
  pane = pane_slot_index(pane);
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    slot.selection.reset();
    ++slot.selection_counter;
  }
  write_fields(pane, [](PaneViewState& state) {
    state.has_selection = false;
    state.table_selection = false;
    state.selected_words = 0;
    state.selection_boxes.clear();
  });
}

void Viewer::select_area(int pane, float x0, float y0, float x1, float y1) {
  pane = pane_slot_index(pane);
  std::vector<NormRect> boxes;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const auto* words = words_of_shown_page(shared_->stage.panes[pane]);
    if (!words) return;
    boxes = viewer::select_text_between(*words, x0, y0, x1, y1).boxes;
  }
  write_fields(pane, [&](PaneViewState& state) { state.selection_boxes = to_page_boxes(boxes); });
}

bool Viewer::point_on_text(int pane, float x, float y) {
  pane = pane_slot_index(pane);
  std::lock_guard lock(shared_->stage.mutex);
  const auto* words = words_of_shown_page(shared_->stage.panes[pane]);
  return words && point_on_words(*words, x, y);
}

void Viewer::read_page_text(int pane, float x0, float y0, float x1, float y1, bool area) {
  pane = pane_slot_index(pane);
  PreviewRequest request;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.shown_page) return;
    request = slot.shown_page->request;
    ticket = ++slot.selection_counter;
    AreaSelection selection;
    selection.ticket = ticket;
    auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    selection.area = {unit(std::min(x0, x1)), unit(std::min(y0, y1)), unit(std::max(x0, x1)),
                      unit(std::max(y0, y1))};
    slot.selection = std::move(selection);
  }
  write_fields(pane, [&](PaneViewState& state) {
    state.selection_label = QStringLiteral("Reading text…");
    state.selected_words = 0;
    state.table_selection = false;
    if (area) state.selection_boxes.clear();
  });
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  shared_->spawn([shared, alive, self, pane, request, ticket, x0, y0, x1, y1, area] {
    SharedWords words = shared->load_page_words(pane, request);
    shared->post([shared, alive, self, pane, request, ticket, words, x0, y0, x1, y1, area] {
      if (alive.expired()) return;
      self->apply_area_text(pane, request, ticket, words, {x0, y0, x1, y1}, area);
    });
  });
}

void Viewer::apply_area_text(int pane, const PreviewRequest& request, std::uint64_t ticket,
                             const SharedWords& words, const NormRect& drag, bool as_table) {
  std::vector<std::size_t> items;
  std::optional<viewer::Table> table;
  std::vector<NormRect> boxes;
  bool is_area = true;
  bool table_started = false;
  {
    std::lock_guard lock(shared_->stage.mutex);
    table_started = !shared_->stage.copied_table.empty();
    PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.shown_page || !same_page(slot.shown_page->request, request) || !slot.selection ||
        slot.selection->ticket != ticket) {
      return;
    }
    AreaSelection& selection = *slot.selection;
    if (as_table) {
      items = viewer::find_words_in_area(*words, selection.area);
      table = viewer::table_from_words(*words, items);
    } else {
      viewer::TextSelection chosen =
          viewer::select_text_between(*words, drag.x0, drag.y0, drag.x1, drag.y1);
      items = std::move(chosen.words);
      if (!items.empty()) {
        boxes = std::move(chosen.boxes);
        selection.in_reading_order = true;
        if (!boxes.empty()) {
          NormRect all = boxes.front();
          for (const NormRect& box : boxes) {
            all.x0 = std::min(all.x0, box.x0);
            all.y0 = std::min(all.y0, box.y0);
            all.x1 = std::max(all.x1, box.x1);
            all.y1 = std::max(all.y1, box.y1);
          }
          selection.area = all;
        }
        is_area = false;
      }
    }
    selection.items = items;
    selection.table = table;
    selection.words = words;
    selection.read = true;
  }
  const std::string label = viewer::selection_label(items.size(), table);
  write_fields(pane, [&](PaneViewState& state) {
    state.is_area_selection = is_area;
    state.selected_words = static_cast<int>(items.size());
    state.table_selection = table.has_value();
    state.table_started = table_started;
    state.selection_label = QString::fromStdString(label);
    state.selection_boxes = to_page_boxes(boxes);
  });
}

std::string Viewer::selection_search_text(int pane) {
  pane = pane_slot_index(pane);
  std::string text;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const auto& selection = shared_->stage.panes[pane].selection;
    if (!selection || !selection->words) return {};
    text = selected_text(*selection);
  }
  return trim_search_text(text);
}

void Viewer::copy_selection(int pane, std::string_view mode) {
  pane = pane_slot_index(pane);
  enum class Route { Nothing, Text, Quote, Table, TableAppend, Image };
  Route route = Route::Nothing;
  std::string text;
  std::string html;
  std::size_t table_rows = 0;
  PreviewRequest request;
  NormRect area;
  float page_w = 0, page_h = 0;
  std::string section;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.selection) {
      window_.show_toast("Nothing to copy here");
      return;
    }
    const AreaSelection& selection = *slot.selection;
    const bool has_words = selection.words && !selection.items.empty();
    if (has_words) text = selected_text(selection);
    if (mode == "image") {
      if (!slot.shown_page) return;
      route = Route::Image;
      request = slot.shown_page->request;
      area = selection.area;
      page_w = slot.page_width_pts;
      page_h = slot.page_height_pts;
    } else if (mode == "table" && selection.table) {
      route = Route::Table;
      shared_->stage.copied_table = *selection.table;
    } else if (mode == "table_append" && selection.table) {
      route = Route::TableAppend;
      viewer::Table& copied = shared_->stage.copied_table;
      const viewer::Table& rows = *selection.table;
      std::size_t skip = 0;
      if (!copied.empty() && rows.size() > 1 && rows.front() == copied.front()) skip = 1;
      copied.insert(copied.end(), rows.begin() + static_cast<std::ptrdiff_t>(skip), rows.end());
    } else if (mode == "quote" && has_words && slot.shown_page) {
      route = Route::Quote;
      request = slot.shown_page->request;
      if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path) &&
          !slot.outline->entries.empty()) {
        // The section the quoted text lies in, which need not be the last one begun on the page.
        if (auto entry = viewer::section_entry_of_words(slot.outline->entries, request.page,
                                                        *selection.words, selection.items)) {
          section = viewer::build_outline_entry_label(slot.outline->entries, *entry);
        }
      }
    } else if (has_words) {
      route = Route::Text;
    }
    if (route == Route::Table || route == Route::TableAppend) {
      html = viewer::render_table_html(shared_->stage.copied_table);
      text = viewer::table_to_tsv(shared_->stage.copied_table);
      table_rows = shared_->stage.copied_table.size();
    }
  }
  const bool table_mode = mode == "table" || mode == "table_append";
  auto finish = [this, table_mode](std::optional<std::string> failure, const std::string& success) {
    if (failure) {
      window_.show_toast("Clipboard unavailable: " + *failure);
      return;
    }
    if (table_mode) {
      for (int p = 0; p < kPaneCount; ++p) {
        write_fields(p, [](PaneViewState& state) { state.table_started = true; });
      }
    }
    window_.show_toast(success);
  };
  switch (route) {
    case Route::Nothing:
      window_.show_toast("Nothing to copy here");
      return;
    case Route::Text:
      finish(window_.copy_text(text), "Copied text");
      return;
    case Route::Table:
      finish(window_.copy_html(html, text),
             "Copied table \u2014 paste into a spreadsheet or document");
      return;
    case Route::TableAppend:
      finish(window_.copy_html(html, text),
             "Appended to copied table (" + std::to_string(table_rows) + " rows total)");
      return;
    case Route::Quote: {
      // The citation reads the index: off the GUI thread, then back to copy.
      std::weak_ptr<bool> alive = alive_;
      auto shared = shared_;
      Viewer* self = this;
      shared_->spawn([shared, alive, self, request, section, text] {
        std::string citation =
            shared->index
                ? shared->index->citation(request.file_id, request.path, request.page, section)
                : std::filesystem::path(request.file_name).stem().string() + ", p. " +
                      std::to_string(request.page);
        std::string quote = query::format_quote_with_citation(text, citation);
        shared->post([alive, self, quote = std::move(quote)] {
          if (alive.expired()) return;
          if (auto failure = self->window_.copy_text(quote)) {
            self->window_.show_toast("Clipboard unavailable: " + *failure);
          } else {
            self->window_.show_toast("Copied quote with citation");
          }
        });
      });
      return;
    }
    case Route::Image:
      render_area_then(
          request, area, viewer::image_copy_dpi(area, page_w, page_h),
          "Could not copy the image: ", [this](viewer::Picture picture) {
            if (auto failure = window_.copy_image(image_from_picture(std::move(picture)))) {
              window_.show_toast("Could not copy the image: " + *failure);
            } else {
              window_.show_toast("Copied image");
            }
          });
      return;
  }
}

void Viewer::float_selection(int pane, float x, float y, float width, float height) {
  pane = pane_slot_index(pane);
  PreviewRequest request;
  NormRect area;
  float page_w = 0;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const PaneSlot& slot = shared_->stage.panes[pane];
    if (!slot.shown_page || !slot.selection) {
      window_.show_toast("Nothing to float here");
      return;
    }
    request = slot.shown_page->request;
    area = slot.selection->area;
    page_w = slot.page_width_pts;
  }
  render_area_then(
      request, area, viewer::float_dpi(area, page_w, width, window_.device_scale()),
      "Could not float the area: ", [this, request, x, y, width, height](viewer::Picture picture) {
        if (!on_floated) return;
        on_floated(
            FloatedArea{request, image_from_picture(std::move(picture)), x, y, width, height});
      });
}

void Viewer::render_area_then(const PreviewRequest& request, const NormRect& area, float dpi,
                              std::string failure, std::function<void(viewer::Picture)> done) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  shared_->spawn([shared, alive, self, request, area, dpi, failure = std::move(failure),
                  done = std::move(done)] {
    auto picture = shared->render_page_area(request, area, dpi);
    shared->post([alive, self, failure, done, picture = std::move(picture)]() mutable {
      if (alive.expired()) return;
      if (!picture) {
        self->window_.show_toast(failure + picture.error().message);
        return;
      }
      done(std::move(*picture));
    });
  });
}

}  // namespace vorn::app
