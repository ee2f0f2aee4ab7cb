#include "app/controller/viewer/viewer_stage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/config/lists.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::app {

bool same_document(std::int64_t id_a, const std::filesystem::path& path_a, std::int64_t id_b,
                   const std::filesystem::path& path_b) {
  if (has_file_id(id_a) || has_file_id(id_b)) return id_a == id_b;
  return config::check_same_path(path_a, path_b);
}

bool same_page(const PreviewRequest& a, const PreviewRequest& b) {
  return a.page == b.page && same_document(a.file_id, a.path, b.file_id, b.path);
}

PreviewRequest request_for_page(const PreviewRequest& request, std::uint32_t page) {
  PreviewRequest next = request;
  next.page = page;
  next.stored_words.reset();
  next.find_text.reset();
  next.focus_box.reset();
  return next;
}

PreviewRequest request_for_file(std::filesystem::path path, std::string file_name,
                                std::int64_t file_id, std::uint32_t page) {
  PreviewRequest request;
  request.path = std::move(path);
  request.file_name = std::move(file_name);
  request.file_id = file_id;
  request.page = page;
  return request;
}

// ---- Render resolution ----------------------------------------------------------------------

RenderResolution compute_render_dpi(bool fit, double scale, double device_scale,
                                    float page_side_pts) {
  if (fit) return kFitResolution;
  const double device = std::isnan(device_scale) ? 1.0 : std::clamp(device_scale, 0.5, 4.0);
  const double zoom = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.05, 4.0);
  const double wanted = device * zoom * 96.0;
  double dpi = 0;
  if (page_side_pts > 0) {
    // The dpi at which the longer side reaches the largest bitmap the worker renders.
    const double cap = static_cast<double>(kMaxRenderSide) * 72.0 / page_side_pts;
    dpi = std::min(std::ceil(cap), 25.0 * std::ceil(std::min(wanted, cap) / 25.0));
  } else {
    dpi = 25.0 * std::ceil(wanted / 25.0);
  }
  dpi = std::clamp(dpi, 25.0, 1200.0);
  return {static_cast<std::uint32_t>(dpi), kMaxRenderSide};
}

bool render_serves(std::optional<std::uint32_t> pending_dpi, std::uint32_t bitmap_side,
                   float page_side_pts, std::uint32_t dpi) {
  if (pending_dpi == dpi) return true;
  return page_side_pts > 0 &&
         static_cast<double>(bitmap_side) * 1.1 >=
             static_cast<double>(page_side_pts) * static_cast<double>(dpi) / 72.0;
}

// ---- Render cache ---------------------------------------------------------------------------

FileStamp read_file_stamp(const std::filesystem::path& path) {
  FileStamp stamp;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) stamp.size = size;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (!ec) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    if (since_epoch.count() > 0)
      stamp.modified_ns = static_cast<std::uint64_t>(since_epoch.count());
  }
  return stamp;
}

std::uint32_t saturate_side(float side) {
  if (!(side > 0)) return 0;
  if (side >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(side);
}

std::optional<RenderResult> RenderCache::find(const RenderKey& key) const {
  for (const auto& [entry_key, result] : entries_) {
    if (entry_key == key) return result;
  }
  return std::nullopt;
}

namespace {

std::size_t pixel_bytes(const RenderResult& result) {
  return result.pixels ? result.pixels->size() : 0;
}

}  // namespace

void RenderCache::insert(RenderKey key, RenderResult result) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
  entries_.emplace(entries_.begin(), std::move(key), std::move(result));
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  std::size_t total = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    total += pixel_bytes(entries_[i].second);
    if (i > 0 && total > kMaxBytes) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.end());
      break;
    }
  }
}

std::size_t RenderCache::total_bytes() const {
  std::size_t total = 0;
  for (const auto& entry : entries_) total += pixel_bytes(entry.second);
  return total;
}

// ---- Toolbar parsers, search text, hit test -------------------------------------------------

int parse_page_number(std::string_view text, int count) {
  const int last = count >= 2 ? count : 1;
  std::string_view rest = unicode::trim(text);
  if (!rest.empty() && rest.front() == '+') {
    rest.remove_prefix(1);
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return -1;
  }
  if (rest.empty()) return -1;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc() || end != rest.data() + rest.size()) return -1;
  return std::clamp(value, 1, last);
}

float parse_zoom_percent(std::string_view text) {
  std::string_view rest = unicode::trim(text);
  if (!rest.empty() && rest.back() == '%') rest = unicode::trim(rest.substr(0, rest.size() - 1));
  if (!rest.empty() && rest.front() == '+') {
    rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '-' || rest.front() == '+') return -1.0f;
  }
  if (rest.empty()) return -1.0f;
  double value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc() || end != rest.data() + rest.size()) return -1.0f;
  if (!std::isfinite(value) || !(value > 0)) return -1.0f;
  return static_cast<float>(std::clamp(value, 10.0, 400.0) / 100.0);
}

std::string cut_to_characters(std::string_view text, std::size_t max_chars, std::string_view mark) {
  std::size_t i = 0;
  std::size_t chars = 0;
  while (i < text.size() && chars < max_chars) {
    unicode::decode_utf8(text, i);
    ++chars;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + std::string(mark);
}

std::string trim_search_text(std::string_view text) {
  std::string joined;
  for (std::string_view piece : text::split_white_space(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }
  std::string cut = cut_to_characters(joined, 80);
  if (cut.size() == joined.size()) return joined;
  if (const auto space = cut.rfind(' '); space != std::string::npos) cut.resize(space);
  return cut;
}

bool point_on_words(std::span<const OcrWordBox> words, float x, float y) {
  for (const OcrWordBox& word : words) {
    const NormRect& r = word.rect;
    const float m = (r.y1 - r.y0) * 0.25f;
    if (r.x0 - m <= x && x <= r.x1 + m && r.y0 - m <= y && y <= r.y1 + m) return true;
  }
  return false;
}

// ---- Contents -------------------------------------------------------------------------------

std::vector<TocRowData> filter_entries_by_text(const std::vector<OutlineEntry>& entries,
                                               std::string_view filter) {
  const std::string needle = unicode::to_lower(unicode::trim(filter));
  std::vector<TocRowData> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OutlineEntry& entry = entries[i];
    if (protocol::is_outline_end_mark(entry)) continue;
    if (!needle.empty()) {
      if (unicode::to_lower(entry.title).find(needle) == std::string::npos) continue;
      if (rows.size() == kMaxFilteredTocRows) break;
    }
    rows.push_back({entry.depth, static_cast<int>(i), static_cast<int>(entry.page),
                    QString::fromStdString(entry.title)});
  }
  return rows;
}

int find_toc_row(const QList<TocRowData>& rows, int entry) {
  if (entry < 0) return -1;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i].index == entry) return static_cast<int>(i);
  }
  return -1;
}

QRectF to_page_box(const NormRect& rect) {
  return QRectF(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

QList<QRectF> to_page_boxes(std::span<const NormRect> rects) {
  QList<QRectF> boxes;
  boxes.reserve(static_cast<qsizetype>(rects.size()));
  for (const NormRect& rect : rects) boxes.push_back(to_page_box(rect));
  return boxes;
}

bool outline_is_for(const PaneOutline& outline, std::int64_t file_id,
                    const std::filesystem::path& path) {
  return same_document(outline.file_id, outline.path, file_id, path);
}

}  // namespace vorn::app
