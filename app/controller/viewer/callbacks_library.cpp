// Pins, the compare view, history and favourites, and opening PDFs outside the program.
#include <optional>

#include "app/controller/context.h"
#include "app/controller/viewer/viewer.h"
#include "core/db/paths.h"

namespace vorn::app {

namespace {

std::filesystem::path to_path(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

// The path and file name of a file of the shown results, else of a pane showing it.
std::optional<PreviewRequest> find_result_file(Controller& c, Viewer& v, qint64 file_id) {
  for (const ResultRowData& row : c.state().result_rows()->rows()) {
    if (row.file_id != file_id || row.pages.isEmpty()) continue;
    const std::filesystem::path path = to_path(row.pages.front().path);
    // The row's name is made safe to show; the request carries the file's own.
    return request_for_file(path, db::path_file_name_text(path), file_id);
  }
  for (int pane = 0; pane < 2; ++pane) {
    auto request = v.pane_request(pane);
    if (request && request->file_id == file_id) return request;
  }
  return std::nullopt;
}

}  // namespace

void install_library_callbacks(Controller& c) {
  Viewer& v = controller_viewer(c);
  WindowBridge& bridge = c.bridge();

  bridge.on_pin_pane_page([&v](PaneIndex pane) {
    if (auto request = v.pane_header_request(pane_slot(pane))) v.pin_page(*request);
  });
  bridge.on_pin_result_page([&c, &v](qint64 file_id, int page) {
    auto target = find_result_file(c, v, file_id);
    if (!target) return;
    *target = request_for_page(*target, static_cast<std::uint32_t>(std::max(page, 1)));
    v.pin_page(*target);
  });
  bridge.on_open_pin([&v](int index, PaneIndex pane) { v.open_pin(index, pane_slot(pane)); });
  bridge.on_unpin([&v](int index) { v.unpin(index); });
  bridge.on_show_compare_pane([&v](bool on) { v.set_compare_view(on); });

  bridge.on_open_library_entry(
      [&v](const QString& path) { v.open_library_entry(v.listed_path(path), false); });
  bridge.on_open_library_entry_right(
      [&v](const QString& path) { v.open_library_entry(v.listed_path(path), true); });
  bridge.on_toggle_favourite(
      [&v](const QString& path) { v.toggle_favourite(v.listed_path(path)); });
  bridge.on_toggle_pane_favourite([&v](PaneIndex pane) {
    if (auto request = v.pane_header_request(pane_slot(pane))) v.toggle_favourite(request->path);
  });
  bridge.on_remove_library_path(
      [&v](const QString& path) { v.remove_recent(v.listed_path(path)); });
  bridge.on_clear_history([&v] { v.clear_history(); });

  bridge.on_open_file_externally(
      [&v](const QString& path) { v.show_duplicates_of_file(v.listed_path(path), 1, false); });
  bridge.on_open_page_externally([&v](const QString& path, int page) {
    v.show_duplicates_of_file(v.listed_path(path), std::max(page, 1), false);
  });
  bridge.on_show_file_in_folder(
      [&v](const QString& path) { v.show_duplicates_of_file(v.listed_path(path), 1, true); });
  bridge.on_open_pane_file_externally([&v](PaneIndex pane) {
    if (auto request = v.pane_header_request(pane_slot(pane))) {
      v.show_duplicates_of_file(request->path, static_cast<int>(request->page), false);
    }
  });
  bridge.on_show_pane_file_in_folder([&v](PaneIndex pane) {
    if (auto request = v.pane_header_request(pane_slot(pane))) {
      v.show_duplicates_of_file(request->path, static_cast<int>(request->page), true);
    }
  });
  bridge.on_open_chosen_copy([&v](const QString& path, int page, bool reveal) {
    v.open_pdf_externally(to_path(path), std::max(page, 1), reveal);
  });
}

}  // namespace vorn::app
