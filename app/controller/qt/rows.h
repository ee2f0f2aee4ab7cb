#pragma once
// The row records of the window's lists. Each record names its roles once (`kRoles`, in field
// order) and hands its fields out as a tuple, so one model template serves every list.
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <tuple>

namespace vorn::app {

struct PageHitData {
  QString file_name, region_label, section_title, parent_section, missing_text, page_range_text,
      folder, path, snippet_text, snippet_dark, snippet_light;
  qint64 file_id = -1;
  int page = 0;
  double score = 0.0;
  bool from_ocr = false;

  static constexpr std::array kRoles{
      "file_name",       "region_label", "section_title", "parent_section", "missing_text",
      "page_range_text", "folder",       "path",          "snippet_text",   "snippet_dark",
      "snippet_light",   "file_id",      "page",          "score",          "from_ocr"};
  auto fields() const {
    return std::tie(file_name, region_label, section_title, parent_section, missing_text,
                    page_range_text, folder, path, snippet_text, snippet_dark, snippet_light,
                    file_id, page, score, from_ocr);
  }
  bool operator==(const PageHitData&) const = default;
};

struct ResultRowData {
  QString name, location;
  QList<PageHitData> pages;  // shown to QML as a child PageHitModel
  qint64 file_id = -1;
  int page_hit_count = 0;
  int hidden_page_count = 0;
  bool collapsed = false;   // true = folded; rows start open
  bool more_pages = false;  // matching pages past the result limit: the count is not all

  static constexpr std::array kRoles{"name",      "location",       "pages",
                                     "file_id",   "page_hit_count", "hidden_page_count",
                                     "collapsed", "more_pages"};
  auto fields() const {
    return std::tie(name, location, pages, file_id, page_hit_count, hidden_page_count, collapsed,
                    more_pages);
  }
  bool operator==(const ResultRowData&) const = default;
};

struct QueryChipData {
  QString key, label, text;
  bool plain_term = false;

  static constexpr std::array kRoles{"key", "label", "text", "plain_term"};
  auto fields() const { return std::tie(key, label, text, plain_term); }
  bool operator==(const QueryChipData&) const = default;
};

struct LibraryRowData {
  QString name, folder, path;
  bool favourite = false;

  static constexpr std::array kRoles{"name", "folder", "path", "favourite"};
  auto fields() const { return std::tie(name, folder, path, favourite); }
  bool operator==(const LibraryRowData&) const = default;
};

struct PinnedRowData {
  QString file_name, label;
  int page = 0;
  int shown_in = -1;  // -1 not shown, else the pane showing it

  static constexpr std::array kRoles{"file_name", "label", "page", "shown_in"};
  auto fields() const { return std::tie(file_name, label, page, shown_in); }
  bool operator==(const PinnedRowData&) const = default;
};

struct TocRowData {
  int depth = 0;
  int index = 0;  // outline index
  int page = 0;
  QString title;

  static constexpr std::array kRoles{"depth", "index", "page", "title"};
  auto fields() const { return std::tie(depth, index, page, title); }
  bool operator==(const TocRowData&) const = default;
};

struct CandidateFolder {
  QString label, path;
  bool checked = false;

  static constexpr std::array kRoles{"label", "path", "checked"};
  auto fields() const { return std::tie(label, path, checked); }
  bool operator==(const CandidateFolder&) const = default;
};

struct SkippedFileItem {
  QString file_name, display_path, error_msg;
  bool encrypted = false;

  static constexpr std::array kRoles{"file_name", "display_path", "error_msg", "encrypted"};
  auto fields() const { return std::tie(file_name, display_path, error_msg, encrypted); }
  bool operator==(const SkippedFileItem&) const = default;
};

struct ClipItem {
  QImage image;
  QString label;
  qreal x = 0, y = 0, width = 0, height = 0;

  static constexpr std::array kRoles{"image", "label", "x", "y", "width", "height"};
  auto fields() const { return std::tie(image, label, x, y, width, height); }
  // Images compare by identity, not by pixels.
  bool operator==(const ClipItem& other) const {
    return image.cacheKey() == other.image.cacheKey() && label == other.label && x == other.x &&
           y == other.y && width == other.width && height == other.height;
  }
};

}  // namespace vorn::app
