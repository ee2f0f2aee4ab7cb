// A page's text as a reader reads it, on PDFs made the way their producers make them: what the
// index stores (the page text), what the viewer selects and copies (the page words) and what it
// marks (the render request's boxes) come from the same reading.
#include "core/pdf/reading_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/pdf/inspect.h"
#include "core/query/smart.h"
#include "core/viewer/text_selection.h"
#include "core/viewer/word_lines.h"
#include "core/worker/page_words.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/core/query/index_fixture.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using protocol::NormRect;
using protocol::OcrWordBox;
using namespace vorn::testing;

// One page of a PDF made by the test, read as the worker reads it.
class ReadPage {
 public:
  explicit ReadPage(const std::string& pdf, const std::string& name = "page.pdf")
      : path_(write_temp_file(name, pdf)) {
    engine_ = *Engine::create();
    auto doc = engine_->open_memory(std::make_shared<const std::string>(pdf));
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
    if (doc) document_ = std::move(*doc);
  }

  // The text the index stores.
  std::string text() const {
    auto page = document_->load_page(0);
    auto text = page->read_text();
    EXPECT_TRUE(text);
    return text ? *text : std::string();
  }

  // The words the viewer selects, marks and copies.
  std::vector<OcrWordBox> words() {
    protocol::WorkerResponse reply =
        worker::handle_read_words(engines_, protocol::request::ReadWords{path_, 1});
    auto* words = std::get_if<protocol::response::Words>(&reply);
    EXPECT_TRUE(words);
    return words ? words->words : std::vector<OcrWordBox>{};
  }

  // The marks the viewer draws for `term` on the page.
  std::vector<NormRect> marks(const std::string& term) {
    protocol::request::Render r;
    r.path = path_;
    r.page = 1;
    r.dpi = 72;
    r.max_side_px = 2000;
    r.terms = {term};
    protocol::WorkerResponse reply = worker::handle_render(engines_, r);
    auto* rendered = std::get_if<protocol::response::Rendered>(&reply);
    EXPECT_TRUE(rendered);
    return rendered ? rendered->native_boxes : std::vector<NormRect>{};
  }

 private:
  std::filesystem::path path_;
  std::shared_ptr<Engine> engine_;
  std::optional<Document> document_;
  worker::WorkerEngines engines_;
};

std::vector<std::string> texts(const std::vector<OcrWordBox>& words) {
  std::vector<std::string> out;
  for (const OcrWordBox& w : words) out.push_back(w.text);
  return out;
}

// The copy of a drag between two points on the page (fractions of its width and height).
std::string copy_of_drag(const std::vector<OcrWordBox>& words, float x0, float y0, float x1,
                         float y1) {
  const viewer::TextSelection s = viewer::select_text_between(words, x0, y0, x1, y1);
  return viewer::selection_text(words, s.words);
}

NormRect box_of(const std::vector<OcrWordBox>& words, const std::string& text) {
  for (const OcrWordBox& w : words) {
    if (w.text == text) return w.rect;
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

bool inside(const NormRect& inner, const NormRect& outer, float slack = 0.002f) {
  return inner.x0 >= outer.x0 - slack && inner.x1 <= outer.x1 + slack &&
         inner.y0 >= outer.y0 - slack && inner.y1 <= outer.y1 + slack;
}

// ---------------------------------------------------------------- right-to-left lines

// "Command line of LaTeX" in Persian, the guide's words that were stored "کتلانامرفطخ".
constexpr const char* kPersianLine = "خط فرمان لاتک";

// XeTeX writes a Persian line glyph by glyph from its left end in the letters' presentation
// forms, with no space characters: the engine reads it last letter first and in one piece.
TEST(RightToLeftText, VisualOrderPresentationFormsAreReadInLogicalOrderWithWordGaps) {
  ReadPage page(arabic_text_pdf({kPersianLine, "ما باید فرمان را بنویسیم"},
                                RtlDrawing::visual_presentation_forms));
  EXPECT_EQ(page.text(), "خط فرمان لاتک\nما باید فرمان را بنویسیم");
  const auto words = page.words();
  EXPECT_EQ(texts(words), (std::vector<std::string>{"خط", "فرمان", "لاتک", "ما", "باید", "فرمان",
                                                    "را", "بنویسیم"}));
  // The first word is the rightmost.
  EXPECT_GT(box_of(words, "خط").x0, box_of(words, "لاتک").x1);

  // A drag over the right half of the first line takes its first two words, as written.
  const NormRect first = box_of(words, "خط");
  const float y = (first.y0 + first.y1) / 2;
  EXPECT_EQ(copy_of_drag(words, first.x1, y, box_of(words, "فرمان").x0, y), "خط فرمان");
  // Down both lines from the right end of the first to the middle of the second.
  const NormRect must = box_of(words, "باید");
  EXPECT_EQ(copy_of_drag(words, 0.95f, y, must.x0, (must.y0 + must.y1) / 2),
            "خط فرمان لاتک\nما باید");

  // A mark on each "فرمان", each within its word's box.
  const auto marks = page.marks("فرمان");
  ASSERT_EQ(marks.size(), 2u);
  std::vector<NormRect> word_boxes;
  for (const OcrWordBox& w : words) {
    if (w.text == "فرمان") word_boxes.push_back(w.rect);
  }
  ASSERT_EQ(word_boxes.size(), 2u);
  EXPECT_TRUE(inside(marks[0], word_boxes[0]) || inside(marks[0], word_boxes[1]));
  EXPECT_TRUE(inside(marks[1], word_boxes[0]) || inside(marks[1], word_boxes[1]));
}

// LuaTeX writes the letters in logical order from the line's right end, its words set apart by
// position alone; the vowel marks sit over their letters.
TEST(RightToLeftText, LogicalOrderWithoutSpacesGetsItsWordGaps) {
  ReadPage page(arabic_text_pdf({"ذهب الْحِمَارُ إلى السوق"}, RtlDrawing::logical_letters));
  EXPECT_EQ(page.text(), "ذهب الْحِمَارُ إلى السوق");
  EXPECT_EQ(texts(page.words()), (std::vector<std::string>{"ذهب", "الْحِمَارُ", "إلى", "السوق"}));
  // The search folds the vowels away: the unvowelled word marks the vowelled one.
  EXPECT_EQ(page.marks("الحمار").size(), 1u);
}

// XeTeX draws a Persian half-space, and the marks that keep a section number's parts in their
// order, as a space the next glyph is drawn over: the half-space is read as the zero-width
// non-joiner it is, the number whole. The brackets and full stop of the Persian text around a
// Latin word (in a font of its own) stand where the text puts them, not where the word would.
TEST(RightToLeftText, HalfSpacesSectionNumbersAndBracketsAroundLatinWords) {
  const std::string half_space_word = "\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F";
  ReadPage page(arabic_text_pdf(
      {"\u06A9\u0627\u0631 " + half_space_word,
       "\u0641\u0631\u0645\u0627\u0646 (definition). \u0622\u0631\u06AF\u0648\u0645\u0627\u0646",
       "\u06F6\u200F.\u200F\u06F1\u200F.\u200F\u06F4 \u062E\u0637"},
      RtlDrawing::visual_presentation_forms, {.xetex_spaces = true}));
  EXPECT_EQ(page.text(), "\u06A9\u0627\u0631 " + half_space_word +
                             "\n\u0641\u0631\u0645\u0627\u0646 (definition). "
                             "\u0622\u0631\u06AF\u0648\u0645\u0627\u0646\n"
                             "\u06F6.\u06F1.\u06F4 \u062E\u0637");
  const auto words = page.words();
  EXPECT_EQ(texts(words).front(), "\u06A9\u0627\u0631");
  EXPECT_EQ(texts(words)[1], half_space_word);
  EXPECT_EQ(page.marks("\u0645\u06CC\u06A9\u0646\u06CC\u062F").size(), 1u);
}

// A left-to-right word inside a right-to-left line keeps its order and its brackets where they
// are written.
TEST(RightToLeftText, ALeftToRightWordInsideKeepsItsOwnOrder) {
  ReadPage page(
      arabic_text_pdf({"عبارت \\usepackage{verbatim} را"}, RtlDrawing::visual_presentation_forms));
  EXPECT_EQ(page.text(), "عبارت \\usepackage{verbatim} را");
}

// ---------------------------------------------------------------- vertical lines

// test-jlreq's first lines, set vertically with their ruby, and a horizontal line below.
std::string jlreq_page() {
  return vertical_japanese_pdf({"[君子|くんし]は和して同ぜず。", "人に誨えて倦まず",
                                "[鬼門|きもん]の方角を[凝視|ぎようし]する。"},
                               {"君子は和して同ぜず。"});
}

TEST(VerticalText, LinesReadTopToBottomFromTheRightWithRubyApart) {
  ReadPage page(jlreq_page());
  EXPECT_EQ(page.text(),
            "君子は和して同ぜず。\nくんし\n人に誨えて倦まず\n鬼門の方角を凝視する。\n"
            "きもん ぎようし\n君子は和して同ぜず。");
  const auto words = page.words();
  // Every vertical line is in the words, each a column taller than wide.
  const NormRect line = box_of(words, "鬼門の方角を凝視する。");
  EXPECT_GT(line.y1 - line.y0, 5 * (line.x1 - line.x0));
  const NormRect ruby = box_of(words, "ぎようし");
  EXPECT_GT(ruby.x0, line.x1 - 0.002f);  // beside its base, on the right
}

TEST(VerticalText, TermsAreMarkedOnTheVerticalLines) {
  ReadPage page(jlreq_page());
  const auto words = page.words();
  const auto marks = page.marks("鬼門");
  ASSERT_EQ(marks.size(), 1u);
  const NormRect line = box_of(words, "鬼門の方角を凝視する。");
  EXPECT_TRUE(inside(marks[0], line));
  EXPECT_GT(marks[0].y1 - marks[0].y0,
            marks[0].x1 - marks[0].x0);  // two letters, one above the other
  // "君子" is on the first vertical line and on the horizontal one.
  EXPECT_EQ(page.marks("君子").size(), 2u);
}

TEST(VerticalText, ADragDownAVerticalLineSelectsItTopToBottom) {
  ReadPage page(jlreq_page());
  const auto words = page.words();
  const NormRect line = box_of(words, "鬼門の方角を凝視する。");
  const float x = (line.x0 + line.x1) / 2;
  EXPECT_EQ(copy_of_drag(words, x, line.y0 - 0.01f, x, line.y1 + 0.01f), "鬼門の方角を凝視する。");
  // From the first line's top across to the third: the lines from the right, each whole.
  const NormRect first = box_of(words, "君子は和して同ぜず。");
  const std::string copied = copy_of_drag(words, first.x1 - 0.001f, first.y0, x, line.y1);
  const auto at_first = copied.find("君子は和して同ぜず。");
  const auto at_second = copied.find("人に誨えて倦まず");
  const auto at_third = copied.find("鬼門の方角を凝視する。");
  EXPECT_EQ(at_first, 0u) << copied;
  EXPECT_LT(at_first, at_second) << copied;
  EXPECT_LT(at_second, at_third) << copied;
  EXPECT_NE(at_third, std::string::npos) << copied;
  // The horizontal line below reads as it did.
  const NormRect row = words.back().rect;
  const float y = (row.y0 + row.y1) / 2;
  EXPECT_EQ(copy_of_drag(words, row.x0 - 0.01f, y, row.x1 + 0.01f, y), "君子は和して同ぜず。");
}

// A letter page whose `content` draws with /F1, HeiseiMin-W3 (named, not embedded) in horizontal
// writing, text shown as UTF-16 (see `utf16_text`).
std::string horizontal_japanese_pdf(const std::string& content) {
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 7 0 R >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H "
       "/DescendantFonts [5 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 >>",
       "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [-123 -257 1001 "
       "910] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

std::string utf16_text(const std::u32string& text) {
  std::string hex;
  for (char32_t c : text) hex += utf16_hex(c);
  return "<" + hex + ">";
}

// Japanese lines in horizontal writing of three sizes, each just above the next: the small one is
// ruby of the middle one, which in turn could pass for ruby of the large one. Every line is
// kept, and ruby follows the line it annotates.
TEST(VerticalText, RubyOfALineThatCouldItselfPassForRubyKeepsEveryLine) {
  auto row = [](int size, int y, const std::u32string& text) {
    return "BT /F1 " + std::to_string(size) + " Tf 72 " + std::to_string(y) + " Td " +
           utf16_text(text) + " Tj ET\n";
  };
  const std::string content = row(6, 710, U"\u304F\u3093\u3057") +  // くんし, above 君子
                              row(12, 694, U"\u541B\u5B50") +       // 君子
                              row(20, 668, U"\u548C\u3057\u3066");  // 和して
  ReadPage page(horizontal_japanese_pdf(content));
  const std::string text = page.text();
  EXPECT_NE(text.find("\u541B\u5B50\n\u304F\u3093\u3057"), std::string::npos) << text;
  EXPECT_NE(text.find("\u548C\u3057\u3066"), std::string::npos) << text;
}

// Japanese punctuation takes glue beside it where a line is justified (half an em after "、"
// here, a quarter before "（"): no word gap opens there, CJK text has none. A section number
// before a CJK heading keeps the gap it is set apart by.
TEST(VerticalText, GlueBesideJapanesePunctuationOpensNoWordGap) {
  const std::string content = "BT /F1 12 Tf 72 700 Td [" + utf16_text(U"\u541B\u5B50\u306F\u3001") +
                              " -500 " + utf16_text(U"\u548C\u3057\u3066") + " -250 " +
                              utf16_text(U"\uFF08\u540C\uFF09") + "] TJ ET\n" +
                              "BT /F1 12 Tf 72 680 Td [" + utf16_text(U"1") + " -300 " +
                              utf16_text(U"\u7814\u7A76") + "] TJ ET\n";
  ReadPage page(horizontal_japanese_pdf(content));
  EXPECT_EQ(page.text(),
            "\u541B\u5B50\u306F\u3001\u548C\u3057\u3066\uFF08\u540C\uFF09\n1 \u7814\u7A76");
}

// ---------------------------------------------------------------- hyphens at a line's end

// Justified lines broken by hyphens, in 10 pt Helvetica as a word processor sets them.
std::string hyphenated_page() {
  FixtureDocument doc;
  FixturePage page;
  page.content =
      paragraph(72, 700,
                {"The report covers modern telecommunica-", "tions networks and their well-",
                 "known weaknesses, after careful consid-", "erations of cost. A well-known fact."},
                10);
  doc.pages.push_back(page);
  return build_pdf(doc);
}

TEST(BrokenWords, AWordBrokenAtALineEndIsStoredWholeAndACompoundKeepsItsHyphen) {
  ReadPage page(hyphenated_page());
  EXPECT_EQ(page.text(),
            "The report covers modern telecommunications\nnetworks and their well-known\n"
            "weaknesses, after careful considerations\nof cost. A well-known fact.");
}

TEST(BrokenWords, BothPiecesAreMarkedAndACopyGivesTheJoinedWord) {
  ReadPage page(hyphenated_page());
  const auto words = page.words();
  const NormRect head = box_of(words, "telecommunica\u00AD");
  const NormRect tail = box_of(words, "tions");
  const auto marks = page.marks("telecommunications");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(inside(marks[0], head));
  EXPECT_TRUE(inside(marks[1], tail));
  // What was found before is still found: a piece, and the words around the breaks.
  EXPECT_EQ(page.marks("telecommunica").size(), 1u);
  EXPECT_EQ(page.marks("known").size(), 2u);

  // A drag over the first three lines copies a broken word whole, a compound with its hyphen,
  // and a word whose rest lies beyond the drag as the page shows it.
  const float top = (head.y0 + head.y1) / 2;
  const NormRect third = box_of(words, "weaknesses,");
  EXPECT_EQ(copy_of_drag(words, 0.0f, top, 1.0f, (third.y0 + third.y1) / 2),
            "The report covers modern telecommunications\nnetworks and their well-known\n"
            "weaknesses, after careful consid-");
  // Only the first piece: as the page shows it.
  EXPECT_EQ(copy_of_drag(words, head.x0, top, head.x1, top), "telecommunica-");
}

// The pages' texts as the index stores them: read together, as the worker's extraction reads a
// document.
std::vector<std::string> stored_texts(const FixtureDocument& doc) {
  auto engine = *Engine::create();
  auto opened = engine->open_memory(std::make_shared<const std::string>(build_pdf(doc)));
  EXPECT_TRUE(opened);
  std::vector<std::string> texts;
  if (!opened) return texts;
  for (InspectedPage& page : inspect_document(*opened).pages) texts.push_back(page.text);
  return texts;
}

FixturePage page_of(const std::vector<std::string>& lines) {
  FixturePage page;
  page.content = paragraph(72, 700, lines, 10);
  return page;
}

// Where its page cannot tell a compound broken at its own hyphen from a word broken there, the
// rest of the document does: the word with its hyphen, or whole, or both pieces as words of
// their own with one of them in other compounds. Without any of these the pieces join, as they
// do for pieces that form no compound ("some-times" here is the only one). A piece with a
// bracket or quote before it is still read by its letters.
TEST(BrokenWords, TheDocumentTellsACompoundFromABrokenWord) {
  FixtureDocument doc;
  doc.pages.push_back(page_of({"Each module is self-", "contained, and its telecommunica-",
                               "tions lines carry a warm-", "up signal, then some-",
                               "thing else, some thing-like, some-", "times with out."}));
  doc.pages.push_back(page_of({"A self-evident test of what is contained here: a warm-up,",
                               "something to read, some times."}));
  const std::vector<std::string> texts = stored_texts(doc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "Each module is self-contained,\nand its telecommunications\nlines carry a warm-up\n"
            "signal, then something\nelse, some thing-like, sometimes\nwith out.");
  EXPECT_EQ(texts[1],
            "A self-evident test of what is contained here: a warm-up,\n"
            "something to read, some times.");

  // The page alone tells this one.
  FixtureDocument quoted;
  quoted.pages.push_back(page_of({"final (camera-", "ready) copy, camera-ready."}));
  EXPECT_EQ(ReadPage(build_pdf(quoted)).text(), "final (camera-ready)\ncopy, camera-ready.");
}

// A compound joined or kept, each is found as the reader reads it and by its pieces, as before
// they were joined; a broken word whole and by its first piece, and marked where the page alone
// took it for a compound.
class BrokenWordsSearch : public query::testing::IndexTest {};

TEST_F(BrokenWordsSearch, CompoundsAndBrokenWordsAreFoundAsRead) {
  FixtureDocument doc;
  doc.pages.push_back(page_of({"Each module is self-", "contained, and the well-",
                               "known layout of its telecommunica-", "tions stays some-",
                               "thing of some thing-like."}));
  doc.pages.push_back(page_of(
      {"What is contained in a self-evident test is well-defined and", "known, something."}));
  const std::vector<std::string> texts = stored_texts(doc);
  ASSERT_EQ(texts.size(), 2u);
  const std::int64_t file = add_simple("/d/broken.pdf", {texts[0]});
  add_simple("/d/other.pdf", {"An unrelated page about layout"});
  FixtureDocument first;
  first.pages.push_back(doc.pages[0]);
  ReadPage read(build_pdf(first));
  // Each query with the boxes its mark takes: one on each line a word runs over.
  const std::pair<const char*, std::size_t> cases[] = {
      {"self-contained", 2},     {"contained", 1},     {"well-known", 2}, {"known", 1},
      {"telecommunications", 2}, {"telecommunica", 1}, {"something", 2}};
  for (const auto& [query, boxes] : cases) {
    SCOPED_TRACE(query);
    query::SearchRequest r;
    r.query = query;
    r.limit = 10;
    const query::SearchOutcome out = query::testing::must(query::run_smart_search(conn_, r, {}));
    ASSERT_FALSE(out.hits.empty()) << texts[0];
    EXPECT_EQ(out.hits.front().file_id, file);
    EXPECT_EQ(read.marks(query).size(), boxes);
  }
}

// ---------------------------------------------------------------- letter spacing

// A word processor's character spacing of 2 and 3 pt at 11 pt (Tc), the words apart by drawn
// spaces that get the same spacing, and a line letter-spaced by positioning alone as TeX's soul
// package does it (a quarter em between letters, 0.65 em between words).
TEST(LetterSpacedText, WordGapsAreJudgedAgainstTheLinesOwnSpacing) {
  FixtureDocument doc;
  FixturePage page;
  page.content =
      "BT /F1 11 Tf 2 Tc 72 700 Td (expanded by 2pt and more) Tj ET\n"
      "BT /F1 11 Tf 3 Tc 72 680 Td (expanded by 3pt too) Tj ET\n"
      "BT /F1 11 Tf 0 Tc 72 660 Td [(s)-250(o)-250(f)-250(t)-650(c)-250(a)-250(p)-250(s)] TJ ET\n";
  doc.pages.push_back(page);
  ReadPage read(build_pdf(doc));
  EXPECT_EQ(read.text(), "expanded by 2pt and more\nexpanded by 3pt too\nsoft caps");
  EXPECT_EQ(texts(read.words()),
            (std::vector<std::string>{"expanded", "by", "2pt", "and", "more", "expanded", "by",
                                      "3pt", "too", "soft", "caps"}));
  EXPECT_EQ(read.marks("expanded").size(), 2u);
}

// Two fonts on one line, one set so tight that its letters overlap by a quarter size (its words
// a twentieth): each font's gaps are judged against its own spacing.
TEST(LetterSpacedText, EachFontOfALineHasItsOwnSpacing) {
  const std::string content =
      "BT /F1 10 Tf 72 700 Td [(A) 240 (r) 240 (g) 240 (u) 240 (m) 240 (e) 240 (n) 240 (t) 50 "
      "(o) 240 (f) -400] TJ /F2 10 Tf (doublePAGE) Tj ET\n";
  ReadPage page(assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       "/F2 5 0 R >> >> /Contents 6 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"}));
  EXPECT_NE(page.text().find("Argument of doublePAGE"), std::string::npos) << page.text();
}

// A contents line: a dot leader set far wider than the letters runs to the page number. The
// words before it keep their gaps, and the leader stays one run of dots.
TEST(LetterSpacedText, ADotLeaderDoesNotHideTheWordGapsBesideIt) {
  std::string leader;
  for (int k = 0; k < 40; ++k) leader += "(.) -350 ";
  const std::string content =
      "BT /F1 10 Tf 72 700 Td [(1) -800 (Flag) -250 (options) -300 " + leader + "(3)] TJ ET\n";
  ReadPage page(assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 5 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"}));
  EXPECT_EQ(page.text(), "1 Flag options " + std::string(40, '.') + " 3");
}

// TeX draws an accent before the letter it stands over; the text layer names it a combining mark,
// which follows its letter in the text.
TEST(LetterSpacedText, AnAccentDrawnBeforeItsLetterFollowsIt) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Accents def /CMapType 2 def\n1 begincodespacerange <00> <FF> "
      "endcodespacerange\n3 beginbfchar\n<01> <0308>\n<55> <0055>\n<62> <0062>\nendbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string content = "BT /F1 10 Tf 72 700 Td [(\\001) 611 (Ub)] TJ ET\n";
  ReadPage page(assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 6 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar 98 /Widths [" +
           [] {
             std::string w = "333";
             for (int c = 2; c <= 98; ++c) w += c == 0x55 ? " 722" : c == 0x62 ? " 556" : " 0";
             return w;
           }() +
           "] /ToUnicode 5 0 R >>",
       "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"}));
  EXPECT_EQ(page.text(), "U\u0308b");
}

// A spacing accent drawn over the letter after it, as TeX sets "priv\\'e" in a font without the
// accented letter: it is the letter's accent, not a word of its own.
TEST(LetterSpacedText, ASpacingAccentDrawnOverALetterIsItsAccent) {
  FixtureDocument doc;
  FixturePage page;
  // The acute (333 units) centred over the e (556 units) drawn after it.
  page.content =
      "BT /F1 10 Tf 72 700 Td [(priv\\264) 444 (e: 12) ] TJ ET\n"
      "BT /F1 10 Tf 72 680 Td (the \\264 key) Tj ET\n";
  doc.pages.push_back(page);
  ReadPage read(build_pdf(doc));
  EXPECT_EQ(read.text(), "prive\u0301: 12\nthe \u00B4 key");
  EXPECT_EQ(read.marks("prive").size(), 1u);
}

// ---------------------------------------------------------------- slides

// A beamer slide's block title, set by TeX without space characters: its words stand apart by
// a quarter em.
TEST(SlideText, WordsSetApartByPositionAloneAreWords) {
  FixtureDocument doc;
  FixturePage page;
  page.width = 364;
  page.height = 273;
  page.content =
      "BT /F1 10 Tf 20 150 Td [(Beispiel)-240(\\(Example)-240(environment\\))] TJ ET\n"
      "BT /F1 10 Tf 20 130 Td (Content.) Tj ET\n";
  doc.pages.push_back(page);
  ReadPage read(build_pdf(doc));
  EXPECT_EQ(read.text(), "Beispiel (Example environment)\nContent.");
}

}  // namespace
}  // namespace vorn::pdf
