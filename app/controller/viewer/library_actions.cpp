// The library's actions: the pin strip and the panes' pinned and favourite flags, pins,
// history and favourites, opening a PDF outside or in its folder, and dropped files.
#include <algorithm>
#include <utility>

#include "app/controller/viewer/library.h"
#include "app/controller/viewer/viewer_shared.h"
#include "core/config/lists.h"
#include "core/text/text_functions.h"
#include "core/viewer/outline.h"

namespace vorn::app {

PreviewRequest request_for_pin(const PinEntry& pin) {
  PreviewRequest request = request_for_file(pin.path, pin.file_name, pin.file_id, pin.page);
  request.title = pin_title(pin);
  return request;
}

void Viewer::sync_stage_to_view() {
  const int mirrored = window_.compare_open() ? 2 : 1;
  std::array<std::optional<PreviewRequest>, kPaneCount> shown;
  {
    std::lock_guard lock(shared_->stage.mutex);
    for (int pane = 0; pane < mirrored; ++pane) {
      shown[pane] = shared_->stage.panes[pane].current_request;
    }
  }
  std::vector<PinnedRowData> rows;
  std::array<bool, kPaneCount> pinned{false, false};
  for (const PinEntry& pin : pins_.snapshot()) {
    PinnedRowData row;
    row.file_name = QString::fromStdString(pin.file_name);
    row.label = QString::fromStdString(text::blank_control_chars(pin.label));
    row.page = static_cast<int>(pin.page);
    for (int pane = 0; pane < mirrored; ++pane) {
      if (!shown[pane] ||
          !pin_names_page(pin, shown[pane]->file_id, shown[pane]->path, shown[pane]->page)) {
        continue;
      }
      if (row.shown_in < 0) row.shown_in = pane;
      pinned[pane] = true;
    }
    rows.push_back(std::move(row));
  }
  window_.set_pin_rows(rows);
  for (int pane = 0; pane < mirrored; ++pane) {
    write_fields(pane, [&](PaneViewState& state) { state.pinned = pinned[pane]; });
  }
}

void Viewer::mark_favourite(const std::filesystem::path& path, bool favourite) {
  for (int pane = 0; pane < kPaneCount; ++pane) {
    std::optional<PreviewRequest> request;
    {
      std::lock_guard lock(shared_->stage.mutex);
      request = shared_->stage.panes[pane].current_request;
    }
    if (!request || !config::check_same_path(request->path, path)) continue;
    write_fields(pane, [&](PaneViewState& state) { state.favourite = favourite; });
  }
}

// ---- Pins -----------------------------------------------------------------------------------

void Viewer::pin_page(const PreviewRequest& target) {
  if (auto index = pins_.find(target.file_id, target.path, target.page)) {
    unpin(static_cast<int>(*index));
    return;
  }
  if (pins_.size() >= kMaxPins) {
    window_.show_toast(std::string(kPinLimitMessage));
    return;
  }
  std::string label;
  {
    std::lock_guard lock(shared_->stage.mutex);
    for (const PaneSlot& slot : shared_->stage.panes) {
      if (!slot.outline || !outline_is_for(*slot.outline, target.file_id, target.path)) continue;
      if (!viewer::find_outline_entry_for_page(slot.outline->entries, target.page)) continue;
      label = make_pin_label(&slot.outline->entries, target.page, target.file_name);
      break;
    }
  }
  if (label.empty()) label = make_pin_label(nullptr, target.page, target.file_name);
  if (!pins_.append({target.path, target.file_name, label, target.file_id, target.page})) {
    window_.show_toast(std::string(kPinLimitMessage));
    return;
  }
  pins_.save_in_background();
  sync_stage_to_view();
  window_.show_toast("Pinned " + label);
}

void Viewer::unpin(int index) {
  if (!pins_.remove(index)) return;
  pins_.save_in_background();
  if (pins_.size() == 0 && window_.compare_open()) {
    set_compare_view(false);
  } else {
    sync_stage_to_view();
  }
}

void Viewer::open_pin(int index, int side) {
  const auto pin = pins_.at(index);
  if (!pin) return;
  const int pane = side == 1 ? 1 : 0;
  if (pane == 1 && !window_.compare_open()) window_.set_compare_open(true);
  window_.set_active_pane(pane);
  open_page_preview(pane, request_for_pin(*pin));
  note_recent(pin->path);
  sync_stage_to_view();
}

void Viewer::recheck_pins() {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  PinBook* pins = &pins_;
  shared_->spawn([shared, alive, self, pins] {
    if (alive.expired()) return;
    pins->recheck([shared](const std::filesystem::path& path)
                      -> Result<std::optional<std::pair<std::int64_t, std::string>>> {
      if (!shared->index) return make_error("no index open");
      return shared->index->find_file(path);
    });
    shared->post([alive, self] {
      if (!alive.expired()) self->sync_stage_to_view();
    });
  });
}

bool Viewer::has_stale_pins() const {
  for (const PinEntry& pin : pins_.snapshot()) {
    if (pin.stale) return true;
  }
  return false;
}

// ---- History, favourites, opening outside --------------------------------------------------

void Viewer::refresh_library_view() {
  const auto home = find_home_folder();
  window_.set_library_rows(library_.history_rows(home), library_.favourite_rows(home));
}

std::filesystem::path Viewer::listed_path(const QString& text) const {
  return library_.listed_path(text.toStdString());
}

void Viewer::note_recent(const std::filesystem::path& path) {
  if (library_.note_recent(path)) refresh_library_view();
}

void Viewer::toggle_favourite(const std::filesystem::path& path) {
  const bool now = library_.toggle_favourite(path);
  refresh_library_view();
  mark_favourite(path, now);
}

void Viewer::remove_recent(const std::filesystem::path& path) {
  if (library_.remove_recent(path)) refresh_library_view();
}

void Viewer::clear_history() {
  if (!library_.clear_history()) return;
  refresh_library_view();
  window_.show_toast("History cleared");
}

void Viewer::open_library_entry(const std::filesystem::path& path, bool on_right) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  shared_->spawn([shared, alive, self, path, on_right] {
    Result<std::optional<std::pair<std::int64_t, std::string>>> found =
        shared->index ? shared->index->find_file(path) : make_error("no index");
    shared->post([alive, self, path, on_right, found = std::move(found)] {
      if (alive.expired()) return;
      if (!found || !*found) {
        self->window_.show_toast("That PDF is no longer in the index");
        return;
      }
      PreviewRequest request = request_for_file(path, (*found)->second, (*found)->first);
      int pane = self->active_pane();
      if (on_right) {
        self->window_.set_compare_open(true);
        self->window_.set_active_pane(1);
        pane = 1;
      }
      self->open_page_preview(pane, std::move(request));
      self->note_recent(path);
    });
  });
}

void Viewer::show_duplicates_of_file(const std::filesystem::path& path, int page, bool reveal) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  shared_->spawn([shared, alive, self, path, page, reveal] {
    std::vector<std::string> copies;
    if (shared->index) {
      // A failed lookup counts as no copies: the file given is opened directly.
      if (auto found = shared->index->duplicates(path)) copies = std::move(*found);
    }
    shared->post([alive, self, path, page, reveal, copies = std::move(copies)] {
      if (alive.expired()) return;
      if (copies.size() <= 1) {
        self->open_pdf_externally(path, page, reveal);
        return;
      }
      std::vector<std::filesystem::path> paths(copies.begin(), copies.end());
      auto rows = build_library_rows(paths, {}, find_home_folder());
      self->window_.show_copy_choices(rows, std::max(page, 1), reveal);
    });
  });
}

void Viewer::open_pdf_externally(const std::filesystem::path& path, int page, bool reveal) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  const ViewerRuntime runtime = runtime_;
  if (reveal) {
    shared_->spawn([shared, alive, self, runtime, path] {
      std::optional<std::string> failure =
          runtime.reveal_in_folder ? runtime.reveal_in_folder(path) : "not available";
      if (!failure) return;
      shared->post([alive, self, failure = *failure] {
        if (!alive.expired()) self->window_.show_toast("Could not reveal file: " + failure);
      });
    });
    return;
  }
  page = std::max(page, 1);
  shared_->spawn([shared, alive, self, runtime, path, page] {
    std::optional<std::string> failure =
        runtime.open_external ? runtime.open_external(path, page) : "not available";
    shared->post([alive, self, path, failure] {
      if (alive.expired()) return;
      if (failure) {
        self->window_.show_toast("Could not open PDF: " + *failure);
      } else {
        self->note_recent(path);
      }
    });
  });
}

void Viewer::open_dropped_file(const std::filesystem::path& path) {
  std::weak_ptr<bool> alive = alive_;
  auto shared = shared_;
  Viewer* self = this;
  shared_->spawn([shared, alive, self, path] {
    // A failed lookup opens the file as one the index does not know.
    std::optional<std::pair<std::int64_t, std::string>> indexed;
    if (shared->index) {
      if (auto found = shared->index->find_file(path)) indexed = std::move(*found);
    }
    shared->post([alive, self, path, indexed] {
      if (!alive.expired()) self->open_dropped_pdf(path, indexed);
    });
  });
}

void Viewer::open_dropped_pdf(const std::filesystem::path& path,
                              std::optional<std::pair<std::int64_t, std::string>> indexed) {
  const std::string own_name = path.filename().string();
  // Unindexed files carry no id; pins and "same page" checks then go by path.
  open_page_preview(active_pane(), request_for_file(path, indexed ? indexed->second : own_name,
                                                    indexed ? indexed->first : -1));
  note_recent(path);
  if (!indexed) {
    window_.show_toast("Opened " + own_name +
                       " — drop its folder here to add it to your search index");
  }
}

}  // namespace vorn::app
