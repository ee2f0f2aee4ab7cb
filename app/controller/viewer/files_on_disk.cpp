// Following the shown file on disk: a pane whose PDF went or no longer opens empties, one whose
// PDF was rewritten is drawn anew (at its last page when the page it showed is gone), and a page
// that failed to draw is told of for what it says about the file.
#include <algorithm>
#include <utility>

#include "app/controller/viewer/viewer_shared.h"
#include "core/db/paths.h"
#include "core/engine/page_service.h"
#include "core/log/log.h"
#include "core/platform/files.h"
#include "core/worker_pool/pool.h"

namespace vorn::app {

namespace {

auto logger() { return log::get("vornpdf::controller"); }

// What the user is told when the shown PDF is no longer on disk, however that came to light.
std::string moved_or_deleted_text(const std::string& name) {
  return "This PDF was moved or deleted: " + name;
}

// What the user is told when the shown PDF is still there but no longer opens (cut short, or
// overwritten with something that is not a PDF).
std::string unreadable_text(const std::string& name) {
  return "This PDF can no longer be read: " + name;
}

std::string shown_name(const PreviewRequest& request) {
  if (!request.file_name.empty()) return request.file_name;
  return db::path_file_name_text(request.path);
}

// The worker's transport messages mean nothing to a reader.
std::string describe_render_failure(const Error& error) {
  if (worker::is_worker_lost(error)) return "the page reader stopped while drawing this page";
  if (worker::is_worker_timeout(error)) return "the page took too long to draw";
  if (worker::is_worker_unstartable(error)) {
    return "VornPdf cannot start its page reader (" + worker::worker_start_failure(error) + ")";
  }
  return error.message;
}

// The stamp of the file the pane's frame was drawn from, when that frame shows the request's
// document; none when the pane shows nothing or another document.
std::optional<FileStamp> drawn_stamp(const PaneSlot& slot, const PreviewRequest& request) {
  if (!slot.shown_page) return std::nullopt;
  const PreviewRequest& shown = slot.shown_page->request;
  if (!same_document(shown.file_id, shown.path, request.file_id, request.path)) {
    return std::nullopt;
  }
  return slot.shown_page->stamp;
}

// Why a page of the document the pane shows could not be drawn, when the file changed under it.
struct ChangedFile {
  bool unreadable = false;             // the file no longer opens
  std::optional<std::uint32_t> pages;  // it opens, with fewer pages than the one asked for
};

// A page of the document the pane shows could not be drawn: when the file changed on disk since
// it was drawn, whether it still opens and how many pages it has now. None when the pane shows
// another document, the file is unchanged, the failure says nothing of the file (the page reader
// stopped or took too long) or the page failed for a reason of its own: the plain failure
// stands then.
std::optional<ChangedFile> read_changed_file(PageSource& pages, ViewerStage& stage, int pane,
                                             const PreviewRequest& request, const Error& failure) {
  const auto says_nothing = [](const Error& error) {
    return worker::is_worker_lost(error) || worker::is_worker_timeout(error) ||
           worker::is_worker_unstartable(error) || engine::is_superseded(error);
  };
  if (says_nothing(failure)) return std::nullopt;
  std::optional<FileStamp> drawn_from;
  {
    std::lock_guard lock(stage.mutex);
    drawn_from = drawn_stamp(stage.panes[pane], request);
  }
  if (!drawn_from || read_file_stamp(request.path) == *drawn_from) return std::nullopt;
  ChangedFile changed;
  // Opening the document is all the outline needs: its failure is the file's.
  if (auto outline = pages.outline(request.path); !outline) {
    if (says_nothing(outline.error())) return std::nullopt;
    changed.unreadable = true;
    return changed;
  }
  if (request.page <= 1) return std::nullopt;
  // The smallest drawing of the first page tells the page count. It must not stop a page the
  // pane was asked for meanwhile: that one is shown, and this look is dropped.
  RenderCall first{request.path, 1, 1.0f, 1.0f, {}, false, false, kLookingPane};
  auto drawn = pages.render(first);
  if (!drawn || drawn->page_count == 0 || drawn->page_count >= request.page) return std::nullopt;
  changed.pages = drawn->page_count;
  return changed;
}

}  // namespace

void Viewer::follow_files_on_disk() {
  std::vector<std::string> told;
  for (int pane = 0; pane < kPaneCount; ++pane) {
    std::optional<PreviewRequest> request;
    std::optional<FileStamp> drawn;
    std::optional<FileStamp> redrawing;
    {
      std::lock_guard lock(shared_->stage.mutex);
      const PaneSlot& slot = shared_->stage.panes[pane];
      request = slot.current_request;
      if (request) drawn = drawn_stamp(slot, *request);
      redrawing = slot.redraw_stamp;
    }
    if (!request || request->path.empty()) continue;
    if (!platform::file_is_gone(request->path)) {
      // Rewritten in place (copied over, cut short): drawn anew from what the file holds now.
      const FileStamp now = read_file_stamp(request->path);
      if (drawn && now != *drawn && now != redrawing) {
        {
          std::lock_guard lock(shared_->stage.mutex);
          shared_->stage.panes[pane].redraw_stamp = now;
        }
        open_page_preview(pane, request_for_page(*request, request->page));
      }
      continue;
    }
    // Both panes may show the one file: the user hears of it once.
    std::string name = shown_name(*request);
    const bool heard = std::find(told.begin(), told.end(), name) != told.end();
    close_pane_over_file(pane, request->path, heard ? std::string() : moved_or_deleted_text(name));
    if (!heard) told.push_back(std::move(name));
  }
}

bool Viewer::closed_over_file(const std::filesystem::path& path) const {
  return std::any_of(closed_over_.begin(), closed_over_.end(), [&](const auto& closed) {
    return closed.first == path && closed.second == read_file_stamp(path);
  });
}

void Viewer::close_pane_over_file(int pane, const std::filesystem::path& path,
                                  const std::string& message) {
  close_pane(pane);
  std::erase_if(closed_over_, [&](const auto& closed) { return closed.first == path; });
  closed_over_.emplace_back(path, read_file_stamp(path));
  if (!message.empty()) window_.show_toast(message);
}

void Viewer::handle_failed_render(const std::shared_ptr<Shared>& shared,
                                  const std::weak_ptr<bool>& alive, Viewer* self, int pane,
                                  std::uint64_t number, const PreviewRequest& request,
                                  std::uint32_t dpi, const Error& failure) {
  {
    std::lock_guard lock(shared->stage.mutex);
    auto& pending = shared->stage.panes[pane].render_pending_dpi;
    if (pending == dpi) pending.reset();
  }
  logger()->warn("preview failed: {}", failure.message);
  // A file gone or no longer readable leaves nothing of the document to show: the pane empties
  // as a whole.
  std::optional<std::string> closing;
  std::optional<ChangedFile> changed;
  if (platform::file_is_gone(request.path)) {
    closing = moved_or_deleted_text(shown_name(request));
  } else {
    changed = read_changed_file(*shared->pages, shared->stage, pane, request, failure);
    if (changed && changed->unreadable) closing = unreadable_text(shown_name(request));
  }
  if (closing) {
    shared->post([shared, alive, self, pane, number, path = request.path, message = *closing] {
      if (alive.expired() || !shared->current(pane, number)) return;
      self->close_pane_over_file(pane, path, message);
    });
    return;
  }
  if (changed && changed->pages) {
    // Rewritten shorter: its last page stands in for the one it no longer has.
    shared->post(
        [shared, alive, self, pane, number, last = request_for_page(request, *changed->pages)] {
          if (alive.expired() || !shared->current(pane, number)) return;
          self->open_page_preview(pane, last);
        });
    return;
  }
  shared->post(
      [shared, alive, self, pane, number, request, message = describe_render_failure(failure)] {
        if (alive.expired() || !shared->current(pane, number)) return;
        // A PDF the pane was already emptied over, unchanged since, is told of as it was then.
        if (self->closed_over_file(request.path)) {
          self->close_pane_over_file(pane, request.path, unreadable_text(shown_name(request)));
          return;
        }
        self->clear_failed_preview(pane, request, message);
      });
}

}  // namespace vorn::app
