#pragma once
// What the other areas of the controller ask of the page viewer: search opens its hits and
// redraws their marks, a dropped PDF opens, deleting the index empties the panes. They reach the
// viewer only through this, from Controller::viewer(); the viewer's folder (app/controller/viewer/)
// implements it, so that folder stands above this one and never the other way round.
#include <filesystem>

namespace vorn::query {
struct SearchHit;
}

namespace vorn::app {

struct HitPreviewTarget;

// GUI thread only.
class ViewerAccess {
 public:
  virtual ~ViewerAccess() = default;
  // Opens the hit's page in the active pane with its passage to find (or its figure pointed out).
  virtual void open_hit(const query::SearchHit& hit, const HitPreviewTarget& target) = 0;
  // Each pane draws the page it is on again, keeping its selection and words, with fresh marks.
  virtual void refresh_marks() = 0;
  // Clearing the search: both panes keep document and page and lose their match highlights.
  virtual void clear_find_state() = 0;
  // Whether a pane closed itself over this file, gone or no longer opening, and the file is
  // still as it was then.
  virtual bool closed_over_file(const std::filesystem::path& path) const = 0;
  // The PDF goes to the top of the history.
  virtual void note_recent(const std::filesystem::path& path) = 0;
  // A PDF dropped on the window: looked up in the index off the GUI thread, then opened.
  virtual void open_dropped_file(const std::filesystem::path& path) = 0;
  // The index was deleted: both panes emptied, compare closed; pins are kept.
  virtual void reset_viewer() = 0;
  // Checks the pins against the index again off the GUI thread; stale ones are kept.
  virtual void recheck_pins() = 0;
};

}  // namespace vorn::app
