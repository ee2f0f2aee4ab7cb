#include "app/controller/preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/controller/library.h"
#include "app/controller/pins.h"
#include "core/config/lists.h"
#include "core/db/paths.h"
#include "core/engine/page_service.h"
#include "core/log/log.h"
#include "core/mem/memory_report.h"
#include "core/platform/path_key.h"
#include "core/query/file_details.h"
#include "core/query/highlight.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/viewer/text_selection.h"
#include "core/worker_pool/pool.h"

namespace vorn::app {

namespace {

auto logger() { return log::get("vornpdf::controller"); }

bool equal_terms(std::string_view a, std::string_view b, bool match_case) {
  if (match_case) return a == b;
  return unicode::to_lower(a) == unicode::to_lower(b);
}

bool starts_with_term(std::string_view word, std::string_view term, bool match_case) {
  if (match_case) return word.starts_with(term);
  return unicode::to_lower(word).starts_with(unicode::to_lower(term));
}

float pick_min(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

float pick_max(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// The box of words i..j: a single word keeps its own box, a run is ordered and kept on the page.
NormRect covering_box(std::span<const OcrWordBox> words, std::size_t i, std::size_t j) {
  NormRect box = words[i].rect;
  for (std::size_t k = i + 1; k <= j; ++k) {
    const NormRect& r = words[k].rect;
    box.x0 = pick_min(box.x0, r.x0);
    box.y0 = pick_min(box.y0, r.y0);
    box.x1 = pick_max(box.x1, r.x1);
    box.y1 = pick_max(box.y1, r.y1);
    if (box.x1 < box.x0) std::swap(box.x0, box.x1);
    if (box.y1 < box.y0) std::swap(box.y0, box.y1);
    box.x0 = std::clamp(box.x0, 0.0f, 1.0f);
    box.y0 = std::clamp(box.y0, 0.0f, 1.0f);
    box.x1 = std::clamp(box.x1, 0.0f, 1.0f);
    box.y1 = std::clamp(box.y1, 0.0f, 1.0f);
  }
  return box;
}

std::vector<std::string> code_points(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    unicode::decode_utf8(s, i);
    out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<NormRect> match_word_runs(std::span<const OcrWordBox> words,
                                        std::string_view find_text) {
  std::vector<std::string> tokens;
  for (std::string_view piece : text::split_white_space(find_text)) {
    std::string token = normalize_match_word(piece);
    if (unicode::count_code_points(token) >= 2) tokens.push_back(std::move(token));
  }
  if (tokens.size() < 2) return std::nullopt;
  std::vector<std::string> normalized;
  normalized.reserve(words.size());
  for (const OcrWordBox& word : words) normalized.push_back(normalize_match_word(word.text));
  const std::size_t n = words.size();
  const std::size_t t = tokens.size();
  const std::size_t width = std::min({2 * t, n, std::size_t{16}});
  const std::size_t needed = t <= 3 ? 2 : 3;
  // How many tokens occur among the words first..last.
  auto matched_in = [&](std::size_t first, std::size_t last) {
    std::size_t matched = 0;
    for (const std::string& token : tokens) {
      for (std::size_t k = first; k <= last; ++k) {
        if (normalized[k] == token) {
          ++matched;
          break;
        }
      }
    }
    return matched;
  };
  struct Best {
    std::size_t start = 0, count = 0;
  };
  std::optional<Best> best;
  for (std::size_t s = 0; s + width <= n; ++s) {
    const std::size_t matched = matched_in(s, s + width - 1);
    if (matched >= needed && (!best || matched > best->count)) best = Best{s, matched};
  }
  if (!best) return std::nullopt;
  // The passage is the shortest stretch of the window that holds as many tokens: a token's
  // first place in the window can be a nearby line that shares a word with the passage.
  for (std::size_t length = 1; length <= width; ++length) {
    for (std::size_t first = best->start; first + length <= best->start + width; ++first) {
      if (matched_in(first, first + length - 1) == best->count) {
        return covering_box(words, first, first + length - 1);
      }
    }
  }
  return std::nullopt;
}

std::optional<NormRect> match_character_pairs(std::span<const OcrWordBox> words,
                                              std::string_view find_text) {
  const std::vector<std::string> chars = code_points(find_text);
  if (chars.size() < 4) return std::nullopt;
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    std::string pair = chars[i] + chars[i + 1];
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }
  std::vector<std::string> cjk_parts;
  cjk_parts.reserve(words.size());
  for (const OcrWordBox& word : words) {
    std::string part;
    std::size_t i = 0;
    while (i < word.text.size()) {
      const std::size_t start = i;
      const char32_t c = unicode::decode_utf8(word.text, i);
      if (unicode::is_cjk_char(c)) part.append(word.text, start, i - start);
    }
    cjk_parts.push_back(std::move(part));
  }
  const std::size_t n = words.size();
  const std::size_t width = std::min({2 * chars.size(), n, std::size_t{24}});
  const std::size_t needed = std::min<std::size_t>(4, std::max<std::size_t>(2, pairs.size() / 2));
  struct Best {
    std::size_t first = 0, last = 0, count = 0;
  };
  std::optional<Best> best;
  for (std::size_t s = 0; s + width <= n; ++s) {
    std::string joined;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t start = joined.size();
      joined += cjk_parts[s + k];
      ranges.emplace_back(start, joined.size());
    }
    if (joined.empty()) continue;
    std::size_t count = 0;
    std::size_t lo = std::numeric_limits<std::size_t>::max();
    std::size_t hi = 0;
    for (const std::string& pair : pairs) {
      const auto at = joined.find(pair);
      if (at == std::string::npos) continue;
      ++count;
      lo = std::min(lo, at);
      hi = std::max(hi, at + pair.size());
    }
    if (count < needed || (best && count <= best->count)) continue;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const auto [start, end] = ranges[k];
      if (start == end || !(start < hi && end > lo)) continue;
      if (!first) first = s + k;
      last = s + k;
    }
    if (first) best = Best{*first, last, count};
  }
  if (!best) return std::nullopt;
  return covering_box(words, best->first, best->last);
}

}  // namespace

// ---- Pure parts -----------------------------------------------------------------------------

std::string normalize_match_word(std::string_view text) {
  std::string kept;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::is_alphanumeric(c)) unicode::append_utf8(kept, c);
  }
  return unicode::to_lower(kept);
}

std::optional<NormRect> find_text_in_page_words(std::span<const OcrWordBox> words,
                                                std::string_view find_text) {
  if (words.empty()) return std::nullopt;
  if (auto box = match_word_runs(words, find_text)) return box;
  return match_character_pairs(words, find_text);
}

bool raise_overlapping_region(QList<QRectF>& boxes, const NormRect& found) {
  for (qsizetype i = 0; i < boxes.size(); ++i) {
    const QRectF& b = boxes[i];
    const bool overlaps = found.x1 >= b.x() && b.x() + b.width() >= found.x0 && found.y1 >= b.y() &&
                          b.y() + b.height() >= found.y0;
    if (!overlaps) continue;
    if (i == 0) return false;
    boxes.move(i, 0);
    return true;
  }
  boxes.prepend(to_page_box(found));
  return true;
}

std::vector<std::string> merge_highlight_terms(std::vector<std::string> query_terms,
                                               std::span<const std::string> extra_words,
                                               std::span<const std::string> hit_words,
                                               bool match_case) {
  auto contains = [&](const std::vector<std::string>& list, std::string_view term) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& t) { return equal_terms(t, term, match_case); });
  };
  std::vector<std::string> terms = std::move(query_terms);
  for (const std::string& extra : extra_words) {
    if (!contains(terms, extra)) terms.push_back(extra);
  }
  if (hit_words.empty()) return terms;
  std::erase_if(terms, [&](const std::string& term) {
    return std::any_of(hit_words.begin(), hit_words.end(), [&](const std::string& word) {
      return word.size() > term.size() && starts_with_term(word, term, match_case);
    });
  });
  for (const std::string& word : hit_words) {
    if (!contains(terms, word)) terms.push_back(word);
  }
  return terms;
}

std::vector<std::string> snippet_highlight_texts(std::string_view snippet) {
  constexpr std::string_view kOpen = "\uE000";
  constexpr std::string_view kClose = "\uE001";
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = snippet.find(kOpen, at)) != std::string_view::npos) {
    const std::size_t start = at + kOpen.size();
    const std::size_t end = snippet.find(kClose, start);
    if (end == std::string_view::npos) break;
    if (end > start) out.emplace_back(snippet.substr(start, end - start));
    at = end + kClose.size();
  }
  return out;
}

std::vector<NormRect> stored_word_highlights(const StoredWords& stored,
                                             std::span<const NormRect> native,
                                             const std::vector<std::string>& terms, bool match_case,
                                             bool exact, std::uint32_t width,
                                             std::uint32_t height) {
  std::vector<NormRect> out;
  if (terms.empty() || width == 0 || height == 0) return out;
  const double short_limit = std::min(width, height) / 4.0;
  for (const OcrWordBox* word :
       query::find_highlight_ranges(stored.words, terms, match_case, exact)) {
    const NormRect& r = word->rect;
    const double w = (static_cast<double>(r.x1) - r.x0) * width;
    const double h = (static_cast<double>(r.y1) - r.y0) * height;
    if (!(w > 0 && h > 0)) continue;
    const double longer = std::max(w, h);
    const double shorter = std::min(w, h);
    const double chars =
        std::max<double>(1.0, static_cast<double>(unicode::count_code_points(word->text)));
    if ((longer / shorter) / chars < 0.15) continue;
    if (shorter > short_limit) continue;
    const double area = (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
    bool covered = false;
    for (const NormRect& n : native) {
      const double ox = std::min<double>(r.x1, n.x1) - std::max<double>(r.x0, n.x0);
      const double oy = std::min<double>(r.y1, n.y1) - std::max<double>(r.y0, n.y0);
      if (ox <= 0 || oy <= 0) continue;
      const double native_area =
          (static_cast<double>(n.x1) - n.x0) * (static_cast<double>(n.y1) - n.y0);
      if (ox * oy > std::min(area, native_area) / 2.0) {
        covered = true;
        break;
      }
    }
    if (!covered) out.push_back(r);
  }
  return out;
}

Result<Picture> crop_area(std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba, const NormRect& area) {
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    return make_error("empty page");
  }
  auto scaled = [](float f, std::uint32_t side, bool up) -> std::uint64_t {
    const double v = static_cast<double>(f) * side;
    if (!(v > 0)) return 0;
    return static_cast<std::uint64_t>(up ? std::ceil(v) : std::floor(v));
  };
  const std::uint64_t left = std::min<std::uint64_t>(width - 1, scaled(area.x0, width, false));
  const std::uint64_t top = std::min<std::uint64_t>(height - 1, scaled(area.y0, height, false));
  std::uint64_t right = std::min<std::uint64_t>(width, scaled(area.x1, width, true));
  std::uint64_t bottom = std::min<std::uint64_t>(height, scaled(area.y1, height, true));
  if (right <= left) right = left + 1;
  if (bottom <= top) bottom = top + 1;
  Picture picture;
  picture.width = static_cast<std::uint32_t>(right - left);
  picture.height = static_cast<std::uint32_t>(bottom - top);
  picture.rgba.reserve(static_cast<std::size_t>(picture.width) * picture.height * 4);
  for (std::uint64_t y = top; y < bottom; ++y) {
    const auto* row = rgba.data() + (y * width + left) * 4;
    picture.rgba.insert(picture.rgba.end(), row, row + picture.width * 4);
  }
  return picture;
}

float image_copy_dpi(const NormRect& area, float page_width_pts, float page_height_pts) {
  const float w = (area.x1 - area.x0) * page_width_pts;
  const float h = (area.y1 - area.y0) * page_height_pts;
  float longer = 0;
  if (!std::isnan(w)) longer = w;
  if (!std::isnan(h)) longer = std::max(longer, h);
  return std::min(216000.0f / std::max(longer, 1.0f), 300.0f);
}

float float_dpi(const NormRect& area, float page_width_pts, float box_width, double device_scale) {
  const double shown = std::max(static_cast<double>(area.x1 - area.x0) * page_width_pts, 1.0);
  const double dpi = static_cast<double>(box_width) * device_scale / shown * 144.0;
  if (std::isnan(dpi)) return 72.0f;
  return static_cast<float>(std::min(std::max(dpi, 72.0), 600.0));
}

std::string selection_label(std::size_t items, const std::optional<viewer::Table>& table) {
  if (table) {
    std::size_t columns = 0;
    for (const auto& row : *table) columns = std::max(columns, row.size());
    return std::to_string(table->size()) + "\u00D7" + std::to_string(columns);
  }
  if (items == 1) return "1 word";
  if (items > 1) return std::to_string(items) + " words";
  return "Area";
}

// ---- The viewer -----------------------------------------------------------------------------

namespace {

// A pin's page; the strip's label stands above it.
PreviewRequest request_for_pin(const PinEntry& pin) {
  PreviewRequest request;
  request.path = pin.path;
  request.file_name = pin.file_name;
  request.file_id = pin.file_id;
  request.page = pin.page;
  request.title = pin.label;
  return request;
}

}  // namespace

struct Viewer::Shared {
  ViewerStage stage;
  std::array<std::atomic<std::uint64_t>, kPaneCount> counters{};
  // Raised when the search is cleared: a frame rendered before with the old terms shows its
  // page without their marks.
  std::array<std::atomic<std::uint64_t>, kPaneCount> find_clears{};
  std::shared_ptr<PageSource> pages;
  std::shared_ptr<IndexLookups> index;
  std::function<void(std::function<void()>)> spawn;
  std::function<void(std::function<void()>)> post;

  bool current(int pane, std::uint64_t number) const { return counters[pane].load() == number; }

  // The page's words through the pane's cache: stored OCR words for OCR pages, the worker's
  // words (and stored ones after them) for text pages. Empty on failure, and never cached then.
  SharedWords load_page_words(int pane, const PreviewRequest& request) {
    PageWordsKey key{request.file_id, request.path, read_file_stamp(request.path), request.page};
    {
      std::lock_guard lock(stage.mutex);
      const auto& cached = stage.panes[pane].page_words;
      if (cached && cached->first == key) return cached->second;
    }
    std::optional<StoredWords> stored = request.stored_words;
    if (!stored && has_file_id(request.file_id) && index) {
      if (auto found = index->stored_words(request.file_id, request.page); found) {
        stored = std::move(*found);
      } else {
        logger()->warn("failed to read OCR boxes: {}", found.error().message);
      }
    }
    std::vector<OcrWordBox> words;
    if (stored && !stored->text_layer) {
      words = stored->words;
    } else if (auto read = pages->words(request.path, request.page); read) {
      words = std::move(*read);
      if (stored) words.insert(words.end(), stored->words.begin(), stored->words.end());
    } else {
      logger()->warn("failed to read page words: {}", read.error().message);
    }
    auto shared = std::make_shared<const std::vector<OcrWordBox>>(std::move(words));
    std::lock_guard lock(stage.mutex);
    PaneSlot& slot = stage.panes[pane];
    if (!shared->empty() && slot.current_request &&
        same_document(slot.current_request->file_id, slot.current_request->path, request.file_id,
                      request.path) &&
        slot.current_request->page == request.page) {
      slot.page_words = std::make_pair(key, shared);
    }
    return shared;
  }

  Result<Picture> render_page_area(const PreviewRequest& request, const NormRect& area, float dpi) {
    RenderCall call{request.path, request.page, dpi, kMaxRenderSide, {}, false, false, -1};
    auto rendered = pages->render(call);
    if (!rendered) return std::unexpected(rendered.error());
    return crop_area(rendered->width, rendered->height, rendered->rgba, area);
  }
};

namespace {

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

// Only a path that is certainly missing counts: an unreadable folder says nothing.
bool file_is_gone(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return status.type() == std::filesystem::file_type::not_found;
}

std::string shown_name(const PreviewRequest& request) {
  if (!request.file_name.empty()) return request.file_name;
  return db::path_file_name_text(request.path);
}

// The worker's transport messages mean nothing to a reader.
std::string describe_render_failure(const Error& error) {
  if (worker::is_worker_lost(error)) return "the page reader stopped while drawing this page";
  if (worker::is_worker_timeout(error)) return "the page took too long to draw";
  return error.message;
}

QImage image_from_picture(Picture picture) {
  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(picture.rgba));
  return image_from_buffer(buffer, picture.width, picture.height);
}

}  // namespace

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

void Viewer::open_page_preview(int pane, PreviewRequest request) {
  pane = pane_slot_index(pane);
  if (request.page == 0) request.page = 1;
  const std::uint64_t number = shared_->counters[pane].fetch_add(1) + 1;
  const PaneViewState before = window_.read_pane(pane);
  HighlightTerms terms;
  if (runtime_.highlight_terms) terms = runtime_.highlight_terms(request);
  RenderResolution resolution;
  bool page_change = true;
  bool outline_missing = false;
  {
    std::lock_guard lock(shared_->stage.mutex);
    PaneSlot& slot = shared_->stage.panes[pane];
    resolution =
        compute_render_dpi(before.fit, before.scale, window_.device_scale(), slot.page_side_pts);
    page_change = !(slot.current_request && same_page(*slot.current_request, request));
    if (page_change) {
      slot.selection.reset();
      slot.page_words.reset();
      ++slot.selection_counter;
    }
    if (slot.outline && !outline_is_for(*slot.outline, request.file_id, request.path)) {
      slot.outline.reset();
    }
    outline_missing = !slot.outline;
    slot.current_request = request;
    slot.render_pending_dpi = resolution.dpi;
  }
  const bool pinned = pins_.find(request.file_id, request.path, request.page).has_value();
  const bool favourite = library_.is_favourite(request.path);
  write_fields(pane, [&](PaneViewState& state) {
    if (outline_missing) {
      state.toc_available = false;
      state.toc_rows.clear();
      state.section_label.clear();
      state.toc_open = false;
      state.toc_filter.clear();
      state.toc_entry = -1;
      state.toc_row = -1;
    }
    if (page_change) {
      state.has_selection = false;
      state.selected_words = 0;
      state.table_selection = false;
      state.selection_boxes.clear();
    }
    state.file_id = request.file_id;
    state.source_path = QString::fromStdString(request.path.string());
    state.title = QString::fromStdString(request.title.empty() ? request.file_name : request.title);
    state.page = static_cast<int>(request.page);
    state.favourite = favourite;
    state.pinned = pinned;
  });
  if (page_change) sync_stage_to_view();
  start_preview(pane, number, std::move(request), std::move(terms), resolution);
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
    RenderKey key{
        request.path, request.page,     resolution.dpi, saturate_side(resolution.max_side),
        terms.terms,  terms.match_case, terms.exact,    read_file_stamp(request.path)};
    std::optional<RenderResult> result;
    {
      std::lock_guard lock(shared->stage.mutex);
      result = shared->stage.render_cache.find(key);
    }
    if (!result) {
      RenderCall call{request.path,        request.page, static_cast<float>(resolution.dpi),
                      resolution.max_side, terms.terms,  terms.match_case,
                      terms.exact,         pane};
      auto rendered = shared->pages->render(call);
      // A worker that died under the call (killed, crashed) has been replaced by a fresh one:
      // the page gets one more try there before the user hears of it.
      if (!rendered && worker::is_worker_lost(rendered.error()) && shared->current(pane, number)) {
        logger()->warn("render failed, trying again on a fresh worker: {}",
                       rendered.error().message);
        rendered = shared->pages->render(call);
      }
      if (!rendered) {
        if (!shared->current(pane, number) || engine::is_superseded(rendered.error())) return;
        {
          std::lock_guard lock(shared->stage.mutex);
          auto& pending = shared->stage.panes[pane].render_pending_dpi;
          if (pending == resolution.dpi) pending.reset();
        }
        logger()->warn("preview failed: {}", rendered.error().message);
        if (file_is_gone(request.path)) {
          // Nothing of the document can be shown any more: the pane empties as a whole.
          shared->post([shared, alive, self, pane, number, name = shown_name(request)] {
            if (alive.expired() || !shared->current(pane, number)) return;
            self->close_pane(pane);
            self->window_.show_toast("This PDF was moved or deleted: " + name);
          });
          return;
        }
        shared->post([shared, alive, self, pane, number,
                      message = describe_render_failure(rendered.error())] {
          if (alive.expired() || !shared->current(pane, number)) return;
          self->window_.show_toast("Preview failed: " + message);
          self->write_fields(pane, [](PaneViewState& state) {
            state.has_image = false;
            state.highlight_boxes.clear();
            state.has_focus_box = false;
          });
          std::lock_guard lock(shared->stage.mutex);
          shared->stage.panes[pane].bitmap_side = 0;
        });
        return;
      }
      RenderResult fresh;
      fresh.boxes = std::move(rendered->native_boxes);
      fresh.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(rendered->rgba));
      fresh.width = rendered->width;
      fresh.height = rendered->height;
      fresh.page_width_pts = rendered->page_width_pts;
      fresh.page_height_pts = rendered->page_height_pts;
      fresh.page_count = rendered->page_count;
      {
        std::lock_guard lock(shared->stage.mutex);
        shared->stage.render_cache.insert(key, fresh);
      }
      result = std::move(fresh);
    }
    if (!request.stored_words && has_file_id(request.file_id) && shared->index &&
        shared->current(pane, number)) {
      if (auto stored = shared->index->stored_words(request.file_id, request.page); !stored) {
        logger()->warn("failed to read OCR boxes: {}", stored.error().message);
      } else if (*stored) {
        request.stored_words = std::move(**stored);
      }
    }
    shared->post(
        [shared, alive, self, pane, number, clears, request, terms, frame = *result]() mutable {
          if (alive.expired()) return;
          if (shared->find_clears[pane].load() != clears) {
            request.find_text.reset();
            request.focus_box.reset();
            terms.terms.clear();
            frame.boxes.clear();
          }
          self->apply_preview_frame(pane, number, request, terms, frame);
        });
    // The outline, once per document and pane.
    {
      std::lock_guard lock(shared->stage.mutex);
      PaneSlot& slot = shared->stage.panes[pane];
      if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path)) return;
      if (slot.outline_pending &&
          same_document(slot.outline_pending->first, slot.outline_pending->second, request.file_id,
                        request.path)) {
        return;
      }
      slot.outline_pending = std::make_pair(request.file_id, request.path);
    }
    std::vector<OutlineEntry> entries;
    if (auto outline = shared->pages->outline(request.path); outline) {
      entries = std::move(*outline);
    } else {
      logger()->warn("failed to read the outline: {}", outline.error().message);
    }
    shared->post([shared, alive, self, pane, request, entries = std::move(entries)] {
      if (alive.expired()) return;
      self->apply_document_outline(pane, request.file_id, request.path, entries);
    });
  });
}

void Viewer::apply_preview_frame(int pane, std::uint64_t number, const PreviewRequest& request,
                                 const HighlightTerms& terms, const RenderResult& frame) {
  if (!shared_->current(pane, number)) return;
  QImage image = image_from_buffer(frame.pixels, frame.width, frame.height);
  std::vector<NormRect> boxes = frame.boxes;
  if (request.stored_words && (frame.boxes.empty() || request.stored_words->text_layer)) {
    auto more = stored_word_highlights(*request.stored_words, frame.boxes, terms.terms,
                                       terms.match_case, terms.exact, frame.width, frame.height);
    boxes.insert(boxes.end(), more.begin(), more.end());
  }
  QList<QRectF> highlights = to_page_boxes(boxes);
  if (!request.focus_box && request.stored_words && request.find_text) {
    if (auto found = find_text_in_page_words(request.stored_words->words, *request.find_text)) {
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
    page_new = !(slot.shown_page && slot.shown_page->page == request.page &&
                 same_document(slot.shown_page->file_id, slot.shown_page->path, request.file_id,
                               request.path));
    slot.shown_page = ShownPage{request.file_id, request.path, request.page};
    if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path) &&
        !slot.outline->entries.empty()) {
      entry = covering_entry(slot.outline->entries, request.page);
      if (entry) label = outline_entry_label(slot.outline->entries, *entry);
    }
    slot.bitmap_side = std::max(frame.width, frame.height);
    slot.page_width_pts = frame.page_width_pts;
    slot.page_height_pts = frame.page_height_pts;
    slot.page_side_pts = std::max(frame.page_width_pts, frame.page_height_pts);
    slot.render_pending_dpi.reset();
  }
  write_fields(pane, [&](PaneViewState& state) {
    state.page_image = image;
    state.has_image = true;
    state.page = static_cast<int>(request.page);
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
  if (page_new) find_in_preview(pane, number, request);
  mem::log_memory_use("preview frame");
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
    auto found = find_text_in_page_words(*words, *request.find_text);
    if (!found) return;
    shared->post([shared, alive, self, pane, clears, request, box = *found] {
      if (alive.expired() || shared->find_clears[pane].load() != clears) return;
      {
        std::lock_guard lock(shared->stage.mutex);
        const auto& shown = shared->stage.panes[pane].shown_page;
        if (!shown || shown->page != request.page ||
            !same_document(shown->file_id, shown->path, request.file_id, request.path)) {
          return;
        }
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
    entry = covering_entry(entries, slot.current_request->page);
    if (entry) label = outline_entry_label(entries, *entry);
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

namespace {

// The pane's words when they belong to the page it shows.
const std::vector<OcrWordBox>* words_of_shown_page(const PaneSlot& slot) {
  if (!slot.current_request || !slot.page_words) return nullptr;
  const PageWordsKey& key = slot.page_words->first;
  const PreviewRequest& request = *slot.current_request;
  if (key.page != request.page ||
      !same_document(key.file_id, key.path, request.file_id, request.path)) {
    return nullptr;
  }
  return slot.page_words->second.get();
}

}  // namespace

void Viewer::select_area(int pane, float x0, float y0, float x1, float y1) {
  pane = pane_slot_index(pane);
  std::vector<NormRect> boxes;
  {
    std::lock_guard lock(shared_->stage.mutex);
    const auto* words = words_of_shown_page(shared_->stage.panes[pane]);
    if (!words) return;
    const auto items = viewer::select_words_between(*words, x0, y0, x1, y1);
    boxes = viewer::word_line_boxes(*words, items);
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
    if (!slot.current_request) return;
    request = *slot.current_request;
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
    if (!slot.current_request || !same_page(*slot.current_request, request) || !slot.selection ||
        slot.selection->ticket != ticket) {
      return;
    }
    AreaSelection& selection = *slot.selection;
    if (as_table) {
      items = viewer::find_words_in_rect(*words, selection.area);
      table = viewer::table_from_words(*words, items);
    } else {
      items = viewer::select_words_between(*words, drag.x0, drag.y0, drag.x1, drag.y1);
      if (!items.empty()) {
        boxes = viewer::word_line_boxes(*words, items);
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
  const std::string label = selection_label(items.size(), table);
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
    text = viewer::words_to_text(*selection->words, selection->items);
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
    if (has_words) text = viewer::words_to_text(*selection.words, selection.items);
    if (mode == "image") {
      if (!slot.current_request) return;
      route = Route::Image;
      request = *slot.current_request;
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
    } else if (mode == "quote" && has_words && slot.current_request) {
      route = Route::Quote;
      request = *slot.current_request;
      if (slot.outline && outline_is_for(*slot.outline, request.file_id, request.path) &&
          !slot.outline->entries.empty()) {
        // The section the quoted text lies in, which need not be the last one begun on the page.
        const std::size_t first = *std::min_element(selection.items.begin(), selection.items.end());
        if (auto entry =
                section_entry_at(slot.outline->entries, request.page, *selection.words, first)) {
          section = outline_entry_label(slot.outline->entries, *entry);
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
          request, area, image_copy_dpi(area, page_w, page_h),
          "Could not copy the image: ", [this](Picture picture) {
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
    if (!slot.current_request || !slot.selection) {
      window_.show_toast("Nothing to float here");
      return;
    }
    request = *slot.current_request;
    area = slot.selection->area;
    page_w = slot.page_width_pts;
  }
  render_area_then(
      request, area, float_dpi(area, page_w, width, window_.device_scale()),
      "Could not float the area: ", [this, request, x, y, width, height](Picture picture) {
        if (!on_floated) return;
        on_floated(
            FloatedArea{request, image_from_picture(std::move(picture)), x, y, width, height});
      });
}

void Viewer::render_area_then(const PreviewRequest& request, const NormRect& area, float dpi,
                              std::string failure, std::function<void(Picture)> done) {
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

void Viewer::sync_stage_to_view() {
  const int mirrored = window_.compare_open() ? 2 : 1;
  std::array<std::optional<ShownPage>, kPaneCount> shown;
  {
    std::lock_guard lock(shared_->stage.mutex);
    for (int pane = 0; pane < mirrored; ++pane) {
      if (const auto& request = shared_->stage.panes[pane].current_request) {
        shown[pane] = ShownPage{request->file_id, request->path, request->page};
      }
    }
  }
  std::vector<PinnedRowData> rows;
  std::array<bool, kPaneCount> pinned{false, false};
  for (const PinEntry& pin : pins_.snapshot()) {
    PinnedRowData row;
    row.file_name = QString::fromStdString(pin.file_name);
    row.label = QString::fromStdString(pin.label);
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
      if (!covering_entry(slot.outline->entries, target.page)) continue;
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
      PreviewRequest request;
      request.path = path;
      request.file_id = (*found)->first;
      request.file_name = (*found)->second;
      request.page = 1;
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
  PreviewRequest request;
  request.path = path;
  request.page = 1;
  const std::string own_name = path.filename().string();
  request.file_name = indexed ? indexed->second : own_name;
  // Unindexed files carry no id; pins and "same page" checks then go by path.
  request.file_id = indexed ? indexed->first : -1;
  open_page_preview(active_pane(), std::move(request));
  note_recent(path);
  if (!indexed) {
    window_.show_toast("Opened " + own_name +
                       " — drop its folder here to add it to your search index");
  }
}

// ---- Core adapters --------------------------------------------------------------------------

namespace {

// A call that a newer one of the same pane took over reports the stale request's own error,
// which the preview drops like any result of an older request.
std::string pane_key(int pane) { return pane < 0 ? "area" : "pane" + std::to_string(pane); }

class EnginePageSource final : public PageSource {
 public:
  explicit EnginePageSource(engine::PageService& pages) : pages_(pages) {}

  Result<RenderedPage> render(const RenderCall& call) override {
    auto rendered = pages_.render(pane_key(call.pane),
                                  {call.path, call.page, call.dpi, call.max_side, call.terms,
                                   call.match_case, call.exact, call.pane >= 0});
    if (!rendered) return std::unexpected(rendered.error());
    RenderedPage page;
    page.width = rendered->width;
    page.height = rendered->height;
    page.page_width_pts = rendered->page_width_pts;
    page.page_height_pts = rendered->page_height_pts;
    page.rgba = std::move(rendered->rgba);
    page.native_boxes = std::move(rendered->native_boxes);
    page.page_count = rendered->page_count;
    return page;
  }

  Result<std::vector<OcrWordBox>> words(const std::filesystem::path& path,
                                        std::uint32_t page) override {
    // Words and outlines are never superseded: each caller needs its own answer.
    return pages_.page_words(unique_key("words"), path, page);
  }

  Result<std::vector<OutlineEntry>> outline(const std::filesystem::path& path) override {
    return pages_.outline(unique_key("outline"), path);
  }

 private:
  std::string unique_key(std::string_view kind) {
    return std::string(kind) + ":" + std::to_string(next_key_.fetch_add(1));
  }

  engine::PageService& pages_;
  std::atomic<std::uint64_t> next_key_{0};
};

class DbIndexLookups final : public IndexLookups {
 public:
  explicit DbIndexLookups(std::function<Result<db::Connection*>()> connection)
      : connection_(std::move(connection)) {}

  Result<std::optional<StoredWords>> stored_words(std::int64_t file_id,
                                                  std::uint32_t page) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto boxes = query::load_page_ocr_boxes(**conn, file_id, page);
    if (!boxes) return make_error(boxes.error().message);
    if (!*boxes) return std::optional<StoredWords>();
    return std::optional<StoredWords>(
        StoredWords{std::move((*boxes)->boxes), (*boxes)->text_layer});
  }

  Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path& path) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto found = query::find_file_by_path_key(**conn, platform::make_path_key(path).key);
    if (!found) return make_error(found.error().message);
    return *found;
  }

  Result<std::vector<std::string>> duplicates(const std::filesystem::path& path) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto copies = query::find_duplicates_of_file(**conn, path);
    if (!copies) return make_error(copies.error().message);
    return *copies;
  }

  std::string citation(std::int64_t file_id, const std::filesystem::path& path, std::uint32_t page,
                       std::string_view section) override {
    if (auto conn = connection_()) {
      return query::make_page_citation(**conn, file_id, path, page, section);
    }
    return path.stem().string() + ", p. " + std::to_string(page);
  }

 private:
  std::function<Result<db::Connection*>()> connection_;
};

}  // namespace

std::shared_ptr<PageSource> make_engine_page_source(engine::PageService& pages) {
  return std::make_shared<EnginePageSource>(pages);
}

std::shared_ptr<IndexLookups> make_index_lookups(
    std::function<Result<db::Connection*>()> connection) {
  return std::make_shared<DbIndexLookups>(std::move(connection));
}

}  // namespace vorn::app
