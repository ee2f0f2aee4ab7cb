// Scanned pages: the skew of a page that sits slightly askew read from its detected lines, lines
// cut out along it, and straight and turned page images in image-only PDFs read by the real
// worker process.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/protocol/messages.h"
#include "core/worker/ocr_skew.h"
#include "core/worker_pool/client.h"
#include "tests/core/ocr_rec/test_pages.h"
#include "tests/support/files.h"
#include "tests/support/helvetica_widths.h"
#include "tests/support/pdf_file.h"
#include "tests/support/temp_home.h"
#include "tests/support/worker_reply.h"

namespace vorn::worker {
namespace {

using namespace std::chrono_literals;
using ocr_rec::DetectedBox;
using ocr_rec::Point;
using testing::grey_of;
using testing::GreyImage;
using testing::helvetica_width;
using testing::image_only_pdf;
using testing::quarter_turns;
using testing::turn_page;

constexpr float kDegree = std::numbers::pi_v<float> / 180;

// The detector's box for a rectangle of `length` x `thickness` centred at (cx, cy) and turned by
// `degrees`: corners top-left, top-right, bottom-right, bottom-left.
DetectedBox turned_box(float cx, float cy, float length, float thickness, float degrees) {
  const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const auto at = [&](float a, float b) { return Point{cx + a * c - b * s, cy + a * s + b * c}; };
  const float l = length / 2, t = thickness / 2;
  return DetectedBox{{at(-l, -t), at(l, -t), at(l, t), at(-l, t)}, 0.9f};
}

TEST(OcrSkew, PageSkewIsTheLengthWeightedMedianOfItsLongLines) {
  struct Case {
    const char* what;
    std::vector<DetectedBox> boxes;
    std::optional<float> degrees;
  };
  std::vector<DetectedBox> page;  // body lines at 1.2 degrees, words and a label at odd angles
  for (int i = 0; i < 8; ++i) page.push_back(turned_box(800, 200 + 40.0f * i, 1400, 30, 1.2f));
  for (int i = 0; i < 10; ++i) page.push_back(turned_box(300, 600 + 40.0f * i, 60, 30, -6));
  page.push_back(turned_box(900, 900, 500, 30, 7));
  page.push_back(turned_box(1500, 900, 30, 600, 90));  // a turned line of a table head
  std::vector<DetectedBox> falling;
  for (int i = 0; i < 5; ++i) falling.push_back(turned_box(800, 200 + 40.0f * i, 900, 30, -2.5f));
  const Case cases[] = {
      {"a page of lines at 1.2 degrees", page, 1.2f},
      {"lines falling the other way", falling, -2.5f},
      {"straight lines",
       {turned_box(800, 200, 1400, 30, 0), turned_box(800, 240, 1400, 30, 0)},
       std::nullopt},
      {"below a tenth of a degree", {turned_box(800, 200, 1400, 30, 0.05f)}, std::nullopt},
      {"text drawn turned, not fed in askew", {turned_box(800, 200, 1400, 30, 25)}, std::nullopt},
      {"only short words",
       {turned_box(100, 100, 60, 30, 3), turned_box(200, 100, 80, 30, 3)},
       std::nullopt},
      {"no boxes", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> skew = estimate_page_skew(c.boxes);
    ASSERT_EQ(skew.has_value(), c.degrees.has_value()) << c.what;
    if (skew) EXPECT_NEAR(*skew / kDegree, *c.degrees, 0.1f) << c.what;
  }
}

TEST(OcrSkew, ALineCutAlongTheSkewIsStraightAndItsPartsComeBackUpright) {
  // A dark band 8 pixels thick climbing 2 degrees across a white 400 x 100 image.
  const float angle = -2 * kDegree;
  ocr::RgbImage image{400, 100, std::vector<std::uint8_t>(400 * 100 * 3, 255)};
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 400; ++x) {
      const float across = -(x - 200.0f) * std::sin(angle) + (y - 50.0f) * std::cos(angle);
      if (std::abs(across) <= 4) {
        std::fill_n(image.pixels.begin() + (y * 400 + x) * 3, 3, std::uint8_t{0});
      }
    }
  }
  const DetectedBox box = turned_box(200, 50, 360, 20, -2);
  const LineFrame frame = frame_along(box.points, angle);
  EXPECT_NEAR(frame.width, 360, 0.5f);
  EXPECT_NEAR(frame.height, 20, 0.5f);
  const ocr::RgbImage cut = cut_along(image, frame);
  ASSERT_EQ(cut.width, 360u);
  ASSERT_EQ(cut.height, 20u);
  // Straightened, the band fills the same rows from one end to the other.
  for (std::uint32_t x : {2u, 180u, 357u}) {
    for (std::uint32_t y = 0; y < cut.height; ++y) {
      const int value = cut.pixels[(y * cut.width + x) * 3];
      if (y >= 8 && y <= 11) EXPECT_LT(value, 60) << x << ", " << y;
      if (y <= 4 || y >= 15) EXPECT_GT(value, 200) << x << ", " << y;
    }
  }
  // The whole frame comes back as the box's upright bounds; its left tenth as the part of them
  // at the left end, which sits lower because the line climbs.
  const protocol::NormRect whole = upright_rect_of(frame, 0, 1, 400, 100);
  EXPECT_NEAR(whole.x0 * 400, 20, 1);
  EXPECT_NEAR(whole.x1 * 400, 380, 1);
  EXPECT_NEAR(whole.y0 * 100, 50 - 10 - 180 * std::sin(2 * kDegree), 1);
  EXPECT_NEAR(whole.y1 * 100, 50 + 10 + 180 * std::sin(2 * kDegree), 1);
  const protocol::NormRect left = upright_rect_of(frame, 0, 0.1f, 400, 100);
  EXPECT_NEAR(left.x1 * 400, 56, 1);
  EXPECT_GT(left.y0, whole.y0 + 0.05f);
  EXPECT_NEAR(left.y1, whole.y1, 0.01f);
}

class ScannedPage : public testing::WorkerProcessTest {
 protected:
  void SetUp() override {
    folder_ = home_.path() / "pdfs";
    std::filesystem::create_directories(folder_);
    WorkerProcessTest::SetUp();
  }

  std::filesystem::path write_pdf(const std::string& name, const std::string& bytes) {
    testing::write_file(folder_ / name, bytes);
    return folder_ / name;
  }

  // The words of the PDF's first page with their boxes, from its text layer.
  std::vector<protocol::OcrWordBox> words_of(const std::string& name, const std::string& pdf) {
    return expect<protocol::response::Words>(protocol::request::ReadWords{write_pdf(name, pdf), 1})
        .words;
  }

  protocol::response::OcrDone ocr_page(const std::filesystem::path& path) {
    return expect<protocol::response::OcrDone>(
        protocol::request::Ocr{path, {1}, protocol::kPageOcrDpi, {}});
  }

  std::filesystem::path folder_;
};

// Long lines of 10-point text at 13-point spacing from `top` (on a letter page), each line's
// words in a different order; `count` lines of `chars` characters.
std::vector<testing::PageText> body_lines(int count = 40, std::size_t chars = 80, float top = 90,
                                          float left = 54) {
  static const char* const kWords[] = {
      "measurement", "supply",   "voltage", "current",  "sample",  "battery",  "station",
      "pressure",    "column",   "quarter", "harvest",  "reading", "window",   "library",
      "program",     "winter",   "garden",  "machine",  "thunder", "ordinary", "captain",
      "kitchen",     "mountain", "history", "document", "village", "printer",  "balance"};
  std::vector<testing::PageText> lines;
  for (int line = 0; line < count; ++line) {
    std::string text;
    for (std::size_t k = 0; text.size() < chars; ++k) {
      text += std::string(text.empty() ? "" : " ") + kWords[(line * 5 + k * 3) % std::size(kWords)];
    }
    lines.push_back({left, top + 13.0f * line, 10, text});
  }
  return lines;
}

// A page of body text to be scanned: a block of `lines` lines of `chars` characters, repeated
// `parts` times down the page, each block `part_height` points below the last.
struct SourcePage {
  float width = 612, height = 792;
  int lines = 40;
  std::size_t chars = 80;
  float top = 90, left = 54;
  int parts = 1;
  float part_height = 0;
};

constexpr SourcePage kLetterPage{};
// A page smaller than A4: a booklet's, a notice's A6.
constexpr SourcePage kSmallPage{
    .width = 298, .height = 420, .lines = 22, .chars = 44, .top = 40, .left = 24};
constexpr SourcePage kA4Page{
    .width = 595, .height = 842, .lines = 50, .chars = 80, .top = 60, .left = 40};

std::string make_source(const SourcePage& page) {
  std::vector<testing::PageText> lines;
  for (int part = 0; part < page.parts; ++part) {
    const float top = page.top + page.part_height * static_cast<float>(part);
    for (testing::PageText& line : body_lines(page.lines, page.chars, top, page.left)) {
      lines.push_back(std::move(line));
    }
  }
  return testing::make_text_pdf(page.width, page.height, lines);
}

// How many of `want` (words with their boxes on the source page) `got` holds where the scan
// shows them: a read word of the same text whose box holds the word's centre, carried to the scan
// by `to_scan`, and, where `tallest` is set, is less than `tallest` times the word's height.
std::size_t found_in_place(const std::vector<protocol::OcrWordBox>& want,
                           const std::vector<protocol::OcrWordBox>& got,
                           const std::function<protocol::NormPoint(float, float)>& to_scan,
                           std::string& missed, float tallest = 0) {
  std::size_t found = 0;
  for (const protocol::OcrWordBox& w : want) {
    const protocol::NormPoint c = to_scan((w.rect.x0 + w.rect.x1) / 2, (w.rect.y0 + w.rect.y1) / 2);
    const float height = w.rect.y1 - w.rect.y0;
    const bool on_it = std::any_of(got.begin(), got.end(), [&](const protocol::OcrWordBox& g) {
      return g.text == w.text && g.rect.x0 <= c.x && c.x <= g.rect.x1 && g.rect.y0 <= c.y &&
             c.y <= g.rect.y1 && (tallest == 0 || g.rect.y1 - g.rect.y0 < tallest * height);
    });
    if (on_it) {
      ++found;
    } else {
      missed += w.text + " ";
    }
  }
  return found;
}

// Where a page's word centre (x, y), page-normalised, lies on the scan of the page turned by
// `degrees` about its centre.
protocol::NormPoint on_turned_scan(float x, float y, float degrees, const GreyImage& scan) {
  if (degrees == 0) return {x, y};
  const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const float dx = (x - 0.5f) * scan.width, dy = (y - 0.5f) * scan.height;
  return {0.5f + (dx * c - dy * s) / scan.width, 0.5f + (dx * s + dy * c) / scan.height};
}

// A source page, scanned (or read as made), read by OCR through the worker at the index's OCR
// resolution, and at least `percent_found` of its words found where the page has them.
struct ScanCase {
  const char* name;
  SourcePage page;
  std::size_t more_words_than;  // the source page's words, to be sure it is the page meant
  float scan_dpi;               // 0: the page itself is read, not a scan of it
  float turn = 0;               // degrees the sheet sits turned in the scanner's feed
  float written_dpi = 0;        // the density the scan's PDF declares, where not `scan_dpi`
  std::optional<std::pair<float, float>> sheet =
      std::nullopt;  // the page in points the scan is stretched over
  std::size_t percent_found = 97;
  std::optional<std::size_t> percent_extra =
      std::nullopt;   // at most so many more words read than the page has
  float tallest = 0;  // see found_in_place
};

const ScanCase kScans[] = {
    // Body text scanned at 200 dpi in grey, straight and turned by a degree as most scans are.
    // Straight, drawn at 150 dpi, the word spaces of such print blur shut and most of a line's
    // words run together; turned, an upright cut of a line takes in half the lines above and
    // below it (hence no read box much taller than its word).
    {.name = "Straight",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .tallest = 2.5f},
    {.name = "TurnedADegree",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .turn = 1,
     .tallest = 2.5f},
    // A scan at 200 dpi whose image tool wrote another density (pixels per centimetre read as
    // per inch, a 600 dpi default) sits on a page small for its picture: it is read at its
    // picture's pixels, where it was drawn at the resolution asked for of that small page and
    // its letters were a few pixels high.
    {.name = "Written508Dpi",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .written_dpi = 508,
     .percent_found = 95},
    {.name = "Written508DpiTurned",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .turn = 1.5f,
     .written_dpi = 508,
     .percent_found = 95},
    {.name = "Written600Dpi",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .written_dpi = 600,
     .percent_found = 95},
    {.name = "Written400DpiTurned",
     .page = kLetterPage,
     .more_words_than = 350,
     .scan_dpi = 200,
     .turn = 0.8f,
     .written_dpi = 400,
     .percent_found = 95},
    // A small page scanned at 300 dpi is read word by word: detected at the scale of its own
    // small size, its lines were cut so tight that the recogniser ran most of their words
    // together.
    {.name = "SmallPage", .page = kSmallPage, .more_words_than = 120, .scan_dpi = 300},
    // A page as wide as a letter page and five times as tall (a long capture, a till roll) is
    // read whole: in bands drawn at the resolution asked for, where the whole page drawn at 2200
    // pixels was too coarse to read a line. A line where two bands overlap is read once.
    {.name = "TallPageInBands",
     .page = {.height = 5 * 792, .lines = 8, .top = 370, .parts = 5, .part_height = 792},
     .more_words_than = 300,
     .scan_dpi = 200,
     .percent_extra = 2},
    // An A4 scan placed on a sheet far larger than its print (A0, or stretched over a square 100
    // or 200 inches wide) is read once, in one image at its picture's pixels: drawn at the
    // resolution asked for of the sheet, it was cut into bands and tiles whose seams doubled and
    // cut its words, and the stretched sheets were dropped when their bands outran the time of
    // one page. The square sheets stretch the scan's letters half as wide again as they were
    // printed: they are drawn in the picture's own shape, where drawn in the sheet's a sixth of
    // their words were lost.
    {.name = "A4OnA0",
     .page = kA4Page,
     .more_words_than = 450,
     .scan_dpi = 200,
     .sheet = std::pair{2384.0f, 3370.0f},
     .percent_extra = 1},
    {.name = "A4On100Inches",
     .page = kA4Page,
     .more_words_than = 450,
     .scan_dpi = 200,
     .sheet = std::pair{7200.0f, 7200.0f},
     .percent_found = 97,
     .percent_extra = 1},
    {.name = "A4On200Inches",
     .page = kA4Page,
     .more_words_than = 450,
     .scan_dpi = 200,
     .sheet = std::pair{14400.0f, 14400.0f},
     .percent_found = 97,
     .percent_extra = 1},
    // A sheet wider than one band (A0 landscape) is read in tiles side by side; its lines run
    // across the seams between them. Each word is read once, whole, where it stands: the seams
    // doubled the words of a line where tiles overlap and cut and glued those they crossed.
    {.name = "WidePageInTiles",
     .page = {.width = 3370, .height = 2384, .lines = 12, .chars = 540, .top = 200, .left = 60},
     .more_words_than = 600,
     .scan_dpi = 0,
     .percent_extra = 1},
};

// Named by its case, so that test lists do not show the case's bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScannedPageRead : public ScannedPage, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScannedPageRead, ItsWordsAreReadWhereThePageShowsThem) {
  const ScanCase& c = GetParam();
  const std::string source = make_source(c.page);
  const auto want = words_of("source.pdf", source);
  ASSERT_GT(want.size(), c.more_words_than);
  std::filesystem::path path = folder_ / "source.pdf";
  GreyImage scan;
  if (c.scan_dpi > 0) {
    const ocr::RgbImage drawn = testing::render_pdf_page(source, c.scan_dpi);
    scan = c.turn == 0 ? grey_of(drawn) : turn_page(drawn, c.turn);
    const float written = c.written_dpi > 0 ? c.written_dpi : c.scan_dpi;
    path = write_pdf("scan.pdf", image_only_pdf(scan, written, c.sheet));
  }
  const auto read = ocr_page(path);
  ASSERT_EQ(read.pages.size(), 1u);
  const std::vector<protocol::OcrWordBox>& words = read.pages[0].words;
  std::string missed;
  const std::size_t found = found_in_place(
      want, words, [&](float x, float y) { return on_turned_scan(x, y, c.turn, scan); }, missed,
      c.tallest);
  EXPECT_GE(found, want.size() * c.percent_found / 100)
      << found << " of " << want.size() << " words found in place; missed: " << missed
      << "\nread: " << read.pages[0].text;
  if (c.percent_extra) {
    EXPECT_LE(words.size(), want.size() + want.size() * *c.percent_extra / 100)
        << read.pages[0].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ScannedPageRead, ::testing::ValuesIn(kScans),
                         [](const auto& info) { return std::string(info.param.name); });

// A fax page: 1 bit a pixel at 200 x 100 dpi, its pixels twice as tall as wide, an invoice under
// a 16-point heading. The heading is read with the body.
TEST_F(ScannedPage, AFaxPageIsReadWithItsHeading) {
  std::vector<testing::PageText> lines{{54, 60, 16, "Fattura numero 381"}};
  for (testing::PageText& line : body_lines(30, 80, 100)) lines.push_back(std::move(line));
  const std::string source = testing::make_text_pdf(612, 792, lines);
  const auto want = words_of("f.pdf", source);
  // The heading is bold: drawn again a little to the right.
  for (const float shift : {0.4f, 0.8f}) {
    lines.push_back({54 + shift, 60, 16, "Fattura numero 381"});
  }
  const ocr::RgbImage fine = testing::render_pdf_page(testing::make_text_pdf(612, 792, lines), 200);
  // Two rows of the 200 dpi page make one row of the fax, black where they average dark.
  const std::uint32_t w = fine.width, h = fine.height / 2, row_bytes = (w + 7) / 8;
  std::string bits(std::size_t{row_bytes} * h, '\0');
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const int a = fine.pixels[(std::size_t{2 * y} * w + x) * 3];
      const int b = fine.pixels[(std::size_t{2 * y + 1} * w + x) * 3];
      if (a + b >= 2 * 160) bits[std::size_t{y} * row_bytes + x / 8] |= char(0x80 >> (x % 8));
    }
  }
  const std::string content = "q 612 0 0 792 0 0 cm /Im1 Do Q";
  const std::string fax = testing::assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
       "/Resources << /XObject << /Im1 5 0 R >> >> >>",
       fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
       fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                   "/BitsPerComponent 1 /Length {} >>\nstream\n{}\nendstream",
                   w, h, bits.size(), bits)});
  auto read = ocr_page(write_pdf("fax.pdf", fax));
  ASSERT_EQ(read.pages.size(), 1u);
  const std::string& text = read.pages[0].text;
  EXPECT_NE(text.find("Fattura numero 381"), std::string::npos) << text;
  std::string missed;
  const std::size_t found = found_in_place(
      want, read.pages[0].words,
      [](float x, float y) {
        return protocol::NormPoint{x, y};
      },
      missed);
  EXPECT_GE(found, want.size() * 95 / 100)
      << found << " of " << want.size() << "; missed: " << missed << "\nread: " << text;
}

// A scan ten A4 pages tall is read in many bands, and its page gets the time of its bands: asked
// with the time of a far smaller page, the worker says how long the page may take instead of
// being killed half-way and the page dropped.
TEST_F(ScannedPage, APageTenA4PagesTallGetsTheTimeOfItsBands) {
  const std::string source = make_source({.width = 595,
                                          .height = 10 * 842,
                                          .lines = 4,
                                          .chars = 70,
                                          .top = 300,
                                          .parts = 10,
                                          .part_height = 842});
  const auto want = words_of("t.pdf", source);
  ASSERT_GT(want.size(), 300u);
  const auto scan_path = write_pdf(
      "ten-tall.pdf", image_only_pdf(grey_of(testing::render_pdf_page(source, 200)), 200));
  // The OCR engine starts with the worker's first OCR request, in the time of its pages.
  const std::string small =
      make_source({.width = 298, .height = 420, .lines = 2, .chars = 30, .top = 40, .left = 24});
  ocr_page(
      write_pdf("warm.pdf", image_only_pdf(grey_of(testing::render_pdf_page(small, 200)), 200)));
  auto body = protocol::encode_worker_request(
      protocol::request::Ocr{scan_path, {1}, protocol::kPageOcrDpi, {}});
  ASSERT_TRUE(body);
  auto reply = call_worker(worker_, *body, 5s);
  ASSERT_TRUE(reply) << reply.error().message;
  auto* read = std::get_if<protocol::response::OcrDone>(&*reply);
  ASSERT_TRUE(read && read->pages.size() == 1u);
  std::string missed;
  const std::size_t found = found_in_place(
      want, read->pages[0].words,
      [](float x, float y) {
        return protocol::NormPoint{x, y};
      },
      missed);
  EXPECT_GE(found, want.size() * 97 / 100)
      << found << " of " << want.size() << "; missed: " << missed;
}

// A sheet fed upside down or sideways is read turned upright, its words where the page shows
// them and in the order they are read: upside down it was stored as a letter or two.
TEST_F(ScannedPage, APageFedUpsideDownOrSidewaysIsReadTurnedUpright) {
  const std::string source = make_source(kSmallPage);
  const auto want = words_of("letter.pdf", source);
  const GreyImage straight = grey_of(testing::render_pdf_page(source, 300));
  struct Case {
    int turns;
    std::function<protocol::NormPoint(float, float)> to_scan;
  };
  const Case cases[] = {
      {2,
       [](float x, float y) {
         return protocol::NormPoint{1 - x, 1 - y};
       }},
      {1,
       [](float x, float y) {
         return protocol::NormPoint{1 - y, x};
       }},
      {3,
       [](float x, float y) {
         return protocol::NormPoint{y, 1 - x};
       }},
  };
  for (const Case& c : cases) {
    const auto scan_path = write_pdf("turned-" + std::to_string(c.turns) + ".pdf",
                                     image_only_pdf(quarter_turns(straight, c.turns), 300));
    auto read = ocr_page(scan_path);
    ASSERT_EQ(read.pages.size(), 1u) << c.turns;
    std::string missed;
    const std::size_t found = found_in_place(want, read.pages[0].words, c.to_scan, missed);
    EXPECT_GE(found, want.size() * 95 / 100)
        << c.turns << " quarter turns: " << found << " of " << want.size() << "; missed: " << missed
        << "\nread: " << read.pages[0].text;
    // Read in order: the first line's first words come first.
    EXPECT_TRUE(read.pages[0].text.starts_with(want[0].text + " " + want[1].text))
        << c.turns << ": " << read.pages[0].text.substr(0, 80);
  }
}

// A newsletter scanned askew: three justified columns of 9-point text with gutters of 9 points
// (each line's words set one by one so that its last word ends at the column's edge, a
// paragraph's last line short), each column with words of its own. Its lines are read column
// after column: the gutter between the recogniser's padded boxes was no wider than the lines'
// loose spaces, and each line ran on into the line beside it.
TEST_F(ScannedPage, ANewslettersColumnsAreReadOneAfterTheOther) {
  static const std::vector<std::vector<std::string>> kWords = {
      {"council", "budget", "meeting", "school", "repairs", "spring", "pupils", "rooms", "hall",
       "weeks", "opened", "works"},
      {"garden", "branches", "collect", "bags", "evening", "waste", "monday", "green", "tip",
       "heavy", "carried", "sorted"},
      {"library", "opening", "hours", "youth", "books", "reading", "stories", "holiday", "shelf",
       "loans", "quiet", "lent"}};
  constexpr float kSize = 9, kLeading = 11, kGutter = 9, kLeft = 54, kColumn = 162;
  std::vector<testing::PageText> texts;
  for (std::size_t c = 0; c < kWords.size(); ++c) {
    const float x0 = kLeft + static_cast<float>(c) * (kColumn + kGutter);
    std::uint32_t next = static_cast<std::uint32_t>(c) * 1000;
    for (int line = 0; line < 48; ++line) {
      std::vector<std::string> words;
      float used = 0;
      while (true) {
        // Words in no repeating order, so that no two lines set them alike.
        const std::string& word = kWords[c][(next * 2654435761u >> 11) % kWords[c].size()];
        const float w = helvetica_width(word, kSize);
        // The word that would overflow the line joins it where the spaces can shrink to take it
        // in, as a word processor keeps its spaces near their natural width.
        if (!words.empty() && used + 2.5f + w > kColumn) {
          const float natural = used - 2.5f * static_cast<float>(words.size() - 1) + w;
          if (kColumn - natural < 1.6f * static_cast<float>(words.size())) break;
          words.push_back(word);
          ++next;
          break;
        }
        used += (words.empty() ? 0 : 2.5f) + w;
        words.push_back(word);
        ++next;
      }
      const bool last = line % 8 == 7;
      float natural = 0;
      for (const std::string& word : words) natural += helvetica_width(word, kSize);
      const float space = last || words.size() < 2
                              ? 2.5f
                              : (kColumn - natural) / static_cast<float>(words.size() - 1);
      float x = x0;
      for (const std::string& word : words) {
        texts.push_back({x, 60 + kLeading * static_cast<float>(line), kSize, word});
        x += helvetica_width(word, kSize) + space;
      }
    }
  }
  const std::string source = testing::make_text_pdf(612, 792, texts);
  const GreyImage scan = turn_page(testing::render_pdf_page(source, 300), 0.7f);
  const auto scan_path = write_pdf("newsletter.pdf", image_only_pdf(scan, 300));
  auto read = expect<protocol::response::OcrDone>(
      protocol::request::Ocr{scan_path, {1}, protocol::kPageOcrDpi, {}});
  ASSERT_EQ(read.pages.size(), 1u);
  // The column of each word read, in the order stored: one change of column at each gutter.
  std::vector<std::size_t> columns;
  for (const protocol::OcrWordBox& word : read.pages[0].words) {
    for (std::size_t c = 0; c < kWords.size(); ++c) {
      if (std::ranges::find(kWords[c], word.text) != kWords[c].end()) columns.push_back(c);
    }
  }
  EXPECT_GE(columns.size(), texts.size() * 95 / 100) << read.pages[0].text;
  std::size_t changes = 0;
  for (std::size_t i = 1; i < columns.size(); ++i) changes += columns[i] != columns[i - 1];
  EXPECT_EQ(changes, 2u) << read.pages[0].text;
  EXPECT_TRUE(std::ranges::is_sorted(columns)) << read.pages[0].text;
}

// A letter's short lines, its greeting and its closing, read in a batch with its long ones: the
// recogniser read "Szanowni Panstwo," as "SzanowniPanstwo,", upright and upside down, though the
// scan shows the gap between the words as plainly as any other on the page. Every word of the
// letter is read as a word of its own.
TEST_F(ScannedPage, ALettersShortLinesKeepTheGapsBetweenTheirWords) {
  const std::vector<std::string> letter = {
      "Szanowni Panstwo,",
      "w odpowiedzi na pismo w sprawie awarii uprzejmie informujemy, ze pelna odpowiedzialnosc",
      "administracyjna za skutki wycieku ponosi wykonawca robot prowadzonych przy przepompowni.",
      "Wnioski z kontroli zostana przekazane do urzedu gminy, a koszty prac za rekultywacje",
      "terenu pokryje wykonawca w terminie trzech miesiecy od dnia zgloszenia.",
      "Prosimy o kontakt z naszym biurem w godzinach pracy.",
      "Z powazaniem,",
      "Jan Kowalski"};
  std::vector<std::string> want;
  for (const std::string& line : letter) {
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      want.push_back(line.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const float size : {11.0f, 12.0f}) {
    std::vector<testing::PageText> lines;
    for (std::size_t i = 0; i < letter.size(); ++i) {
      // The closing stands a line below the body.
      const float top = 90 + 1.3f * size * static_cast<float>(i) + (i >= 6 ? size : 0);
      lines.push_back({72, top, size, letter[i]});
    }
    const GreyImage straight =
        grey_of(testing::render_pdf_page(testing::make_text_pdf(595, 842, lines), 200));
    for (const int turns : {0, 2}) {
      const auto path = write_pdf(fmt::format("letter-{}-{}.pdf", size, turns),
                                  image_only_pdf(quarter_turns(straight, turns), 200));
      const auto read = ocr_page(path);
      ASSERT_EQ(read.pages.size(), 1u);
      const std::vector<protocol::OcrWordBox>& words = read.pages[0].words;
      std::string missed;
      for (const std::string& word : want) {
        if (std::ranges::none_of(words, [&](const auto& w) { return w.text == word; })) {
          missed += word + " ";
        }
      }
      // The recogniser reads "awarii" as "awari": a word may be misread, but none is glued to
      // its neighbour.
      EXPECT_LE(missed.size(), std::string("awarii ").size())
          << size << " pt, " << turns << " quarter turns: missed " << missed
          << "\nread: " << read.pages[0].text;
      for (const char* glued : {"SzanowniPanstwo,", "Zpowazaniem,", "JanKowalski"}) {
        EXPECT_EQ(read.pages[0].text.find(glued), std::string::npos)
            << size << " pt, " << turns << ": " << read.pages[0].text;
      }
    }
  }
}

// Gaps as wide as a word's that part no words: a heading set letter-spaced, whose letters all
// stand as far apart as its words, and figures set on one width, where a "1" stands clear of its
// neighbours. Each is read as the words it sets.
TEST_F(ScannedPage, ALetterSpacedHeadingAndFiguresKeepTheirWordsWhole) {
  std::vector<testing::PageText> lines = {
      {72, 90, 14, "UNIVERSITY OF COPENHAGEN", false, 4.2f},
      {72, 130, 14, "FACULTY OF HUMANITIES", false, 4.2f},
      {72, 170, 11, "CSS081007 100.0000 10.0000 0.1000 0.0100"},
      {72, 200, 11, "Applied Field 12 kA/m and 104 A/m in 11 runs"},
      {72, 230, 11, "Runs 1111 and 2011 took 11.11 s and 111 s"},
      {72, 260, 11, "CSS081007 100.0000 10.0000 0.1000 0.0100", false, 0, true},
      {72, 290, 11, "Runs 1111 and 2011 took 11.11 s and 111 s", false, 0, true}};
  const GreyImage page =
      grey_of(testing::render_pdf_page(testing::make_text_pdf(595, 842, lines), 200));
  const auto read = ocr_page(write_pdf("spaced.pdf", image_only_pdf(page, 200)));
  ASSERT_EQ(read.pages.size(), 1u);
  const std::vector<protocol::OcrWordBox>& words = read.pages[0].words;
  for (const char* word : {"UNIVERSITY", "COPENHAGEN", "FACULTY", "HUMANITIES", "CSS081007",
                           "100.0000", "10.0000", "0.1000", "12", "104", "11", "1111", "2011", "11.11", "111"}) {
    EXPECT_TRUE(std::ranges::any_of(words, [&](const auto& w) { return w.text == word; }))
        << word << " in: " << read.pages[0].text;
  }
}

}  // namespace
}  // namespace vorn::worker
