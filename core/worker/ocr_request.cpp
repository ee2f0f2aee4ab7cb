#include "core/worker/ocr_request.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <span>

#include "core/log/log.h"
#include "core/ort/runtime_folder.h"
#include "core/pdf/placed_lines.h"
#include "core/unicode/unicode.h"
#include "core/page_layout/reading.h"
#include "core/worker/file_bytes.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/ocr_need.h"
#include "core/worker/ocr_regions.h"
#include "core/worker/ocr_start.h"
#include "core/worker/page_words.h"
#include "core/worker/pixels.h"
#include "core/worker/resources.h"
#include "core/worker/worker_main.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

constexpr float kMinOcrDpi = 100, kMaxOcrDpi = 300;
constexpr double kMaxWholePageSide = 2200;
// The page every line is read as if it stood on: its longer side, in points, gets at most
// kMaxWholePageSide pixels.
constexpr double kFrameSidePoints = ocr_rec::kDetectionFrameSidePoints;
// A band reaches this far across the page before the page is read in tiles.
constexpr std::int32_t kMaxBandWidth = 3 * static_cast<std::int32_t>(kMaxWholePageSide);
// Neighbouring bands share this share of a band: a line cut at one band's edge lies whole in the
// next, up to an eighth of a page high.
constexpr double kBandOverlap = 0.125;
// Densities scanners write; one outside them says nothing of the size of the paper.
constexpr double kMinScanDpi = 100, kMaxScanDpi = 300;
// The most pixels a scanned page is drawn with, and one band of it (a drawn band and its RGB
// copy take 7 bytes a pixel).
constexpr double kMaxScanPixels = 64e6;
constexpr double kMaxBandPixels = 12e6;
// The longest side a scan read in one image keeps its own pixels up to.
constexpr double kKeptScanSide = 1.25 * kMaxWholePageSide;
// A scan's print up to this much longer than an A4 page's side is still read as one page.
constexpr double kFrameSlack = 1.02;
// The time a page read in one image may take, each further band, and the most any page takes.
constexpr std::size_t kPageSeconds = 45, kBandSeconds = 30, kMostPageSeconds = 600;

protocol::response::Error error(const std::string& message, bool transient) {
  return protocol::response::Error{to_valid_utf8(message), false, transient};
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

std::pair<std::int32_t, std::int32_t> whole_page_ocr_size(float w, float h, float dpi) {
  const double longer = std::isnan(h) ? w : std::max(w, h);
  const double by_dpi = double(dpi) / 72.0;
  const double by_side = kMaxWholePageSide / std::max(longer, 1.0);
  const double s = std::isnan(by_side) ? by_dpi : std::min(by_dpi, by_side);
  return {round_to_side(w * s), round_to_side(h * s)};
}

namespace {

// Pieces of `length` pixels, at most `limit` long, that overlap by kBandOverlap of `limit`: each
// piece's start and end, and the start and end of the part it keeps (the middles of the
// overlaps).
struct Piece {
  std::int32_t start = 0, end = 0;
  double keep_from = 0, keep_to = 0;
};

std::vector<Piece> cut_into_pieces(std::int32_t length, std::int32_t limit) {
  if (length <= limit) return {Piece{0, length, 0, static_cast<double>(length)}};
  const double overlap = kBandOverlap * limit;
  const auto count = static_cast<std::int32_t>(
      std::ceil((length - overlap) / (static_cast<double>(limit) - overlap)));
  const double step = static_cast<double>(length - limit) / (count - 1);
  std::vector<Piece> pieces;
  for (std::int32_t k = 0; k < count; ++k) {
    const auto start = static_cast<std::int32_t>(std::lround(k * step));
    pieces.push_back(Piece{start, std::min(length, start + limit), 0, 0});
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    pieces[k].keep_from = k == 0 ? 0 : (pieces[k - 1].end + pieces[k].start) / 2.0;
    pieces[k].keep_to =
        k + 1 == pieces.size() ? length : (pieces[k].end + pieces[k + 1].start) / 2.0;
  }
  return pieces;
}

// The longer side, in points, of the paper a scan shows. A density scanners use tells it from
// the page's side. Past them the density was written in other units or the picture placed on a
// page far smaller or larger than its paper: the paper is taken for A4 where the densities
// scanners use allow it, between the page and the picture drawn at the resolution asked for.
double scan_print_side(double page_side, double density, double by_dpi) {
  const double pixels = page_side * density;
  if (density > kMaxScanDpi / 72) {
    return std::clamp(kFrameSidePoints, page_side, std::max(page_side, pixels / by_dpi));
  }
  if (density < kMinScanDpi / 72) {
    return std::clamp(kFrameSidePoints, std::min(page_side, pixels / (kMaxScanDpi / 72)),
                      page_side);
  }
  return page_side;
}

// Whether a `width` x `height` rectangle has the shape of a sheet of paper: ISO A and B, Letter,
// Legal, Tabloid, a flatbed's Letter-wide A4.
bool paper_shaped(double width, double height) {
  static constexpr double kPaperShapes[] = {0.7071, 0.7727, 0.6071, 0.6471, 0.7265};
  const double shape = std::min(width, height) / std::max(width, height);
  return std::any_of(std::begin(kPaperShapes), std::end(kPaperShapes),
                     [&](double paper) { return std::fabs(shape / paper - 1) < 0.02; });
}

// Whether a scan's picture, `density` on a `w` x `h` point page, shows a sheet of paper
// stretched over a page of another shape (an A4 scan over a square sheet): its pixels have the
// shape of paper, the page's sides do not.
bool stretched_over_page(float w, float h, const ScanDensity& density) {
  if (!(density.across > 0) || !(density.down > 0)) return false;
  const double skew =
      std::max(density.across, density.down) / double(std::min(density.across, density.down));
  // A page of a sheet's shape holds the picture in the shape it was meant to be seen in, and a
  // fax's pixels are twice as tall as wide on any page.
  if (skew < 1.02 || (skew > 1.9 && skew < 2.2) || paper_shaped(w, h)) return false;
  return paper_shaped(double(w) * density.across, double(h) * density.down);
}

}  // namespace

std::uint32_t ocr_page_seconds(std::size_t bands) {
  const std::size_t more = bands > 1 ? bands - 1 : 0;
  return static_cast<std::uint32_t>(std::min<std::size_t>(
      kPageSeconds + kBandSeconds * std::min<std::size_t>(more, 1000), kMostPageSeconds));
}

PageBands plan_page_bands(float w, float h, float dpi, std::optional<ScanDensity> scan_density) {
  PageBands plan;
  const bool scanned = scan_density && scan_density->finer() > 0 && w > 0 && h > 0;
  // A picture of a sheet of paper stretched over a page of another shape is drawn in its own
  // shape: drawn in the page's, its letters come out wider or narrower than they were printed,
  // and fewer of them are read. The page is then planned as the size it would have unstretched.
  if (scanned && stretched_over_page(w, h, *scan_density)) {
    w = static_cast<float>(w * scan_density->across / scan_density->finer());
    h = static_cast<float>(h * scan_density->down / scan_density->finer());
  }
  const double longer = std::isnan(h) ? w : std::max(w, h);
  const double by_dpi = double(dpi) / 72.0;
  double scale = by_dpi;
  // Pixels of the drawn page per point of print as it stood on paper.
  double print_scale = by_dpi;
  if (scanned) {
    // A scan is drawn at its picture's own resolution, whatever size the page says it has: a
    // picture placed on a page small for it (its density written in pixels per centimetre, a
    // page printed two-up) keeps its pixels, and one stretched over a large sheet is not drawn
    // at many times them. A coarse scan is still drawn at the resolution asked for, up to twice
    // its own. Pixels that are not square (a fax's) are drawn at the finer of their densities.
    const double density = scan_density->finer();
    scale = by_dpi > density && by_dpi <= 2 * density ? by_dpi : density;
    const double page_pixels = double(w) * h * scale * scale;
    if (page_pixels > kMaxScanPixels) scale *= std::sqrt(kMaxScanPixels / page_pixels);
    const double print_side = scan_print_side(longer, density, by_dpi);
    print_scale = scale * longer / print_side;
    // A print no larger than an A4 page is one image, as a drawn page of that size is: cut
    // into bands, it would be read about twice. A picture far larger than such a page is drawn
    // at kMaxWholePageSide pixels on its longer side: more do not read it better but take
    // longer to; one a little larger keeps its own, as drawn smaller its letters lose strokes.
    if (print_side <= kFrameSidePoints * kFrameSlack) {
      const double side = longer * scale;
      const double fit = side <= kKeptScanSide ? 1.0 : kMaxWholePageSide / side;
      plan.width = round_to_side(w * scale * fit);
      plan.height = round_to_side(h * scale * fit);
      plan.pixels_per_point = static_cast<float>(print_scale * fit);
      plan.bands.push_back(PageBand{pdf::PixelBox{0, 0, plan.width, plan.height}, {0, 0, 1, 1}});
      return plan;
    }
  } else {
    const double whole = std::min(by_dpi, kMaxWholePageSide / std::max(longer, 1.0));
    const double frame = std::min(by_dpi, kMaxWholePageSide / kFrameSidePoints);
    if (!(whole < frame)) {
      const auto [pw, ph] = whole_page_ocr_size(w, h, dpi);
      plan.width = pw;
      plan.height = ph;
      plan.pixels_per_point = static_cast<float>(pw) / std::max(w, 1.0f);
      plan.bands.push_back(PageBand{pdf::PixelBox{0, 0, pw, ph}, {0, 0, 1, 1}});
      return plan;
    }
  }
  // Each band is an image of its own, as large as an A4 page drawn at the resolution asked
  // for would be at the page's print size, and within the memory one drawing may take.
  plan.width = round_to_side(w * scale);
  plan.height = round_to_side(h * scale);
  plan.pixels_per_point = static_cast<float>(print_scale);
  const double grow = std::max(1.0, print_scale / by_dpi);
  auto side = static_cast<std::int32_t>(std::lround(kMaxWholePageSide * grow));
  const std::int32_t band_width = 3 * side;
  const std::int32_t across = plan.width <= band_width ? plan.width : side;
  if (double(across) * side > kMaxBandPixels) {
    side = std::max<std::int32_t>(static_cast<std::int32_t>(kMaxBandPixels / across),
                                  static_cast<std::int32_t>(kMaxWholePageSide) / 2);
  }
  const std::vector<Piece> rows = cut_into_pieces(plan.height, side);
  const std::vector<Piece> columns = cut_into_pieces(plan.width, across);
  for (const Piece& row : rows) {
    for (const Piece& column : columns) {
      const double bw = column.end - column.start, bh = row.end - row.start;
      plan.bands.push_back(PageBand{pdf::PixelBox{column.start, row.start, column.end, row.end},
                                    {static_cast<float>((column.keep_from - column.start) / bw),
                                     static_cast<float>((row.keep_from - row.start) / bh),
                                     static_cast<float>((column.keep_to - column.start) / bw),
                                     static_cast<float>((row.keep_to - row.start) / bh)}});
    }
  }
  return plan;
}

namespace {

// The words of a page as OCR read them, on the page, in reading order. `rest[k]`: word k is the
// rest of a word broken at a line's end, the word before it that word's first piece.
struct ReadWords {
  std::vector<protocol::OcrWordBox> words;
  std::vector<bool> rest;
};

// In the form page texts are stored in: the recognizer writes fullwidth brackets and colons for
// the ASCII ones of Latin lines.
void normalize_read_texts(std::vector<protocol::OcrWordBox>& words) {
  for (protocol::OcrWordBox& word : words) word.text = unicode::normalize_nfkc(word.text);
}

// `words` (in reading order, on the page) with the words broken at a line's end joined, read on
// the page turned upright by `turn`. A hyphen between letters that joins its rest is a guess
// the whole document settles: it is written U+00AD until then.
ReadWords join_line_breaks(std::vector<protocol::OcrWordBox> words, const pdf::Page& page,
                           ocr::Turn turn) {
  const bool sideways = turn == ocr::Turn::clockwise || turn == ocr::Turn::counter_clockwise;
  const float width = sideways ? page.height() : page.width();
  const float height = sideways ? page.width() : page.height();
  std::vector<pdf::PlacedWord> placed;
  placed.reserve(words.size());
  for (const protocol::OcrWordBox& word : words) {
    const protocol::NormRect r = turned_rect(word.rect, turn);
    placed.push_back({word.text, r.x0 * width, r.y0 * height, r.x1 * width, r.y1 * height});
  }
  ReadWords out;
  out.words.reserve(words.size());
  out.rest.reserve(words.size());
  std::vector<pdf::PlacedReading> readings = pdf::join_placed_breaks(placed);
  for (std::size_t k = 0; k < readings.size(); ++k) {
    pdf::PlacedReading& read = readings[k];
    // A hyphen before a conjunction the page leaves at the line's end (a suspended one) stays.
    if (read.guessed && k + 1 < readings.size() && readings[k + 1].rest) {
      std::size_t last = read.text.size();
      while (last > 0 && (static_cast<unsigned char>(read.text[last - 1]) & 0xC0) == 0x80) --last;
      if (last > 0) read.text.replace(last - 1, std::string::npos, "\u00AD");
    }
    out.words.push_back({std::move(read.text), words[read.word].rect});
    out.rest.push_back(read.rest);
  }
  return out;
}

// A box's words, each with its share of the box along the line (by letters): a line read as one
// box is taken word by word where tiles meet.
std::vector<protocol::OcrWordBox> words_of_box(const protocol::OcrWordBox& box) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // start, end in the text
  for (std::size_t i = 0; i < box.text.size();) {
    if (box.text[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(box.text.find(' ', i), box.text.size());
    spans.emplace_back(i, end);
    i = end;
  }
  if (spans.size() < 2) return {box};
  const protocol::NormRect& r = box.rect;
  const bool across = r.x1 - r.x0 >= r.y1 - r.y0;
  const float from = across ? r.x0 : r.y0, length = across ? r.x1 - r.x0 : r.y1 - r.y0;
  const auto total = static_cast<float>(box.text.size());
  std::vector<protocol::OcrWordBox> out;
  for (const auto& [start, end] : spans) {
    protocol::NormRect part = r;
    const float a = from + length * static_cast<float>(start) / total;
    const float b = from + length * static_cast<float>(end) / total;
    (across ? part.x0 : part.y0) = a;
    (across ? part.x1 : part.y1) = b;
    out.push_back({box.text.substr(start, end - start), part});
  }
  return out;
}

// Whether the centre of `rect` lies in `keep` (both normalised to one image).
bool centre_in(const protocol::NormRect& rect, const protocol::NormRect& keep) {
  const float x = (rect.x0 + rect.x1) / 2, y = (rect.y0 + rect.y1) / 2;
  return x >= keep.x0 && x <= keep.x1 && y >= keep.y0 && y <= keep.y1;
}

// The words of a whole page read band by band, on the page, in the order a reader reads them
// on the page turned upright.
Result<ReadWords> read_whole_page(ocr::OcrEngine& engine, const pdf::Page& page, float dpi) {
  const std::optional<ScanDensity> scan_density = scan_pixels_per_point(page);
  const PageBands plan = plan_page_bands(page.width(), page.height(), dpi, scan_density);
  tell_still_working(ocr_page_seconds(plan.bands.size()));
  // Only a scan can be fed in turned: a page its producer drew (a slide, a drawing) stands as
  // the page shows it, and is read without the sample that tells a turn.
  std::optional<ocr::Turn> turn;
  if (!scan_density) turn = ocr::Turn::none;
  std::vector<protocol::OcrWordBox> words;
  for (const PageBand& band : plan.bands) {
    auto bitmap = page.render_area(plan.width, plan.height, band.box);
    if (!bitmap) return make_error("cannot draw the page: " + bitmap.error().message);
    auto image = convert_bitmap_to_rgb(*bitmap);
    if (!image) return make_error("cannot convert the drawn page to RGB");
    bitmap->rgba = {};
    // Tiles side by side: a line crossing a seam lies whole in neither tile, so each reads its
    // part of it, and the line's words are taken where they stand instead.
    const bool tiled = band.keep.x0 > 0 || band.keep.x1 < 1;
    const protocol::NormRect lines_kept = tiled ? protocol::NormRect{0, 0, 1, 1} : band.keep;
    auto read =
        engine.read_page_image(*image, ocr::PageFrame{plan.pixels_per_point, lines_kept, turn});
    if (!read) return std::unexpected(read.error());
    // The first band with words tells the page's turn for the others.
    if (!turn && !read->words.empty()) turn = read->turn;
    const auto W = static_cast<float>(plan.width), H = static_cast<float>(plan.height);
    const Placement placement{band.box.left / W, band.box.top / H,
                              (band.box.right - band.box.left) / W,
                              (band.box.bottom - band.box.top) / H};
    for (protocol::OcrWordBox& word : read->words) {
      if (!tiled) {
        words.push_back({std::move(word.text), place_on_page(word.rect, placement)});
        continue;
      }
      for (protocol::OcrWordBox& piece : words_of_box(word)) {
        if (!centre_in(piece.rect, band.keep)) continue;
        words.push_back({std::move(piece.text), place_on_page(piece.rect, placement)});
      }
    }
  }
  const ocr::Turn page_turn = turn.value_or(ocr::Turn::none);
  std::vector<protocol::OcrWordBox> upright;
  upright.reserve(words.size());
  for (const protocol::OcrWordBox& word : words) {
    upright.push_back({word.text, turned_rect(word.rect, page_turn)});
  }
  // Columns are read one after the other, not line by line across the page.
  std::vector<protocol::OcrWordBox> ordered;
  ordered.reserve(words.size());
  std::vector<bool> taken(words.size(), false);
  for (const std::size_t i : page_layout::words_in_reading_order(upright)) {
    if (i >= words.size() || taken[i]) continue;
    taken[i] = true;
    ordered.push_back(std::move(words[i]));
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!taken[i]) ordered.push_back(std::move(words[i]));
  }
  normalize_read_texts(ordered);
  return join_line_breaks(std::move(ordered), page, page_turn);
}

// The words of a page's pictures, each drawn and read on its own, on the page. Pictures that
// cannot be drawn (too small at any resolution) show none.
Result<ReadWords> read_page_regions(ocr::OcrEngine& engine, const pdf::Page& page, float dpi,
                                    std::span<const protocol::NormRect> regions) {
  std::vector<protocol::OcrWordBox> words;
  auto crops = render_ocr_regions(page, dpi, regions);
  while (auto crop = crops.next()) {
    auto read = engine.read_image(crop->image);
    if (!read) return std::unexpected(read.error());
    for (protocol::OcrWordBox& word : *read) {
      words.push_back({std::move(word.text), place_on_page(word.rect, crop->placement)});
    }
  }
  normalize_read_texts(words);
  // A picture of text breaks its words at its lines' ends as a page does.
  return join_line_breaks(std::move(words), page, ocr::Turn::none);
}

}  // namespace

protocol::WorkerResponse handle_ocr(WorkerEngines& engines, const protocol::request::Ocr& request) {
  auto log = log::get("vornpdf::ocr");
  if (auto started = ensure_ocr_engine(engines); !started) {
    return error("OCR unavailable: " + started.error().message, true);
  }
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return error("Pdfium unavailable for OCR: " + bound.error().message, true);
  }
  {
    errno = 0;
    std::ifstream probe(request.path, std::ios::binary);
    if (!probe) return error("Failed to open file for OCR: " + io_error_text(request.path), true);
  }
  auto doc = engines.pdfium->open_file(request.path);
  if (!doc) return error("Failed to load PDF for OCR: " + doc.error().message, false);
  const float dpi = std::clamp(request.dpi, kMinOcrDpi, kMaxOcrDpi);
  const auto count = static_cast<std::uint32_t>(doc->page_count());

  protocol::response::OcrDone out;
  for (const std::uint32_t p : request.pages) {
    if (p == 0 || p > count) {
      log->warn("OCR asked for page {} of a document of {} pages", p, count);
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    auto page = doc->load_page(static_cast<int>(p) - 1);
    if (!page) {
      log->warn("OCR could not load page {}: {}", p, page.error().message);
      continue;
    }
    const auto read_page = [&] {
      return request.regions.empty()
                 ? read_whole_page(*engines.ocr_engine, *page, dpi)
                 : read_page_regions(*engines.ocr_engine, *page, dpi, request.regions);
    };
    auto read = read_page();
    if (!read && engines.ocr_engine->on_gpu()) {
      log->warn("OCR on the GPU failed on page {}, using the CPU: {}", p, read.error().message);
      retire_ocr_gpu_attempts();
      auto cpu = engines.create_ocr_engine
                     ? engines.create_ocr_engine(
                           ort::locate_runtime_resources() / ort::kModelsFolder, false)
                     : Result<std::unique_ptr<ocr::OcrEngine>>(make_error("no OCR engine"));
      if (!cpu) {
        log->warn("OCR failed on page {}: {}", p, cpu.error().message);
        continue;
      }
      engines.ocr_engine = std::move(*cpu);
      read = read_page();
    }
    if (!read) {
      log->warn("OCR failed on page {}: {}", p, read.error().message);
      continue;
    }
    log->debug("OCR breakdown: {:.1f}ms, {} boxes (page {}, gpu {})", ms_since(started),
               read->words.size(), p, engines.ocr_engine->on_gpu());
    protocol::OcrPageOutput page_out;
    page_out.page_num = p;
    for (std::size_t k = 0; k < read->words.size(); ++k) {
      // The rest of a broken word goes on with its first piece.
      if (!page_out.text.empty() && !read->rest[k]) page_out.text.push_back(' ');
      page_out.text += read->words[k].text;
    }
    page_out.words = std::move(read->words);
    out.pages.push_back(std::move(page_out));
  }
  return out;
}

}  // namespace vorn::worker
