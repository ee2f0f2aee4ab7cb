// A page's text as a reader reads it, on PDFs made the way their producers make them: what the
// index stores (the page text), what the viewer selects and copies (the page words) and what it
// marks (the render request's boxes) come from the same reading.
#include "core/pdf/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/page_layout/word_lines.h"
#include "core/pdf/inspect.h"
#include "core/query/smart.h"
#include "core/unicode/unicode.h"
#include "core/viewer/stored_breaks.h"
#include "core/viewer/text_selection.h"
#include "core/worker/extract.h"
#include "core/worker/page_words.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "core/worker/stored_text.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/core/pdf/read_page.h"
#include "tests/core/query/index_fixture.h"
#include "tests/support/helvetica_widths.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using protocol::NormRect;
using protocol::OcrWordBox;
using namespace vorn::testing;
using namespace vorn::pdf::testing;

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

// The ruby of the third line stands between the second line and the third: a drag from one into
// the other copies the lines, not the readings between them. A drag within the ruby copies it.
TEST(VerticalText, ADragAcrossLinesLeavesTheirRubyOut) {
  ReadPage page(jlreq_page());
  const auto words = page.words();
  const NormRect second = box_of(words, "人に誨えて倦まず");
  const NormRect third = box_of(words, "鬼門の方角を凝視する。");
  EXPECT_EQ(copy_of_drag(words, (second.x0 + second.x1) / 2, second.y0 - 0.005f,
                         (third.x0 + third.x1) / 2, third.y1 + 0.005f),
            "人に誨えて倦まず\n鬼門の方角を凝視する。");
  const NormRect ruby = box_of(words, "きもん");
  const float x = (ruby.x0 + ruby.x1) / 2;
  EXPECT_EQ(copy_of_drag(words, x, ruby.y0 - 0.002f, x, ruby.y1 + 0.002f), "きもん");
  // Words of two letters stand in their vertical line too, on an A4 page as on any other, their
  // shape measured against the page's letters (the ruby "わ"). Set two ideographic spaces apart,
  // each word is a line of the engine's with its ruby after it.
  std::string a4 = vertical_japanese_pdf(
      {"君子は[和|わ]して同ぜず。", "[紫陽花|あじさい]　　[坩堝|るつぼ]　　[田舎|いなか]"});
  const std::size_t box = a4.find("0 0 612 792");
  ASSERT_NE(box, std::string::npos);
  a4.replace(box, 11, "0 0 595 842");  // as long, so the cross-reference table holds
  ReadPage words_page(a4);
  const auto column = words_page.words();
  const NormRect flower = box_of(column, "紫陽花");
  const NormRect country = box_of(column, "田舎");
  EXPECT_EQ(copy_of_drag(column, box_of(column, "君子は和して同ぜず。").x1 - 0.001f,
                         flower.y0 - 0.005f, (country.x0 + country.x1) / 2, country.y1 + 0.005f),
            "君子は和して同ぜず。\n紫陽花 坩堝 田舎");
}

// A CID font a file names but does not embed, in its horizontal Unicode encoding.
struct CidFont {
  const char* name;
  const char* encoding;
  const char* ordering;
};
constexpr CidFont kJapaneseFont{"HeiseiMin-W3", "UniJIS-UCS2-H", "Japan1"};
constexpr CidFont kKoreanFont{"HYSMyeongJo-Medium", "UniKS-UCS2-H", "Korea1"};

// A letter page whose `content` draws with /F1, `font` in horizontal writing, text shown as
// UTF-16 (see `utf16_text`).
std::string horizontal_cjk_pdf(const std::string& content, const CidFont& font = kJapaneseFont) {
  const std::string name = font.name;
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 7 0 R >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /" + font.encoding +
           " /DescendantFonts [5 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + font.ordering +
           ") /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 >>",
       "<< /Type /FontDescriptor /FontName /" + name +
           " /Flags 6 /FontBBox [-123 -257 1001 910] /ItalicAngle 0 /Ascent 859 /Descent -141 "
           "/CapHeight 709 /StemV 69 >>",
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
  ReadPage page(horizontal_cjk_pdf(content));
  const std::string text = page.text();
  EXPECT_NE(text.find("\u541B\u5B50\n\u304F\u3093\u3057"), std::string::npos) << text;
  EXPECT_NE(text.find("\u548C\u3057\u3066"), std::string::npos) << text;
}

// Horizontal lines with ruby above them: a drag from the first line into the second copies the
// two lines without the second one's ruby between them, a Latin gloss set as ruby too. A small
// line of Chinese just above a line is text of its own, no ruby.
TEST(VerticalText, ADragAcrossHorizontalLinesLeavesTheirRubyOut) {
  auto row = [](int size, float x, int y, const std::u32string& text) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td " + utf16_text(text) + " Tj ET\n";
  };
  const std::string content = row(12, 72, 700, U"\u548C\u3057\u3066\u540C\u305C\u305A") +
                              row(6, 72, 684, U"\u304F\u3093\u3057") +  // くんし, above 君子
                              row(12, 72, 674, U"\u541B\u5B50\u306F\u548C\u3059");
  ReadPage page(horizontal_cjk_pdf(content));
  const auto words = page.words();
  const NormRect first = box_of(words, "\u548C\u3057\u3066\u540C\u305C\u305A");
  const NormRect second = box_of(words, "\u541B\u5B50\u306F\u548C\u3059");
  EXPECT_EQ(copy_of_drag(words, first.x0 - 0.005f, (first.y0 + first.y1) / 2, second.x1 + 0.005f,
                         (second.y0 + second.y1) / 2),
            "\u548C\u3057\u3066\u540C\u305C\u305A\n\u541B\u5B50\u306F\u548C\u3059");
  // A Latin gloss set as ruby over 編集者 ("editor"), in a line of its own above it.
  ReadPage glossed(horizontal_cjk_pdf(
      row(12, 72, 700, U"\u548C\u3057\u3066\u540C\u305C\u305A") + row(6, 96, 684, U"editor") +
      row(12, 72, 674, U"\u672C\u306E\u7DE8\u96C6\u8005\u3067\u3059")));
  const auto glossed_words = glossed.words();
  const NormRect line = box_of(glossed_words, "\u548C\u3057\u3066\u540C\u305C\u305A");
  const NormRect next = box_of(glossed_words, "\u672C\u306E\u7DE8\u96C6\u8005\u3067\u3059");
  EXPECT_EQ(copy_of_drag(glossed_words, line.x0 - 0.005f, (line.y0 + line.y1) / 2, next.x1 + 0.005f,
                         (next.y0 + next.y1) / 2),
            "\u548C\u3057\u3066\u540C\u305C\u305A\n\u672C\u306E\u7DE8\u96C6\u8005\u3067\u3059");
  ReadPage chinese(horizontal_cjk_pdf(
      row(12, 72, 700, U"\u5B66\u6821\u6709\u6743\u4FDD\u5B58") +
      row(7, 72, 686, U"\u4E0A\u63D0\u4F9B\u4FDD\u5B58") +  // 上提供保存, of kanji alone
      row(12, 72, 676, U"\u5B66\u6821\u53EF\u4EE5\u91C7\u7528")));
  const auto lines = chinese.words();
  const NormRect top = box_of(lines, "\u5B66\u6821\u6709\u6743\u4FDD\u5B58");
  const NormRect bottom = box_of(lines, "\u5B66\u6821\u53EF\u4EE5\u91C7\u7528");
  EXPECT_EQ(copy_of_drag(lines, top.x0 - 0.005f, (top.y0 + top.y1) / 2, bottom.x1 + 0.005f,
                         (bottom.y0 + bottom.y1) / 2),
            "\u5B66\u6821\u6709\u6743\u4FDD\u5B58\n\u4E0A\u63D0\u4F9B\u4FDD\u5B58\n"
            "\u5B66\u6821\u53EF\u4EE5\u91C7\u7528");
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
  ReadPage page(horizontal_cjk_pdf(content));
  EXPECT_EQ(page.text(),
            "\u541B\u5B50\u306F\u3001\u548C\u3057\u3066\uFF08\u540C\uFF09\n1 \u7814\u7A76");
}

// Korean sets its words apart as Latin text does, here by position alone as XeTeX sets them: a
// third of an em between syllables of 9.3 pt. They are words, not CJK text run together.
TEST(KoreanText, WordsStandApartByTheirGaps) {
  const std::u32string words[] = {U"\uC2E4\uC81C", U"\uC800\uB110", U"\uB17C\uBB38\uC758",
                                  U"\uC608",       U"\uC774",       U"\uC608\uC81C\uC5D0"};
  std::string shown;
  for (const std::u32string& word : words) {
    shown += (shown.empty() ? "" : " -333 ") + utf16_text(word);
  }
  ReadPage page(horizontal_cjk_pdf("BT /F1 9.3 Tf 72 700 Td [" + shown + "] TJ ET\n", kKoreanFont));
  const std::string text =
      "\uC2E4\uC81C \uC800\uB110 \uB17C\uBB38\uC758 \uC608 \uC774 "
      "\uC608\uC81C\uC5D0";
  EXPECT_EQ(page.text(), text);
  const auto read = page.words();
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[2].text, "\uB17C\uBB38\uC758");
  EXPECT_EQ(copy_of_drag(read, 0.0f, (read[0].rect.y0 + read[0].rect.y1) / 2, 1.0f,
                         (read[0].rect.y0 + read[0].rect.y1) / 2),
            text);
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

  // In capitals, a word of the document is as often the part of a name as a syllable; pieces
  // neither of which is a word join. A name in capitals after a piece in lower case is one of
  // a compound's.
  FixtureDocument capitals;
  capitals.pages.push_back(
      page_of({"the sign ARABIC-", "FATHATAN is drawn over a letter, THE", "SIGN ARABIC-",
               "HAMZA over another, SIG-", "NAL, a non-", "ASCII sign."}));
  capitals.pages.push_back(page_of({"An ARABIC letter takes FATHATAN."}));
  EXPECT_EQ(stored_texts(capitals).front(),
            "the sign ARABIC-FATHATAN\nis drawn over a letter, THE\nSIGN ARABIC-HAMZA\nover "
            "another, SIGNAL,\na non-ASCII\nsign.");

  // The page alone tells this one.
  FixtureDocument quoted;
  quoted.pages.push_back(page_of({"final (camera-", "ready) copy, camera-ready."}));
  EXPECT_EQ(ReadPage(build_pdf(quoted)).text(), "final (camera-ready)\ncopy, camera-ready.");
}

// The commoner of a word's forms in the document decides ("copyright" four times against one
// "copy-right"), whatever the word's case ("STA-DIA" broken in capitals); a hyphen before a
// conjunction is a suspended one and stays, as does one of a word with more hyphens after the
// break where a word stands beside it or a short piece follows it, not between syllables.
TEST(BrokenWords, TheCommonerFormDecidesAndSuspendedAndCompoundHyphensStay) {
  FixtureDocument doc;
  doc.pages.push_back(
      page_of({"The copyright holders keep the copy-", "right of the text; THE STA-",
               "DIA ARE FULL. See Vor-", "und Fruehgeschichte, pre-", "and post-war maps, up-",
               "to-date lists, a symbol of Fribourg-", "en-Brisgau, a method-",
               "ology-independent rule, a design-", "implementation-application loop."}));
  doc.pages.push_back(
      page_of({"A copyright notice, the copyright of a copyright holder, and one copy-right.",
               "A design."}));
  const std::vector<std::string> texts = stored_texts(doc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(
      texts[0],
      "The copyright holders keep the copyright\nof the text; THE STADIA\nARE FULL. See Vor-\n"
      "und Fruehgeschichte, pre-\nand post-war maps, up-to-date\nlists, a symbol of "
      "Fribourg-en-Brisgau,\na methodology-independent\nrule, "
      "a design-implementation-application\nloop.");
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

// Each kind of break is read by the words of the whole document, the page's own evidence
// included: a break after an earlier hyphen of the word, a second piece that starts with a
// capital, a word written with its hyphen elsewhere although the page has it whole, and pieces
// that are words of their own. Without evidence a capital, a piece of one letter and a web
// address keep the hyphen.
FixtureDocument every_kind_of_break() {
  FixtureDocument doc;
  doc.pages.push_back(
      page_of({"the PDF-doku-", "mentissa and the Xe-", "TeX engine, its Post-",
               "Script output on a multi-", "column page (not multicolumn),", "the non-",
               "English text, with-", "out end, a Pd-N-",
               "heterocyclic bond, https://example.org/use-", "the-short-form#top."}));
  doc.pages.push_back(page_of({"A PDF-dokumentissa, XeTeX and PostScript, a multi-column",
                               "layout, without a doubt, with out-of-band text."}));
  // TeX's accent drawn over the letter before the break (Einfu\u0308h-rung), and a capital that
  // only the word in lower case would join.
  doc.pages[0].content += "BT /F1 10 Tf 72 520 Td [(vor der Einf\\250) 444 (uh-)] TJ ET\n" +
                          text_at(72, 505, 10, "rung von Data-") + text_at(72, 490, 10, "Base.");
  doc.pages.push_back(page_of({"A database."}));
  return doc;
}

constexpr const char* kEveryKindOfBreakRead =
    "the PDF-dokumentissa\nand the XeTeX\nengine, its PostScript\noutput on a "
    "multi-column\npage (not multicolumn),\nthe non-English\ntext, without\nend, a "
    "Pd-N-heterocyclic\nbond, https://example.org/use-the-short-form#top.\n"
    "vor der Einfu\u0308hrung\nvon Data-Base.";

TEST(BrokenWords, EveryBreakIsReadByTheWordsOfTheWholeDocument) {
  const std::vector<std::string> texts = stored_texts(every_kind_of_break());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], kEveryKindOfBreakRead);
}

// A file the worker reads through the engine page by page (one over 32 MiB) is read by the same
// rule.
TEST(BrokenWords, AFileReadPageByPageIsReadTheSameWay) {
  auto engine = *Engine::create();
  auto opened =
      engine->open_memory(std::make_shared<const std::string>(build_pdf(every_kind_of_break())));
  ASSERT_TRUE(opened);
  const protocol::response::Extracted extracted = worker::extract_pages(*opened, "");
  ASSERT_EQ(extracted.pages.size(), 3u);
  EXPECT_EQ(extracted.pages[0].text, unicode::normalize_nfkc(kEveryKindOfBreakRead));
}

// The rest of a broken word where the page does not set it right below its first piece: after a
// first line indented by more than three font sizes, after a label that starts the first line,
// past margin notes read between the pieces (one pushed down the margin below the next line
// too), at the top of the next column, and on a row the engine reports word by word. A note in
// small type below the columns, and a line number the engine puts at the start of the next
// line, go on with no word.
TEST(BrokenWords, TheRestIsFoundPastIndentsLabelsMarginNotesAndColumnBreaks) {
  struct Case {
    const char* layout;
    std::string content;
    std::string text;
  };
  const std::string columns = text_at(72, 560, 10, "A first column of three") +
                              text_at(72, 545, 10, "lines, the last of them") +
                              text_at(72, 530, 10, "broken in the imple-") +
                              text_at(300, 560, 10, "mentation of the next") +
                              text_at(300, 545, 10, "column, which goes on") +
                              text_at(300, 530, 10, "until its last word: out-");
  const std::string columns_text =
      "A first column of three\nlines, the last of them\nbroken in the implementation\nof the "
      "next\ncolumn, which goes on\nuntil its last word: out-";
  const Case cases[] = {
      {"indent",
       text_at(112, 700, 10, "Consult the manual on the norms obser-") +
           text_at(72, 685, 10, "vadas by the class and its other rules."),
       "Consult the manual on the norms observadas\nby the class and its other rules."},
      {"label",
       text_at(72, 660, 10, "Mixed case") + text_at(140, 660, 10, "The unit of thermal conduc-") +
           text_at(72, 645, 10, "tivity (watt per metre kelvin) is simple."),
       "Mixed case\nThe unit of thermal conductivity\n(watt per metre kelvin) is simple."},
      {"margin notes",
       text_at(150, 635, 10, "Matrices of every size are set by the package.") +
           text_at(150, 620, 10, "The package offers matrices: for in-") +
           text_at(72, 620, 9, "spmatrix") + text_at(80, 605, 9, "pmatrix") +
           text_at(150, 605, 10, "stance a small matrix in a text line,") +
           text_at(150, 590, 10, "and a large one in a display."),
       "Matrices of every size are set by the package.\nThe package offers matrices: for "
       "instance\nspmatrix\npmatrix\na small matrix in a text line,\nand a large one in a "
       "display."},
      {"a margin note pushed down the margin",
       text_at(72, 694, 10, "The class sets the date and the address") +
           text_at(72, 682, 10, "above the opening of the letter. Nor-") +
           text_at(400, 658, 8, "A note set") + text_at(400, 648.4f, 8, "in the margin") +
           text_at(72, 670, 10, "mally the closing ends the letter, and") +
           text_at(72, 658, 10, "the signature stands below it."),
       "The class sets the date and the address\nabove the opening of the letter. "
       "Normally\nA note set\nin the margin\nthe closing ends the letter, and\nthe signature "
       "stands below it."},
      {"columns", columns, columns_text},
      {"columns and a note below",
       columns + text_at(72, 518, 7,
                         "1 A note set in full measure below both of the columns of the page, in "
                         "small type."),
       columns_text +
           "\n1 A note set in full measure below both of the columns of the page, in small type."},
      {"a line number read as the start of the next line",
       text_at(72, 700, 10, "Lines of a poem or a critical edition,") +
           text_at(89, 685, 10, "4. numbered in the margin, are fine-") +
           "BT /F1 7 Tf 55 670 Td (35) Tj /F1 10 Tf 17 0 Td (ly set by its macros.) Tj ET\n",
       "Lines of a poem or a critical edition,\n4. numbered in the margin, are fine-\n35 ly set by "
       "its macros."},
      {"word by word",
       text_at(72, 480, 10, "A justified line set word by") + text_at(202, 480, 10, "pa-") +
           text_at(72, 465, 10, "rameter") + text_at(121.5f, 465, 10, "holding") +
           text_at(168.7f, 465, 10, "the") + text_at(197.6f, 465, 10, "value."),
       "A justified line set word by\nparameter\nholding\nthe\nvalue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    FixtureDocument doc;
    FixturePage page;
    page.content = c.content;
    doc.pages.push_back(page);
    ReadPage read(build_pdf(doc));
    EXPECT_EQ(read.text(), c.text);
    // The marks of a word joined across columns cover both pieces.
    if (c.content == columns) EXPECT_EQ(read.marks("implementation").size(), 2u);
  }
}

// An OCR program's invisible text layer over the page's picture, as Tesseract writes it: a font
// of no glyphs of its own (GlyphLessFont) that sets every character half an em wide, each word
// stretched to its width in the picture and followed by a space, the last word of a line too.
std::string ocr_text_layer_pdf(const std::vector<std::string>& lines) {
  std::string content = "q 612 0 0 792 0 0 cm /Im1 Do Q\nBT 3 Tr\n";
  float y = 700;
  for (const std::string& line : lines) {
    float x = 72;
    std::size_t from = 0;
    while (from < line.size()) {
      std::size_t to = line.find(' ', from);
      if (to == std::string::npos) to = line.size();
      const std::string word = line.substr(from, to - from);
      std::string hex;
      for (char c : word + " ") hex += utf16_hex(static_cast<unsigned char>(c));
      // The word's letters 0.55 em wide in the picture, its space too.
      const float natural = 6.0f * static_cast<float>(word.size() + 1);
      const float width = 6.6f * static_cast<float>(word.size() + 1);
      content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm /F1 12 Tf " +
                 std::to_string(100.0f * width / natural) + " Tz [<" + hex + ">] TJ\n";
      x += width + 1;
      from = to + 1;
    }
    y -= 16;
  }
  content += "ET\n";
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identify-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfrange <0000> <FFFF> <0000> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string pixels = std::string(64 * 2, 'D') + ">";
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> /XObject << /Im1 8 0 R >> >> /Contents 9 0 R >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H "
       "/DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDToGIDMap /Identity "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
       "/FontDescriptor 6 0 R /DW 500 >>",
       "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 0 500 1000] "
       "/ItalicAngle 0 /Ascent 1000 /Descent -1 /CapHeight 1000 /StemV 80 >>",
       "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
       "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length " +
           std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

TEST(BrokenWords, AnOcrProgramsTextLayerJoinsItsBrokenWords) {
  const std::string pdf = ocr_text_layer_pdf(
      {"The Society of Civil Engi-", "neers found that the sedi-", "ment grew again."});
  ReadPage page(pdf);
  EXPECT_EQ(page.text(), "The Society of Civil Engineers\nfound that the sediment\ngrew again. ");
  const auto words = page.words();
  EXPECT_EQ(copy_of_drag(words, 0.0f, 0.0f, 1.0f, 1.0f),
            "The Society of Civil Engineers\nfound that the sediment\ngrew again.");
  auto engine = *Engine::create();
  auto opened = engine->open_memory(std::make_shared<const std::string>(pdf));
  ASSERT_TRUE(opened);
  const Inspection inspection = inspect_document(*opened);
  ASSERT_EQ(inspection.pages.size(), 1u);
  EXPECT_FALSE(inspection.pages[0].needs_ocr);
  EXPECT_EQ(inspection.pages[0].text,
            "The Society of Civil Engineers\nfound that the sediment\ngrew again. ");
}

// Each word of the layer is stretched so that its letters and the space after them fill the
// word's width in the picture: marks and word boxes cover the whole word the picture shows, as a
// drawn word's cover its letters, and end before the gap to the next word.
TEST(OcrTextLayer, MarksAndWordBoxesCoverTheWholeWordThePictureShows) {
  ReadPage page(ocr_text_layer_pdf({"Society of Civil", "Engineers"}));
  struct Case {
    std::string word;
    float x0, x1;  // the word's extent in the picture, in points
  };
  // Each word of the fixture is 6.6 pt a glyph wide with its space, 1 pt after the one before.
  const std::vector<Case> cases = {{"Society", 72.0f, 72.0f + 6.6f * 8},
                                   {"of", 125.8f, 125.8f + 6.6f * 3},
                                   {"Civil", 146.6f, 146.6f + 6.6f * 6},
                                   {"Engineers", 72.0f, 72.0f + 6.6f * 10}};
  const auto words = page.words();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const auto marks = page.marks(c.word);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NEAR(marks[0].x0 * 612, c.x0, 1.0f);
    EXPECT_NEAR(marks[0].x1 * 612, c.x1, 1.0f);
    const auto word = std::find_if(words.begin(), words.end(),
                                   [&](const OcrWordBox& w) { return w.text == c.word; });
    ASSERT_NE(word, words.end());
    EXPECT_NEAR(word->rect.x0 * 612, c.x0, 1.0f);
    EXPECT_NEAR(word->rect.x1 * 612, c.x1, 1.0f);
  }
  // A phrase's mark runs over the space between its words and ends with its last word.
  const auto phrase = page.marks("of Civil");
  ASSERT_EQ(phrase.size(), 1u);
  EXPECT_NEAR(phrase[0].x1 * 612, 146.6f + 6.6f * 6, 1.0f);
}

// The viewer reads one page at a time: its words take each break as the index stores it, read
// by the whole document, so that a copy gives what a search finds. Alone, the page would read
// "selfcontained" (no evidence) and "with-out" (two words of the page, one in a compound).
TEST(BrokenWords, TheViewersCopyReadsEachBreakAsTheIndexStoresIt) {
  FixtureDocument doc;
  doc.pages.push_back(page_of({"Each module is self-", "contained, and with-",
                               "out a doubt it is out-of-date", "with the rest, out of reach."}));
  doc.pages.push_back(page_of({"A self-contained test is done without fuss."}));
  const std::vector<std::string> stored = stored_texts(doc);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0],
            "Each module is self-contained,\nand without\na doubt it is out-of-date\nwith the "
            "rest, out of reach.");
  FixtureDocument first;
  first.pages.push_back(doc.pages[0]);
  ReadPage read(build_pdf(first));
  std::vector<OcrWordBox> words = read.words();
  EXPECT_EQ(copy_of_drag(words, 0.0f, 0.0f, 1.0f, 1.0f),
            "Each module is selfcontained,\nand with-out\na doubt it is out-of-date\nwith the "
            "rest, out of reach.");
  viewer::read_breaks_as_stored(words, stored[0]);
  EXPECT_EQ(copy_of_drag(words, 0.0f, 0.0f, 1.0f, 1.0f), stored[0]);
  // A page whose stored text says neither keeps its own reading.
  std::vector<OcrWordBox> unknown = read.words();
  viewer::read_breaks_as_stored(unknown, "an unrelated text");
  EXPECT_EQ(texts(unknown), texts(read.words()));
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

// ---------------------------------------------------------------- word gaps

// Each line changes its font at a word space, as TeX sets it by position alone: an italic word
// and an upright one 1.5 pt apart at 10 pt; typewriter words after commas of the text font (the
// word space after ", a" set as character spacing, as Ghostscript writes it); digits of the text
// font among sans-serif words; the AMS logo (A, a lowered M, S, kerned as TeX sets it) with a
// case ending; a formula after a word, its symbols in fonts of their own; a list in a formula, a
// thin space after each comma; the LaTeX logo (L, a raised small A, T, a lowered E, X) alone in
// a bold running head and in a heading; the TeX logo in a font of its own after "pdf", twice on
// a line. A gap is judged against the letter spacing of the font before it, read from the gaps
// between that font's own letters: the few gaps of a font that stands mostly beside other fonts
// are no letter spacing of its own, nor are the thin spaces after punctuation, nor the kerns of
// a logo a reason to part it from the word it ends, nor the one kern of a short word.
TEST(WordGaps, AGapWhereTheFontChangesIsJudgedByTheFontsOwnLetters) {
  auto latex_logo = [](int x, int y) {
    return "BT /F5 12 Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (L) Tj [360] TJ /F6 8.5 Tf 2.2 Ts (A) Tj 0 Ts /F5 12 Tf [150 (T) 166.7] TJ -2.76 "
           "Ts (E) Tj 0 Ts [125 (X)] TJ ET\n";
  };
  const struct {
    const char* name;
    std::string content, text;
  } cases[] = {
      {"italic and upright",
       "BT /F2 10 Tf 72 700 Td [(The) -278 (value)] TJ /F1 10 Tf [-150 (starts) -278 (here.)] TJ "
       "ET\n",
       "The value starts here."},
      {"typewriter words after commas",
       "BT /F3 10 Tf 72 700 Td (author.ptype) Tj /F4 10 Tf [(,) -180] TJ /F3 10 Tf (editor.ptype) "
       "Tj /F4 10 Tf [(,) -180] TJ /F3 10 Tf (organization.ptype) Tj /F4 10 Tf [(,) -180] TJ /F3 "
       "10 "
       "Tf (key.ptype) Tj /F4 10 Tf 1.8 Tc [(,a) 180 (n) 180 "
       "(d)] "
       "TJ 0 Tc [-180] TJ /F3 10 Tf (emergency.ptype) Tj /F4 10 Tf (,) Tj ET\n",
       "author.ptype, editor.ptype, organization.ptype, key.ptype, and emergency.ptype,"},
      {"digits of another font",
       "BT /F1 10 Tf 72 700 Td [(in the range from) -310] TJ /F4 10 Tf [(0) -310] TJ /F1 10 Tf "
       "[(to) -310] TJ /F4 10 Tf [(1.) -310] TJ /F1 10 Tf (Like pairs) Tj /F4 10 Tf [(,) -310] TJ "
       "/F1 10 Tf (colours add) Tj ET\n",
       "in the range from 0 to 1. Like pairs, colours add"},
      {"the AMS logo with a case ending",
       "BT /F4 10.91 Tf 72 700 Td [(Table 3.18:) -333] TJ /F7 10.91 Tf [(A) 166.7] TJ -2.7 Ts (M) "
       "Tj 0 Ts [125 (S)] TJ /F4 10.91 Tf [(i) -333 (negated relations)] TJ ET\n",
       "Table 3.18: AMSi negated relations"},
      {"the LaTeX logo in a running head", latex_logo(72, 700), "LATEX"},
      {"the TeX logo after a prefix",
       "BT /F5 10 Tf 72 700 Td (Both pdf) Tj /F6 10 Tf [-70 (T) 166.7] TJ -2.2 Ts (E) Tj 0 Ts "
       "[125 (X)] TJ /F5 10 Tf [-333 (and pdf)] TJ /F6 10 Tf [-70 (T) 166.7] TJ -2.2 Ts (E) Tj 0 "
       "Ts [125 (X)] TJ /F5 10 Tf [-333 (run)] TJ ET\n",
       "Both pdfTEX and pdfTEX run"},
      {"a formula after a word",
       "BT /F4 10 Tf 72 700 Td [(and) -290] TJ /F7 10 Tf [(p) -220] TJ /F4 10 Tf [(-) -220] TJ /F7 "
       "10 Tf [(q) -310] TJ /F4 10 Tf [(=) -280] TJ /F7 10 Tf (m) Tj ET\n",
       "and p - q = m"},
      {"a list in a formula",
       "BT /F4 10 Tf 72 700 Td [(described by) -333] TJ /F7 10 Tf (p) Tj /F1 7 Tf -1.5 Ts (1) Tj 0 "
       "Ts /F7 10 Tf [(,) -169 (.) -169 (.) -169 (.) -169 (,) -169 (b)] TJ /F1 7 Tf -1.5 Ts (n) Tj "
       "0 Ts /F7 10 Tf [(,) -169 (n.)] TJ /F4 10 Tf [-333 (Use a total)] TJ ET\n",
       "described by p1, . . . , bn, n. Use a total"},
      {"a kern in a short word", "BT /F4 10 Tf 72 700 Td [(at) -60 (u) 100 (g)] TJ ET\n", "atug"},
      {"the LaTeX logo in a heading",
       "BT /F5 12 Tf 72 700 Td [(2) -1000 (Installing) -333] TJ ET\n" + latex_logo(146, 700),
       "2 Installing LATEX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPage page(standard_fonts_pdf(c.content));
    EXPECT_EQ(page.text(), c.text);
    const auto words = page.words();
    std::string joined;
    for (const OcrWordBox& w : words) joined += (joined.empty() ? "" : " ") + w.text;
    EXPECT_EQ(joined, c.text);
    if (words.empty()) continue;
    const float y = (words.front().rect.y0 + words.front().rect.y1) / 2;
    EXPECT_EQ(copy_of_drag(words, 0.0f, y, 1.0f, y), c.text);
  }
  ReadPage logo(standard_fonts_pdf(latex_logo(72, 700)));
  EXPECT_EQ(logo.marks("latex").size(), 1u);
}

// A justified line as XeTeX sets it, words apart by position alone: a stretch of it drawn in
// the same font slanted by its text matrix (a fake italic) has glyph boxes that overlap their
// neighbours by the slant. Letter spacing is told from word spacing by the whole line, measured
// along the baseline where the pen moves, not by that one stretch; nor by the slanted words where
// they are most of the line, whose boxes would make the line's spacing less than nothing and its
// upright words single letters.
TEST(WordGaps, ASlantedStretchOfAJustifiedLineKeepsTheLinesWords) {
  struct Case {
    std::vector<std::pair<std::string, bool>> words;  // (word, slanted)
    std::string text;
  };
  const Case cases[] = {
      {{{"zove", false},
        {"ime-programa", true},
        {"ili", false},
        {"ime-programa", true},
        {".exe.", false},
        {"Izmedju", false},
        {"ostalog,", false},
        {"to", false},
        {"znaci", false},
        {"da", false},
        {"razni", false}},
       "zove ime-programa ili ime-programa.exe. Izmedju ostalog, to znaci da razni"},
      {{{"Izmedju", true},
        {"ostalog,", true},
        {"to", true},
        {"znaci", true},
        {"da", true},
        {"razni", true},
        {"programi", true},
        {"zove", false},
        {"ime", false}},
       "Izmedju ostalog, to znaci da razni programi zove ime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string content;
    float x = 72;
    for (const auto& [word, slanted] : c.words) {
      const bool attached = word[0] == '.';  // ".exe." follows the slanted word with no gap
      if (!attached && x > 72) x += 3.4f;    // word gaps a third of an em wide
      content += std::string("BT /F3 10 Tf 1 0 ") + (slanted ? "0.2" : "0") + " 1 " +
                 std::to_string(x) + " 700 Tm " + pdf_string(word) + " Tj ET\n";
      x += 6.0f * static_cast<float>(word.size());  // Courier: 600 units a glyph
    }
    ReadPage page(standard_fonts_pdf(content));
    EXPECT_EQ(page.text(), c.text);
    // The words as stored: "ime-programa.exe." one word, every other word whole.
    std::string joined;
    for (const OcrWordBox& w : page.words()) joined += (joined.empty() ? "" : " ") + w.text;
    EXPECT_EQ(joined, c.text);
  }
}

// A word processor's character spacing of 3 pt at 11 pt on a few words that wrap from the end of
// one line to the start of the next, ordinary words around them, and on the last word of a third
// line; the spaces are drawn. Each line is mostly ordinary text, so its own spacing does not show
// the spaced words: the gap from a word's last letter to the space after it does, and the last
// word's own gaps, all alike. LibreOffice places every glyph apart; Word sets the spacing with
// the text state.
TEST(WordGaps, LetterSpacedWordsAmongOrdinaryOnesAreWords) {
  const std::string first = "An ordinary sentence begins and then ";
  const std::string spaced_first = "a spaced passage runs on until it";
  const std::string spaced_second = "wraps over here ";
  const std::string rest = "ends. More plain words follow the spaced ones.";
  const std::string third = "The index then ";
  const std::string spaced_third = "picks";
  auto placed_apart = [](const std::string& text) {
    std::string out;
    for (char c : text) out += pdf_string(std::string(1, c)) + " -272.7 ";
    return out;
  };
  const std::string libreoffice =
      "BT /F4 11 Tf 72 700 Td [" + pdf_string(first) + placed_apart(spaced_first) +
      "] TJ ET\nBT /F4 11 Tf 72 686.8 Td [" + placed_apart(spaced_second) + pdf_string(rest) +
      "] TJ ET\nBT /F4 11 Tf 72 673.6 Td [" + pdf_string(third) + placed_apart(spaced_third) +
      "] TJ ET\n";
  const std::string word = "BT /F4 11 Tf 72 700 Td " + pdf_string(first) + " Tj 3 Tc " +
                           pdf_string(spaced_first) + " Tj ET\nBT /F4 11 Tf 72 686.8 Td 3 Tc " +
                           pdf_string(spaced_second) + " Tj 0 Tc " + pdf_string(rest) +
                           " Tj ET\nBT /F4 11 Tf 72 673.6 Td " + pdf_string(third) + " Tj 3 Tc " +
                           pdf_string(spaced_third) + " Tj ET\n";
  for (const std::string& content : {libreoffice, word}) {
    ReadPage page(standard_fonts_pdf(content));
    EXPECT_EQ(page.text(),
              first + spaced_first + "\n" + spaced_second + rest + "\n" + third + spaced_third);
    const auto words = page.words();
    ASSERT_EQ(words.size(), 28u);
    EXPECT_EQ(words[7].text, "spaced");
    EXPECT_EQ(words[13].text, "wraps");
    EXPECT_EQ(words[15].text, "here");
    EXPECT_EQ(words.back().text, "picks");
  }
}

// A contents line as pdfTeX writes it with its own spaces: the words set apart by position, a
// space glyph drawn at the end of some word gaps with the next word over it. That space stands
// far from the word before it, which is no letter spacing: the words keep their gaps.
TEST(WordGaps, ASpaceDrawnAtTheEndOfItsGapJoinsNoWords) {
  ReadPage page(standard_fonts_pdf(
      "BT /F1 10 Tf 72 700 Td [(8) -1000 (Replacing) -250 (Tags) -250 (in) -250 ( ) 278 (eps) -250 "
      "(or) -250 ( ) 278 (ps) -250 (Files)] TJ ET\n"));
  EXPECT_EQ(page.text(), "8 Replacing Tags in eps or ps Files");
}

// Glyphs the file maps to no character come out of the engine as U+FFFD: they are left out of
// what is stored, selected and copied, a word of nothing else with them. The page still counts
// them, so a text layer mostly of them is read by OCR.
TEST(WordGaps, GlyphsMappedToNoCharacterAreLeftOut) {
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (name ) Tj /F8 10 Tf <00050006> Tj /F1 10 Tf ( value wor) Tj /F8 "
      "10 Tf <0007> Tj /F1 10 Tf (d) Tj ET\n";
  ReadPage page(standard_fonts_pdf(content));
  EXPECT_EQ(page.text(), "name value word");
  EXPECT_EQ(texts(page.words()), (std::vector<std::string>{"name", "value", "word"}));
  EXPECT_EQ(page.marks("word").size(), 1u);

  std::string garbled = "BT /F8 10 Tf 72 700 Td <";
  for (int k = 0; k < 60; ++k) garbled += "0009";
  garbled += "> Tj /F1 10 Tf ( with enough readable words for a page) Tj ET\n";
  auto engine = *Engine::create();
  auto opened =
      engine->open_memory(std::make_shared<const std::string>(standard_fonts_pdf(garbled)));
  ASSERT_TRUE(opened);
  const Inspection inspection = inspect_document(*opened);
  ASSERT_EQ(inspection.pages.size(), 1u);
  EXPECT_TRUE(inspection.pages[0].needs_ocr);
  ASSERT_EQ(inspection.verdicts.size(), 1u);
  EXPECT_EQ(inspection.verdicts[0].verdicts,
            std::vector<std::string>{std::string(kVerdictGarbledText)});
  EXPECT_EQ(inspection.pages[0].text, "with enough readable words for a page");
}

// ---------------------------------------------------------------- raised and lowered text

// A songbook's lines as a typesetter writes them: each chord raised over the letter it is played
// at and drawn with no advance of its own (groff's \v and \Z), so the syllable after it goes on
// where the one before it ended; and two verses under one tune, the second verse's syllables
// lowered under the first's in the same way. The engine reports each piece as a line of its
// own; the lyric's words read whole, the chords and the second verse as lines of their own.
TEST(RaisedText, AChordOverAWordIsALineOfItsOwnAndTheWordStaysWhole) {
  // A word raised (or lowered) by `rise` whose advance is taken back: Helvetica's `width`.
  auto over = [](float rise, const char* text, int width) {
    return std::to_string(rise) + " Ts [(" + text + ") " + std::to_string(width) + "] TJ 0 Ts ";
  };
  FixtureDocument doc;
  FixturePage page;
  page.content = "BT /F1 10 Tf 72 700 Td (High Moun) Tj " + over(11, "C", 722) +
                 "(tains over the sea) Tj ET\n"
                 "BT /F1 10 Tf 72 670 Td (Je) Tj " +
                 over(11, "F", 611) +
                 "(rusalem is golden) Tj ET\n"
                 "BT /F1 10 Tf 72 640 Td (I) Tj " +
                 over(11, "C", 722) + "(magine there's n) Tj " + over(11, "Cmaj7", 2889) +
                 "(o hea) Tj " + over(11, "G", 778) + "(ven) Tj ET\n" +
                 "BT /F1 10 Tf 72 600 Td (Win) Tj " + over(-12, "schei", 2334) + "(-ter) Tj " +
                 over(-12, "den", 1668) + "( ist kalt) Tj ET\n";
  doc.pages.push_back(page);
  ReadPage read(build_pdf(doc));
  EXPECT_EQ(read.text(),
            "High Mountains over the sea\nC\nJerusalem is golden\nF\n"
            "Imagine there's no heaven\nC\nCmaj7\nG\nWin-ter ist kalt\nschei\nden");
  const std::vector<std::string> words = texts(read.words());
  for (const char* word : {"Mountains", "C", "Jerusalem", "Imagine", "no", "Cmaj7", "heaven",
                           "Win-ter", "schei", "den"}) {
    EXPECT_NE(std::ranges::find(words, word), words.end()) << word;
  }
  // A key's name set flush right as a label in the margin, the next key's below it, beside the
  // description that starts a word space and more to its right: the label and the description
  // stay apart.
  FixtureDocument keys;
  FixturePage key_page;
  key_page.content =
      text_at(32.5f, 686, 9, "/BT/use automatic file name") + text_at(91, 674, 9, "/BT/file name") +
      text_at(153.7f, 686, 10, "If the file name is set, it is used for the figure.") +
      text_at(153.7f, 674, 10, "Else the automatic name is used for it.");
  keys.pages.push_back(key_page);
  EXPECT_EQ(ReadPage(build_pdf(keys)).text(),
            "/BT/use automatic file name\n/BT/file name\nIf the file name is set, it is used for "
            "the figure.\nElse the automatic name is used for it.");
}

// ---------------------------------------------------------------- turned and tilted lines

// Text drawn with the text matrix (a, b, c, d) at x, y in 10 pt Helvetica.
std::string text_turned(float a, float b, float c, float d, float x, float y,
                        const std::string& text) {
  char m[96];
  std::snprintf(m, sizeof m, "BT /F1 10 Tf %.5f %.5f %.5f %.5f %.2f %.2f Tm ", a, b, c, d, x, y);
  return m + pdf_string(text) + " Tj ET\n";
}

// A landscape page as Ghostscript makes it of a2ps or enscript output: a portrait page turned
// upright by its rotation, its lines drawn sideways in the content so that they read upright on
// the screen, under /Rotate 90 (lines running up the content) and 270 (running down it).
TEST(TurnedText, ALandscapePageDrawnSidewaysUnderItsRotationReadsUpright) {
  const std::string lines[] = {"Minutes of the harbour council meeting",
                               "The ferry timetable changes in spring",
                               "Water rates stay as they are"};
  for (const int rotate : {90, 270}) {
    FixtureDocument doc;
    FixturePage page;
    page.rotate = rotate;
    for (int n = 0; n < 3; ++n) {
      // Line n stands 14 pt further from the shown page's top each time.
      const float across = 60.0f + 14.0f * static_cast<float>(n);
      page.content += rotate == 90 ? text_turned(0, 1, -1, 0, across, 72, lines[n])
                                   : text_turned(0, -1, 1, 0, 612 - across, 720, lines[n]);
    }
    doc.pages.push_back(page);
    ReadPage read(build_pdf(doc), "landscape.pdf");
    EXPECT_EQ(read.text(), lines[0] + "\n" + lines[1] + "\n" + lines[2]) << rotate;
    const std::vector<OcrWordBox> words = read.words();
    ASSERT_EQ(words.size(), 18u) << rotate;
    // The words stand upright on the page as shown: wider than tall, the first line at the top.
    const NormRect minutes = box_of(words, "Minutes");
    EXPECT_GT(minutes.x1 - minutes.x0, minutes.y1 - minutes.y0) << rotate;
    EXPECT_LT(minutes.y1, box_of(words, "ferry").y1) << rotate;
    // A drag from the first word of the second line to the end of the third copies them.
    const NormRect from = box_of(words, "The");
    const NormRect to = box_of(words, "are");
    EXPECT_EQ(copy_of_drag(words, from.x0 - 0.005f, (from.y0 + from.y1) / 2, to.x1 + 0.005f,
                           (to.y0 + to.y1) / 2),
              lines[1] + "\n" + lines[2])
        << rotate;
  }
}

// A stamp or a label set at an angle other than a quarter turn: the glyphs along one baseline
// make words in the stored text, which the search finds and marks. The viewer's words leave the
// tilted lines out; the upright line stays.
TEST(TurnedText, ATiltedLineIsStoredAndMarkedAsWords) {
  const std::pair<float, std::string> stamps[] = {{20, "Twenty degrees makes words"},
                                                  {25, "CERTIFIED COPY of the deed"},
                                                  {30, "Rotated label on the chart"},
                                                  {-20, "Admission free for members"}};
  for (const auto& [degrees, stamp] : stamps) {
    const float r = degrees * 3.14159265f / 180.0f;
    FixtureDocument doc;
    FixturePage page;
    page.content =
        text_at(72, 720, 10, "The harbour council minutes") +
        text_turned(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 150, 400, stamp);
    doc.pages.push_back(page);
    ReadPage read(build_pdf(doc), "stamp.pdf");
    EXPECT_EQ(read.text(), "The harbour council minutes\n" + stamp) << degrees;
    const std::string word = stamp.substr(0, stamp.find(' '));
    EXPECT_EQ(read.marks(word).size(), 1u) << degrees;
    EXPECT_EQ(texts(read.words()),
              (std::vector<std::string>{"The", "harbour", "council", "minutes"}))
        << degrees;
  }
}

// A label turned by 45 degrees (either way) and drawn word by word, its words 0.85 em apart as a
// justified line of a turned text box sets them: the engine reports each word as a line of its
// own, and they make one line, as they would upright. Each glyph is placed by its own turned
// box; the upright box around a turned glyph reaches along the line over its neighbours, and the
// words would stand too far over each other to continue one another.
TEST(TurnedText, ATiltedLineDrawnWordByWordIsOneLine) {
  const std::vector<std::string> words = {"CERTIFIED", "COPY", "of", "the", "deed"};
  for (const float degrees : {45.0f, -45.0f}) {
    const float r = degrees * 3.14159265f / 180.0f;
    std::string content = text_at(72, 720, 10, "The harbour council minutes");
    float along = 0;
    for (const std::string& word : words) {
      content += text_turned(std::cos(r), std::sin(r), -std::sin(r), std::cos(r),
                             150 + along * std::cos(r), 400 + along * std::sin(r), word);
      along += helvetica_width(word, 10);
      along += 8.5f;
    }
    FixtureDocument doc;
    FixturePage page;
    page.content = content;
    doc.pages.push_back(page);
    ReadPage read(build_pdf(doc), "stamp.pdf");
    EXPECT_EQ(read.text(), "The harbour council minutes\nCERTIFIED COPY of the deed") << degrees;
  }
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
