#include "core/worker/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>

#include "core/pdf/search.h"
#include "core/query/highlight.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/viewer/highlight_terms.h"
#include "core/worker/page_words.h"
#include "core/worker/pixels.h"

namespace vorn::worker {

namespace {

using PixelRect = std::array<std::int32_t, 4>;

protocol::response::Error error(const std::string& message) {
  return protocol::response::Error{to_valid_utf8(message), false, false};
}

struct HighlightContext {
  const pdf::Page& page;
  const std::vector<pdf::TextChar>* chars;  // null when the text layer could not be read
  std::int32_t bw, bh;
  float page_w, page_h;
  bool match_case, exact;
  std::set<PixelRect> seen;
  std::optional<std::vector<protocol::OcrWordBox>> fallback_words;
  std::vector<protocol::NormRect> boxes;
};

void search_engine(HighlightContext& ctx, const std::string& t, bool whole_word,
                   bool& had_candidate) {
  if (!ctx.chars) return;
  for (const pdf::TextMatch& match : pdf::find_text(*ctx.chars, t, ctx.match_case, whole_word)) {
    for (std::size_t line = 0; line < match.rects.size(); ++line) {
      const pdf::Rect& r = match.rects[line];
      const pdf::TextMatch::Shape& shape = match.shapes[line];
      had_candidate = true;
      // Page points to bitmap pixels, whole pixels as a page-to-device mapping gives them.
      const std::int32_t ax = round_to_pixels(double(r.x0) * ctx.bw / ctx.page_w);
      const std::int32_t bx = round_to_pixels(double(r.x1) * ctx.bw / ctx.page_w);
      const std::int32_t ay = round_to_pixels(double(r.y0) * ctx.bh / ctx.page_h);
      const std::int32_t by = round_to_pixels(double(r.y1) * ctx.bh / ctx.page_h);
      const PixelRect px{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
      if (!ctx.seen.insert(px).second || ctx.bw == 0 || ctx.bh == 0) continue;
      auto norm = [](std::int32_t v, std::int32_t side) {
        return std::clamp(static_cast<float>(v) / static_cast<float>(side), 0.0f, 1.0f);
      };
      const protocol::NormRect box{norm(px[0], ctx.bw), norm(px[1], ctx.bh), norm(px[2], ctx.bw),
                                   norm(px[3], ctx.bh)};
      double pw = double(box.x1 - box.x0) * ctx.bw;
      double ph = double(box.y1 - box.y0) * ctx.bh;
      if (pw <= 0 || ph <= 0) continue;
      std::size_t n = static_cast<std::size_t>(pdf::count_chars_in(*ctx.chars, r));
      if (shape.tilted) {
        // The upright box of a tilted word holds its neighbours' letters too: the word's shape
        // is that of its own glyphs along their line.
        pw = double(shape.length) * ctx.bw / ctx.page_w;
        ph = double(shape.height) * ctx.bh / ctx.page_h;
        n = static_cast<std::size_t>(shape.glyphs);
      }
      if (n == 0) n = unicode::count_spacing_chars(t);
      if (!viewer::keep_highlight_box(pw, ph, std::max<std::size_t>(n, 1), ctx.bw, ctx.bh,
                                      std::min(ctx.page_w, ctx.page_h))) {
        continue;
      }
      ctx.boxes.push_back(box);
    }
  }
}

void search_words(HighlightContext& ctx, const std::string& t) {
  if (!ctx.fallback_words) {
    auto words = collect_native_word_boxes(ctx.page);
    ctx.fallback_words = words ? std::move(*words) : std::vector<protocol::OcrWordBox>{};
  }
  for (const protocol::OcrWordBox* word :
       query::find_highlight_ranges(*ctx.fallback_words, {t}, false, ctx.exact)) {
    const protocol::NormRect& r = word->rect;
    const PixelRect px{
        round_to_pixels(double(r.x0) * ctx.bw), round_to_pixels(double(r.y0) * ctx.bh),
        round_to_pixels(double(r.x1) * ctx.bw), round_to_pixels(double(r.y1) * ctx.bh)};
    if (!ctx.seen.insert(px).second) continue;
    const double pw = double(r.x1 - r.x0) * ctx.bw;
    const double ph = double(r.y1 - r.y0) * ctx.bh;
    if (pw <= 0 || ph <= 0) continue;
    const std::size_t n = std::max<std::size_t>(unicode::count_spacing_chars(word->text), 1);
    if (!viewer::keep_highlight_box(pw, ph, n, ctx.bw, ctx.bh, std::min(ctx.page_w, ctx.page_h))) {
      continue;
    }
    ctx.boxes.push_back(r);
  }
}

// One render at a time runs in a worker; the cookie outlives every render, so a signal that
// lands late never writes freed memory.
pdf::RenderCookie& render_cookie() {
  static pdf::RenderCookie cookie;
  return cookie;
}
std::atomic<bool> g_render_running{false};

// Marks the request's render as the one abandon_current_render stops.
struct RunningRender {
  RunningRender() {
    render_cookie().reset();
    g_render_running.store(true);
  }
  ~RunningRender() { g_render_running.store(false); }
  RunningRender(const RunningRender&) = delete;
  RunningRender& operator=(const RunningRender&) = delete;
};

}  // namespace

void abandon_current_render() noexcept {
  if (g_render_running.load()) render_cookie().abort();
}

std::pair<std::int32_t, std::int32_t> render_size(float w, float h, float dpi, float max_side_px) {
  const double longer = std::isnan(h) ? w : std::max(w, h);
  const double by_dpi = double(dpi) / 72.0;
  const double by_side = std::max(double(max_side_px), 1.0) / std::max(longer, 1.0);
  const double s = std::isnan(by_side) ? by_dpi : std::min(by_dpi, by_side);
  return {round_to_side(w * s), round_to_side(h * s)};
}

protocol::WorkerResponse handle_render(WorkerEngines& engines,
                                       const protocol::request::Render& request) {
  const RunningRender running;
  auto document = open_worker_document(engines, request.path);
  if (!document) return document.error();
  const int count = document->page_count();
  if (request.page == 0 || request.page > static_cast<std::uint32_t>(count)) {
    return error("Page " + std::to_string(request.page) + " out of bounds");
  }
  auto page = document->load_page(static_cast<int>(request.page) - 1);
  if (!page) return error("Failed to get page: " + page.error().message);
  const float w = page->width();
  const float h = page->height();
  const auto [tw, th] = render_size(w, h, request.dpi, request.max_side_px);
  auto bitmap = page->render(tw, th, &render_cookie());
  if (render_cookie().aborted()) return error(std::string(kRenderAbandoned));
  if (!bitmap) return error("Failed to render bitmap: " + bitmap.error().message);

  protocol::response::Rendered out;
  out.width = static_cast<std::uint32_t>(bitmap->width);
  out.height = static_cast<std::uint32_t>(bitmap->height);

  auto chars = page->read_text_chars();
  HighlightContext ctx{*page,
                       chars ? &*chars : nullptr,
                       bitmap->width,
                       bitmap->height,
                       w,
                       h,
                       request.match_case,
                       request.exact,
                       {},
                       std::nullopt,
                       {}};
  for (const std::string& term : request.terms) {
    const std::string t(unicode::trim(term));
    if (t.empty()) continue;
    const bool whole_word = query::marks_whole_words_only(t, request.exact);
    bool had_candidate = false;
    search_engine(ctx, t, whole_word, had_candidate);
    if (had_candidate || request.match_case) continue;
    search_words(ctx, t);
  }
  out.native_boxes = std::move(ctx.boxes);
  out.page_width_pts = page->width();
  out.page_height_pts = page->height();
  out.rgba = std::move(bitmap->rgba);
  out.page_count = static_cast<std::uint32_t>(count);
  return out;
}

}  // namespace vorn::worker
