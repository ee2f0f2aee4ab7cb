// A developer tool: the marks the viewer draws on one page of an indexed PDF for a search, one
// line per mark with the text under it.
//
//   page-marks --db DB FILE PAGE QUERY
//
// QUERY is searched in the index DB as the window searches it (its default options); the
// page's highlight terms are built as the window builds them for the top hit on that page of
// FILE, or from the query alone when no hit is on that page. The page is rendered as the
// viewer's worker renders it at the fitted size, and the stored OCR words of the page add their
// marks as in the viewer. Standard error tells which hit was taken and the terms.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "core/db/connection.h"
#include "core/pdf/search.h"
#include "core/platform/path_key.h"
#include "core/query/file_details.h"
#include "core/query/smart.h"
#include "core/viewer/highlight_terms.h"
#include "core/page_layout/word_lines.h"
#include "core/worker/page_words.h"
#include "core/worker/render.h"
#include "core/worker/worker_main.h"

namespace {

using vorn::protocol::NormRect;

// The window's defaults: the fitted page's resolution and the result count of new settings.
constexpr float kFitDpi = 150.0f;
constexpr float kFitMaxSide = 2200.0f;
constexpr std::uint64_t kSearchLimit = 500;

int usage() {
  std::fprintf(stderr, "usage: page-marks --db DB FILE PAGE QUERY\n");
  return 2;
}

bool centre_inside(const NormRect& inner, const NormRect& box) {
  const float cx = (inner.x0 + inner.x1) / 2.0f;
  const float cy = (inner.y0 + inner.y1) / 2.0f;
  return cx >= box.x0 && cx <= box.x1 && cy >= box.y0 && cy <= box.y1;
}

// The text-layer characters under the mark; on a page without them, the stored words (OCR
// lines cut into their words) under it.
std::string text_under(const NormRect& mark, const std::vector<vorn::pdf::TextChar>& chars,
                       float page_w, float page_h,
                       const std::vector<vorn::protocol::OcrWordBox>& words) {
  std::string text = vorn::pdf::text_in_rect(
      chars, {mark.x0 * page_w, mark.y0 * page_h, mark.x1 * page_w, mark.y1 * page_h});
  if (!text.empty()) return text;
  for (const vorn::protocol::OcrWordBox& word : words) {
    if (!centre_inside(word.rect, mark)) continue;
    if (!text.empty()) text += ' ';
    text += word.text;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::string_view(argv[1]) != "--db") return usage();
  const std::string db_path = argv[2];
  const std::filesystem::path file = std::filesystem::absolute(argv[3]);
  const std::string_view page_arg = argv[4];
  const std::string query = argv[5];
  std::uint32_t page = 0;
  const auto [end, ec] = std::from_chars(page_arg.data(), page_arg.data() + page_arg.size(), page);
  if (ec != std::errc{} || end != page_arg.data() + page_arg.size() || page == 0) {
    std::fprintf(stderr, "page-marks: not a page number: %s\n", argv[4]);
    return 2;
  }

  auto conn = vorn::db::open_read_only_index_db(db_path);
  if (!conn) {
    std::fprintf(stderr, "page-marks: cannot open %s: %s\n", db_path.c_str(),
                 conn.error().message.c_str());
    return 1;
  }
  auto found = vorn::query::find_file_by_path_key(*conn, vorn::platform::make_path_key(file).key);
  if (!found) {
    std::fprintf(stderr, "page-marks: %s\n", found.error().message.c_str());
    return 1;
  }
  if (!*found) {
    std::fprintf(stderr, "page-marks: %s is not in the index\n", file.c_str());
    return 1;
  }
  const std::int64_t file_id = (*found)->first;

  vorn::query::SearchRequest request;
  request.query = query;
  request.limit = kSearchLimit;
  auto outcome = vorn::query::run_smart_search(*conn, request);
  if (!outcome) {
    std::fprintf(stderr, "page-marks: search failed: %s\n", outcome.error().message.c_str());
    return 1;
  }
  std::optional<vorn::viewer::PageHitWords> hit;
  for (std::size_t k = 0; k < outcome->hits.size(); ++k) {
    const auto& h = outcome->hits[k];
    if (h.file_id != file_id || h.page_num != page) continue;
    hit = vorn::viewer::PageHitWords{h.snippet, h.extra_terms};
    std::fprintf(stderr, "hit %zu of %zu, its words:", k + 1, outcome->hits.size());
    for (const std::string& w : vorn::viewer::snippet_highlight_texts(h.snippet)) {
      std::fprintf(stderr, " [%s]", w.c_str());
    }
    for (const std::string& w : h.extra_terms) std::fprintf(stderr, " [%s]", w.c_str());
    std::fputc('\n', stderr);
    break;
  }
  if (!hit) std::fprintf(stderr, "no hit on that page (%zu hits)\n", outcome->hits.size());
  const std::vector<std::string> terms =
      vorn::viewer::page_highlight_terms(query, hit, {}, false, false);
  std::fprintf(stderr, "terms:");
  for (const std::string& t : terms) std::fprintf(stderr, " [%s]", t.c_str());
  std::fputc('\n', stderr);

  // The page is drawn and read as the viewer's worker does it, within its memory bounds.
  vorn::worker::bound_pdf_engine_memory();
  vorn::worker::WorkerEngines engines;
  vorn::protocol::request::Render render{file, page, kFitDpi, kFitMaxSide, terms, false, false};
  vorn::protocol::WorkerResponse reply = vorn::worker::handle_render(engines, render);
  if (const auto* error = std::get_if<vorn::protocol::response::Error>(&reply)) {
    std::fprintf(stderr, "page-marks: %s\n", error->message.c_str());
    return 1;
  }
  const auto* frame = std::get_if<vorn::protocol::response::Rendered>(&reply);
  if (!frame) {
    std::fprintf(stderr, "page-marks: unexpected reply from the render request\n");
    return 1;
  }
  auto boxes = vorn::query::load_page_ocr_boxes(*conn, file_id, page);
  if (!boxes) {
    std::fprintf(stderr, "page-marks: %s\n", boxes.error().message.c_str());
    return 1;
  }
  std::optional<vorn::viewer::StoredWords> stored;
  if (*boxes) stored = vorn::viewer::StoredWords{std::move((*boxes)->boxes), (*boxes)->text_layer};
  const std::vector<NormRect> marks = vorn::viewer::page_highlight_boxes(
      frame->native_boxes, stored, terms, false, false, frame->width, frame->height,
      std::min(frame->page_width_pts, frame->page_height_pts));

  std::vector<vorn::pdf::TextChar> chars;
  if (auto document = vorn::worker::open_worker_document(engines, file)) {
    if (auto p = document->load_page(static_cast<int>(page) - 1)) {
      if (auto read = p->read_text_chars()) chars = std::move(*read);
    }
  }
  const std::vector<vorn::protocol::OcrWordBox> words =
      stored ? vorn::page_layout::split_line_boxes(stored->words)
             : std::vector<vorn::protocol::OcrWordBox>{};
  for (const NormRect& mark : marks) {
    const std::string text =
        text_under(mark, chars, frame->page_width_pts, frame->page_height_pts, words);
    std::printf("%s\n", text.c_str());
  }
  std::fprintf(stderr, "%zu marks\n", marks.size());
  return 0;
}
