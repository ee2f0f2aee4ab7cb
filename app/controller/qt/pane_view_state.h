#pragma once
// One viewer pane's state as a plain record: what the window's PaneView (pane_view_gen.h) holds
// and shows. The controller changes it by reading the whole record, changing fields and writing
// it back (PaneView::write), so a reader never sees half of an update.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include "app/controller/qt/rows.h"

namespace vorn::app {

struct PaneViewState {
  qint64 file_id = -1;  // -1: no document
  QString source_path;
  QString title;  // the file name, or the pin's label when opened from a pin
  int page = 0;   // 1-based once a document is open
  int total_pages = 0;
  qreal page_width = 0.0;  // page size in points × 96/72
  qreal page_height = 0.0;
  qreal scale = 1.0;
  bool fit = true;
  QImage page_image;
  bool has_image = false;  // stays true while the next page renders
  QRectF focus_box;
  bool has_focus_box = false;
  int focus_serial = 0;
  QList<QRectF> highlight_boxes;  // page-normalised, top-left; the first is the focused match
  QList<QRectF> selection_boxes;
  bool has_selection = false;
  bool is_area_selection = false;
  QString selection_label;
  int selected_words = 0;
  bool table_selection = false;
  bool table_started = false;
  QList<TocRowData> toc_rows;
  QString toc_filter;
  bool toc_available = false;
  bool toc_open = false;
  int toc_entry = -1;  // outline index; -1: none
  int toc_row = -1;
  QString section_label;
  bool favourite = false;
  bool pinned = false;

  // The state of a pane whose document was closed.
  static PaneViewState cleared() {
    PaneViewState state;
    state.page = 1;
    state.total_pages = 1;
    return state;
  }
};

}  // namespace vorn::app
