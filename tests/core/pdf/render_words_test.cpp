#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

#include "core/query/highlight.h"
#include "core/viewer/highlight_terms.h"
#include "core/viewer/text_selection.h"
#include "core/page_layout/word_lines.h"
#include "core/viewer/word_table.h"
#include "core/worker/file_bytes.h"
#include "core/worker/page_words.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/pdf_file.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;

protocol::request::Render render_request(const std::filesystem::path& path, std::uint32_t page,
                                         float dpi, float max_side,
                                         std::vector<std::string> terms = {}) {
  protocol::request::Render r;
  r.path = path;
  r.page = page;
  r.dpi = dpi;
  r.max_side_px = max_side;
  r.terms = std::move(terms);
  return r;
}

protocol::response::Rendered render_ok(WorkerEngines& engines, const protocol::request::Render& r) {
  protocol::WorkerResponse out = handle_render(engines, r);
  if (auto* e = std::get_if<protocol::response::Error>(&out)) {
    ADD_FAILURE() << e->message;
    return {};
  }
  return std::get<protocol::response::Rendered>(std::move(out));
}

std::string error_of(protocol::WorkerResponse r) {
  auto* e = std::get_if<protocol::response::Error>(&r);
  return e ? e->message : "(no error)";
}

TEST(RenderSize, FollowsDpiAndLongestSide) {
  using P = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(render_size(612, 792, 96, 1024), (P{791, 1024}));
  EXPECT_EQ(render_size(612, 792, 72, 100000), (P{612, 792}));
  EXPECT_EQ(render_size(612, 792, 150, 100000), (P{1275, 1650}));
  EXPECT_EQ(render_size(612, 792, 72, 0), (P{1, 1}));
  EXPECT_EQ(render_size(0.1f, 0.1f, 72, 1000), (P{1, 1}));
}

TEST(HighlightBoxFilter, DropsBoxesThatDoNotFitTheirText) {
  EXPECT_FALSE(viewer::keep_highlight_box(20, 10, 20, 1000, 1000, 612));   // ratio 0.1
  EXPECT_TRUE(viewer::keep_highlight_box(20, 10, 10, 1000, 1000, 612));    // ratio 0.2
  EXPECT_FALSE(viewer::keep_highlight_box(600, 300, 1, 1000, 1000, 612));  // taller than a quarter
  EXPECT_FALSE(viewer::keep_highlight_box(600, 300, 1, 1000, 1000, 842));  // also on a larger page
  // On a card of 90 x 36 pt a word 12 pt high is a third of the page's height: on a letter page
  // at that scale it is a fiftieth, a word like any other. Past a quarter of a letter page (153
  // pt at this scale) a box is dropped here too.
  const double scale = 2.0;  // pixels per point
  EXPECT_TRUE(viewer::keep_highlight_box(40 * scale, 12 * scale, 8, 90 * scale, 36 * scale, 36));
  EXPECT_FALSE(viewer::keep_highlight_box(400 * scale, 160 * scale, 8, 90 * scale, 36 * scale, 36));
}

TEST(Render, BitmapSizesPixelsAndPageCount) {
  WorkerEngines engines;
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto out = render_ok(engines, render_request(path, 1, 72, 100000));
  EXPECT_EQ(out.width, 612u);
  EXPECT_EQ(out.height, 792u);
  EXPECT_EQ(out.rgba.size(), 612u * 792 * 4);
  EXPECT_EQ(out.page_count, 2u);
  EXPECT_FLOAT_EQ(out.page_width_pts, 612);
  out = render_ok(engines, render_request(path, 2, 150, 100000));
  EXPECT_EQ(out.width, 1275u);
  EXPECT_EQ(out.height, 1650u);
  out = render_ok(engines, render_request(path, 1, 96, 1024));
  EXPECT_EQ(out.width, 791u);
  EXPECT_EQ(out.height, 1024u);
}

TEST(Render, OversizedBitmapIsAnErrorNotACrash) {
  WorkerEngines engines;
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  EXPECT_TRUE(error_of(handle_render(engines, render_request(path, 1, 1e9f, 1e9f)))
                  .starts_with("Failed to render bitmap: "));
}

TEST(Render, PageOutOfBoundsAndBrokenFiles) {
  WorkerEngines engines;
  const auto path = write_temp_file("three.pdf", build_pdf(outline_cycle_document()));
  EXPECT_EQ(error_of(handle_render(engines, render_request(path, 0, 72, 1000))),
            "Page 0 out of bounds");
  EXPECT_EQ(error_of(handle_render(engines, render_request(path, 4, 72, 1000))),
            "Page 4 out of bounds");
  const auto bad = write_temp_file("bad.pdf", "%PDF-1.4\nnothing here");
  EXPECT_TRUE(error_of(handle_render(engines, render_request(bad, 1, 72, 1000)))
                  .starts_with("Failed to load PDF: "));
  protocol::WorkerResponse missing =
      handle_render(engines, render_request("/nonexistent/x.pdf", 1, 72, 9));
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(missing));
  EXPECT_TRUE(
      std::get<protocol::response::Error>(missing).message.starts_with("Failed to open file: "));
  EXPECT_TRUE(std::get<protocol::response::Error>(missing).transient);
}

// The share of dark pixels inside a box of the bitmap.
double ink_share(const protocol::response::Rendered& out, const protocol::NormRect& r) {
  const int x0 = static_cast<int>(r.x0 * out.width), x1 = static_cast<int>(r.x1 * out.width);
  const int y0 = static_cast<int>(r.y0 * out.height), y1 = static_cast<int>(r.y1 * out.height);
  int dark = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      ++all;
      dark += out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4] < 128;
    }
  }
  return all ? double(dark) / all : 0;
}

TEST(Render, HighlightBoxesLieOnTheInkOfTheTerm) {
  WorkerEngines engines;
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto out = render_ok(engines, render_request(path, 1, 150, 5000, {"quick brown", "  "}));
  ASSERT_EQ(out.native_boxes.size(), 1u);
  const protocol::NormRect& box = out.native_boxes[0];
  EXPECT_GT(box.x1, box.x0);
  EXPECT_GT(box.y1, box.y0);
  EXPECT_LT(box.y1, 0.2);  // the first line is near the top
  EXPECT_GT(ink_share(out, box), 0.05);

  // Two terms matching the same word give one box; no terms give none.
  out = render_ok(engines, render_request(path, 1, 72, 5000, {"voltage", "Voltage"}));
  EXPECT_EQ(out.native_boxes.size(), 1u);
  out = render_ok(engines, render_request(path, 1, 72, 5000, {}));
  EXPECT_TRUE(out.native_boxes.empty());
}

// A card of 90 x 36 pt: its words are large next to the page and marked all the same, each on
// its own line.
TEST(Render, WordsOfATinyPageAreMarked) {
  FixtureDocument doc;
  FixturePage page;
  page.width = 90;
  page.height = 36;
  page.content =
      "BT /F1 10 Tf 4 21 Td (vorntiny word) Tj ET\nBT /F1 10 Tf 4 7 Td (small card text) Tj ET\n";
  doc.pages.push_back(page);
  WorkerEngines engines;
  const auto path = write_temp_file("card.pdf", build_pdf(doc));
  auto out = render_ok(engines, render_request(path, 1, 150, 2000, {"vorntiny", "card"}));
  ASSERT_EQ(out.native_boxes.size(), 2u);
  EXPECT_LT(out.native_boxes[0].y1, 0.55f);  // on the first line
  EXPECT_GT(out.native_boxes[1].y0, 0.45f);  // on the second
  EXPECT_LT(out.native_boxes[0].x1, 0.55f);
}

TEST(Render, MatchCaseAndWholeWordOptions) {
  WorkerEngines engines;
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto r = render_request(path, 1, 72, 5000, {"QUICK"});
  EXPECT_EQ(render_ok(engines, r).native_boxes.size(), 1u);
  r.match_case = true;
  EXPECT_TRUE(render_ok(engines, r).native_boxes.empty());
  // "a" is searched as a whole word: it stands alone twice ("at a current", "with a").
  r = render_request(path, 1, 72, 5000, {"a"});
  EXPECT_EQ(render_ok(engines, r).native_boxes.size(), 2u);
  // "temp" without exact finds "temperature"; with exact it does not.
  r = render_request(path, 1, 72, 5000, {"temp"});
  EXPECT_EQ(render_ok(engines, r).native_boxes.size(), 1u);
  r.exact = true;
  EXPECT_TRUE(render_ok(engines, r).native_boxes.empty());
}

// A word of two letters is marked where it stands as a word, not in the longer words that
// hold it: "di" on an Italian page is marked twice, not also in "comandi", "diversa", "diploma".
// A longer word is still marked inside a compound ("temp" in "temperature").
TEST(Render, AShortWordIsMarkedOnlyAsAWordOfItsOwn) {
  FixtureDocument doc;
  FixturePage page;
  page.content = paragraph(72, 700, {"Elenco di comandi in una diversa lingua di diploma."});
  doc.pages.push_back(page);
  WorkerEngines engines;
  const auto path = write_temp_file("italian.pdf", build_pdf(doc));
  EXPECT_EQ(render_ok(engines, render_request(path, 1, 72, 5000, {"di"})).native_boxes.size(), 2u);
  EXPECT_EQ(render_ok(engines, render_request(path, 1, 72, 5000, {"DI"})).native_boxes.size(), 2u);
  EXPECT_EQ(render_ok(engines, render_request(path, 1, 72, 5000, {"mandi"})).native_boxes.size(),
            1u);
  // The stored words of a page read by OCR are matched alike.
  std::vector<protocol::OcrWordBox> words;
  for (const char* w : {"Elenco", "di", "comandi", "diversa", "di"}) words.push_back({w, {}});
  EXPECT_EQ(query::find_highlight_ranges(words, {"di"}, false, false).size(), 2u);
}

TEST(Render, TermTheSearchMissesIsLookedUpAmongTheWords) {
  FixtureDocument doc;
  FixturePage page;
  page.content = paragraph(72, 700, {"Supply 3.3V, typical current 10 mA."});
  doc.pages.push_back(page);
  WorkerEngines engines;
  const auto path = write_temp_file("supply.pdf", build_pdf(doc));
  // "3.3 V" is not in the text as written; the word "3.3V," matches it in compact form.
  auto r = render_request(path, 1, 72, 5000, {"3.3 V"});
  EXPECT_EQ(render_ok(engines, r).native_boxes.size(), 1u);
  r.match_case = true;
  EXPECT_TRUE(render_ok(engines, r).native_boxes.empty());
}

TEST(DocumentCache, ReusedWhileTheFileIsUnchanged) {
  WorkerEngines engines;
  const auto path = write_temp_file("doc.pdf", build_pdf(plain_text_document()));
  EXPECT_EQ(render_ok(engines, render_request(path, 1, 10, 100)).page_count, 2u);
  ASSERT_TRUE(engines.document_cache);
  EXPECT_EQ(engines.document_cache->path, path);
  // Another document written over it (new time and size) is opened afresh.
  write_temp_file("doc.pdf", build_pdf(outline_cycle_document()));
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  EXPECT_EQ(render_ok(engines, render_request(path, 1, 10, 100)).page_count, 3u);

  std::string big = build_pdf(plain_text_document());
  big += std::string(kMaxInMemoryPdfBytes + 10 - big.size(), '\n');
  const auto large = write_temp_file("large.pdf", big);
  EXPECT_EQ(render_ok(engines, render_request(large, 1, 10, 100)).page_count, 2u);
  EXPECT_FALSE(engines.document_cache);
}

// A file's time is whatever its file system holds, far beyond the years the library's file
// clock can count (about 1678 to 2262): every such file opens, and stays cached while unchanged.
TEST(DocumentCache, FilesDatedAnyTimeTheFileSystemHoldsOpen) {
  const std::int64_t times[] = {15032385535 /* 2446 */, 4102444800 /* 2100 */,
                                4294967295 /* 2106 */, -2000000000 /* 1906 */, 0};
  const auto path = write_temp_file("dated.pdf", build_pdf(plain_text_document()));
  WorkerEngines engines;
  for (const std::int64_t t : times) {
    SCOPED_TRACE(t);
    const timespec stamps[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_mtim.tv_sec, t) << "the file system does not hold this time";
    EXPECT_EQ(render_ok(engines, render_request(path, 1, 10, 100)).page_count, 2u);
    ASSERT_TRUE(engines.document_cache);
    EXPECT_EQ(render_ok(engines, render_request(path, 2, 10, 100)).page_count, 2u);
  }
}

std::vector<protocol::OcrWordBox> words_of(const FixtureDocument& fixture, int page_index = 0) {
  auto engine = *pdf::Engine::create();
  auto doc = engine->open_memory(std::make_shared<const std::string>(build_pdf(fixture)));
  EXPECT_TRUE(doc);
  auto page = doc->load_page(page_index);
  auto words = collect_native_word_boxes(*page);
  EXPECT_TRUE(words);
  return words ? *words : std::vector<protocol::OcrWordBox>{};
}

std::vector<std::string> texts(const std::vector<protocol::OcrWordBox>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

// Without "Match case" a page is searched with the search's own folding: a term without its
// accents, or in capitals, marks the same places as the term as the page writes it, and every
// box covers the matched word on its line.
TEST(Render, HighlightsFoldAccentsAndCaseAsTheSearchDoes) {
  FixtureDocument doc;
  FixturePage page;
  // Set as TeX sets it, in WinAnsi: \334 is "Ü", \374 "ü", \350 "è", \351 "é".
  page.content =
      "BT /F1 11 Tf 72 700 Td [(Die)-333(\334berschriften)-333(der)-333(Kapitel)]TJ"
      " 0 -14 Td [(Tabellen\374berschriften)-333(und)-333(Bild\374berschriften)]TJ"
      " 0 -14 Td [(\334berschriften)-333(mit)-333(12)-333(Punkt.)]TJ"
      " 0 -14 Td [(Les)-333(caract\350res)-333(sp\351ciaux)]TJ ET\n";
  doc.pages.push_back(page);
  WorkerEngines engines;
  const auto path = write_temp_file("umlaut.pdf", build_pdf(doc));
  auto boxes = [&](std::string term) {
    return render_ok(engines, render_request(path, 1, 72, 5000, {std::move(term)})).native_boxes;
  };
  const auto written = boxes("\u00FCberschriften");
  ASSERT_EQ(written.size(), 4u);
  for (const protocol::NormRect& box : written) {
    EXPECT_LT(box.y1 - box.y0, 0.03);  // one line
    EXPECT_LT(box.x1 - box.x0, 0.15);  // one word, not the line
  }
  auto same = [](const std::vector<protocol::NormRect>& a,
                 const std::vector<protocol::NormRect>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
             return x.x0 == y.x0 && x.y0 == y.y0 && x.x1 == y.x1 && x.y1 == y.y1;
           });
  };
  for (const char* term : {"Uberschriften", "UBERSCHRIFTEN", "\u00DCberschriften"}) {
    EXPECT_TRUE(same(boxes(term), written)) << term;
  }
  const auto french = boxes("caract\u00E8res");
  ASSERT_EQ(french.size(), 1u);
  for (const char* term : {"caracteres", "CARACTERES", "Caract\u00C8res"}) {
    EXPECT_TRUE(same(boxes(term), french)) << term;
  }
  // "Match case" compares the characters as written.
  auto r = render_request(path, 1, 72, 5000, {"Uberschriften"});
  r.match_case = true;
  EXPECT_TRUE(render_ok(engines, r).native_boxes.empty());
  r.terms = {"\u00DCberschriften"};
  EXPECT_EQ(render_ok(engines, r).native_boxes.size(), 2u);
}

// A text layer may spell an accented letter as the letter and a combining accent after it.
TEST(Render, HighlightsFoldCombiningAccentsOfTheTextLayer) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Decomposed def 1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfchar <E8> <00650300> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string content = "BT /F1 12 Tf 72 700 Td (Les caract\350res) Tj ET";
  const auto path = write_temp_file(
      "decomposed.pdf",
      vorn::testing::assemble_pdf(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
           "R >> >> /Contents 5 0 R >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
           "/ToUnicode 6 0 R >>",
           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream",
           "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"}));
  WorkerEngines engines;
  auto document = open_worker_document(engines, path);
  ASSERT_TRUE(document);
  auto words = collect_native_word_boxes(*document->load_page(0));
  ASSERT_TRUE(words);
  EXPECT_EQ(texts(*words), (std::vector<std::string>{"Les", "caracte\u0300res"}));
  // Inside the word as well, where only the page search finds it.
  for (const char* term :
       {"caracteres", "caract\u00E8res", "CARACTE\u0300RES", "racteres", "ract\u00E8res"}) {
    EXPECT_EQ(render_ok(engines, render_request(path, 1, 72, 5000, {term})).native_boxes.size(), 1u)
        << term;
  }
}

TEST(PageWords, WordsHaveBoxesInsideThePage) {
  const auto words = words_of(plain_text_document());
  ASSERT_GE(words.size(), 30u);
  EXPECT_EQ(words[0].text, "The");
  EXPECT_EQ(words[1].text, "quick");
  for (const auto& w : words) {
    EXPECT_GE(w.rect.x0, 0);
    EXPECT_LE(w.rect.x1, 1);
    EXPECT_LT(w.rect.x0, w.rect.x1) << w.text;
    EXPECT_LT(w.rect.y0, w.rect.y1) << w.text;
  }
  // "The" starts at x = 72 of 612 points, on the line at y = 700 (from the bottom) of 792.
  EXPECT_NEAR(words[0].rect.x0, 72.0 / 612, 0.01);
  EXPECT_NEAR(words[0].rect.y1, (792.0 - 700) / 792, 0.02);
}

TEST(PageWords, RotatedPageKeepsItsWordsWithTurnedBoxes) {
  const auto words = words_of(rotated_document());
  ASSERT_GE(words.size(), 30u);
  EXPECT_EQ(words[1].text, "quick");
  // On a page turned by 90 degrees the line runs down the page: boxes are taller than wide.
  EXPECT_GT(words[1].rect.y1 - words[1].rect.y0, words[1].rect.x1 - words[1].rect.x0);
}

// The words and the drag are both on the page as shown: a drag down the second line (on the
// screen a column) selects that line and boxes its turned words.
TEST(PageWords, ADragAlongALineOfARotatedPageSelectsThatLine) {
  const auto words = words_of(rotated_document());
  std::size_t first = 0;
  while (first < words.size() && words[first].text != "Forward") ++first;
  ASSERT_LT(first, words.size());
  const protocol::NormRect& r = words[first].rect;
  const float x = (r.x0 + r.x1) / 2;
  const viewer::TextSelection s = viewer::select_text_between(words, x, 0.01f, x, 0.99f);
  EXPECT_EQ(viewer::selection_text(words, s.words),
            "Forward voltage of the diode is 0.7 V at a current of 10 mA.");
  ASSERT_EQ(s.boxes.size(), 1u);
  EXPECT_LE(s.boxes[0].x0, r.x0);
  EXPECT_GE(s.boxes[0].x1, r.x1);
  EXPECT_GT(s.boxes[0].y1 - s.boxes[0].y0, 0.5f);
}

TEST(PageWords, GapsSuperscriptsAndTurnedText) {
  FixtureDocument doc;
  FixturePage page;
  page.content =
      // A and B with gaps: a kerning-sized one (0.05 em) joins them, 0.4 text heights split them.
      "BT /F1 20 Tf 72 700 Td (A) Tj 14.34 0 Td (B) Tj ET\n"
      "BT /F1 20 Tf 72 650 Td (A) Tj 22.1 0 Td (B) Tj ET\n"
      // A superscript raised by more than half the line height is a word of its own.
      "BT /F1 20 Tf 72 600 Td (x) Tj 10 15 Td (2) Tj ET\n"
      // Text turned by 90 degrees gives no words; by 3 degrees it is kept.
      "BT /F1 12 Tf 0 1 -1 0 400 300 Tm (Upright) Tj ET\n"
      "BT /F1 12 Tf 0.99863 0.05234 -0.05234 0.99863 72 300 Tm (Tilted) Tj ET\n";
  doc.pages.push_back(page);
  EXPECT_EQ(texts(words_of(doc)), (std::vector<std::string>{"AB", "A", "B", "x", "2", "Tilted"}));
}

// TeX draws no space characters: a line is one run of glyphs whose words are set apart by
// positioning alone, interword spaces between a shrunk 0.25 em and a stretched 0.45 em, with
// kerns of a few hundredths of an em inside words.
TEST(PageWords, TexRunsWithoutSpaceCharactersGiveTheWordsAReaderSees) {
  FixtureDocument doc;
  FixturePage page;
  page.content =
      "BT /F1 10 Tf 72 700 Td [(The)-333(data)-250(mo)-20(del)-333(of)15(fered)-450(by)-333(the)]TJ"
      " 0 -12 Td [(stan)-10(dard)-280(BibTeX)-333(styles.)]TJ ET\n";
  doc.pages.push_back(page);
  WorkerEngines engines;
  const auto path = write_temp_file("tex.pdf", build_pdf(doc));
  protocol::WorkerResponse reply =
      handle_read_words(engines, protocol::request::ReadWords{path, 1});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Words>(reply)) << error_of(reply);
  const auto& words = std::get<protocol::response::Words>(reply).words;
  EXPECT_EQ(texts(words), (std::vector<std::string>{"The", "data", "model", "offered", "by", "the",
                                                    "standard", "BibTeX", "styles."}));

  // A drag along the first line copies its words with their spaces.
  ASSERT_FALSE(words.empty());
  const float y = (words[0].rect.y0 + words[0].rect.y1) / 2;
  const page_layout::WordSet selected = viewer::select_words_between(words, 0.05f, y, 0.95f, y);
  EXPECT_EQ(page_layout::words_to_text(words, selected), "The data model offered by the");
}

// A table as LaTeX's tabular sets it: a run for each cell, the cell's words apart by position.
TEST(PageWords, TexTableCellsKeepTheirWords) {
  FixtureDocument doc;
  FixturePage page;
  page.content =
      "BT /F1 10 Tf 72 700 Td [(En)-10(try)-333(type)]TJ 120 0 Td [(Required)-333(fields)]TJ"
      " -120 -12 Td [(article)]TJ 120 0 Td [(author,)-333(title,)-333(journal)]TJ"
      " -120 -12 Td [(book)]TJ 120 0 Td [(author,)-333(title,)-333(publisher)]TJ ET\n";
  doc.pages.push_back(page);
  const auto words = words_of(doc);
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto table = viewer::table_from_words(words, all);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, (viewer::Table{{"Entry type", "Required fields"},
                                   {"article", "author, title, journal"},
                                   {"book", "author, title, publisher"}}));
}

TEST(PageWords, AtMostSixThousandWordsPerPage) {
  FixtureDocument doc;
  FixturePage page;
  page.width = 2000;
  page.height = 2000;
  std::string line;
  for (int i = 0; i < 200; ++i) line += "a ";
  for (int row = 0; row < 50; ++row) page.content += text_at(10, 1990 - row * 39.0f, 4, line);
  doc.pages.push_back(page);
  EXPECT_EQ(words_of(doc).size(), 6000u);
}

TEST(PageWords, GridOfWidePagesAndBitmapConversion) {
  EXPECT_EQ(word_grid(8000, 1000), (std::pair<std::int32_t, std::int32_t>{4096, 512}));
  EXPECT_EQ(word_grid(612, 792), (std::pair<std::int32_t, std::int32_t>{612, 792}));
  pdf::Bitmap empty{0, 100, {}};
  EXPECT_FALSE(convert_bitmap_to_rgb(empty));
  pdf::Bitmap two{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  auto rgb = convert_bitmap_to_rgb(two);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  pdf::Bitmap short_data{2, 2, {1, 2, 3}};
  EXPECT_FALSE(convert_bitmap_to_rgb(short_data));
}

TEST(HighlightRanges, PhrasesCompactFormsAndOneLetterTerms) {
  auto box = [](std::string t) { return protocol::OcrWordBox{std::move(t), {}}; };
  const std::vector<protocol::OcrWordBox> words = {box("Forward"), box("voltage"), box("forward"),
                                                   box("3.3V,"),   box("an"),      box("a")};
  auto hits = [&](std::string term, bool exact) {
    std::vector<std::string> out;
    for (const protocol::OcrWordBox* w :
         query::find_highlight_ranges(words, {term}, false, exact)) {
      out.push_back(w->text);
    }
    return out;
  };
  EXPECT_EQ(hits("forward voltage", false), (std::vector<std::string>{"Forward", "voltage"}));
  EXPECT_EQ(hits("3.3 V", false), (std::vector<std::string>{"3.3V,"}));
  EXPECT_EQ(hits("a", false), (std::vector<std::string>{"a"}));
  EXPECT_EQ(hits("volt", false), (std::vector<std::string>{"voltage"}));
  EXPECT_TRUE(hits("volt", true).empty());
  EXPECT_TRUE(hits("", false).empty());
}

TEST(Render, AnAbandonedRenderStopsEarlyAndTheNextOneIsWhole) {
  WorkerEngines engines;
  FixtureDocument heavy;
  heavy.pages.emplace_back();
  std::string& content = heavy.pages.back().content;
  content = "0.6 g\n";
  for (int k = 0; k < 600000; ++k) {
    content += std::to_string(40 + (k * 7) % 530) + " " + std::to_string(40 + (k / 76 * 3) % 700) +
               " 2 2 re f\n";
  }
  const auto path = write_temp_file("heavy.pdf", build_pdf(heavy));
  const auto plain = write_temp_file("plain.pdf", build_pdf(plain_text_document()));

  // Asking before any render runs changes nothing.
  abandon_current_render();
  EXPECT_EQ(render_ok(engines, render_request(plain, 1, 72, 1000)).width, 612u);

  std::atomic<bool> done{false};
  protocol::WorkerResponse answer;
  std::thread renderer([&] {
    answer = handle_render(engines, render_request(path, 1, 150, 2000));
    done = true;
  });
  // Asked until it lands while the page is being drawn.
  while (!done) {
    abandon_current_render();
    std::this_thread::yield();
  }
  renderer.join();
  EXPECT_EQ(error_of(std::move(answer)), kRenderAbandoned);
  EXPECT_EQ(render_ok(engines, render_request(plain, 1, 72, 1000)).width, 612u);
}

}  // namespace
}  // namespace vorn::worker
