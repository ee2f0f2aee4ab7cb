// /ActualText spans as a page reads them: a span's text stands for the glyphs it covers, within
// the content stream it was opened in; its control and direction characters are no text; and its
// text counts against the page's bound, never longer than its glyphs could show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pdf/engine.h"
#include "tests/core/pdf/bounds_reset.h"
#include "tests/core/pdf/read_page.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using namespace vorn::pdf::testing;

// A letter page in Helvetica (/F1) that draws `content`, with `form` as the form XObject /Fm
// where given.
std::string span_page_pdf(const std::string& content, const std::string& form = "") {
  const auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> " +
          std::string(form.empty() ? "" : "/XObject << /Fm 6 0 R >> ") + ">> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stream("", content)};
  if (!form.empty()) {
    objects.push_back(stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>",
        form));
  }
  return assemble_pdf(objects);
}

// A line of text at `y`.
std::string line_at(int y, const std::string& text) {
  return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

// `text` as a PDF string of UTF-16 with its byte order mark.
std::string utf16_string(const std::u32string& text) {
  std::string hex = "<FEFF";
  for (const char32_t c : text) hex += utf16_hex(c);
  return hex + ">";
}

// A span that never ends in its own content stream (no EMC at all, or its EMC inside a form it
// draws, where it ends nothing of the page's) says nothing of which glyphs its text stands for:
// its glyphs and everything after them are read as drawn, as a span that does end reads its text.
TEST(ActualTextSpans, ASpanEndsWithTheContentStreamItWasOpenedIn) {
  const std::string before = line_at(700, "before");
  const std::string span = "/Span << /ActualText (spanword) >> BDC\n" + line_at(680, "xx");
  struct Case {
    const char* name;
    std::string content, form, text;
  };
  const Case cases[] = {
      {"closed", before + span + "EMC\n" + line_at(660, "laterword"), "",
       "before\nspanword\nlaterword"},
      {"never closed", before + span + line_at(660, "laterword"), "", "before\nxx\nlaterword"},
      {"closed inside a form", before + span + "/Fm Do\n" + line_at(640, "afterformword"),
       "EMC\n" + line_at(660, "formglyph"), "before\nxx\nformglyph\nafterformword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPage page(span_page_pdf(c.content, c.form));
    EXPECT_EQ(page.text(), c.text);
  }
}

// A span's text is its chars in their logical order: marks that set a direction of their own
// (which would turn its words round), a NUL (which ended the text) and other control characters
// are left out; a line end parts words.
TEST(ActualTextSpans, ControlAndDirectionCharsAreLeftOutOfASpansText) {
  struct Case {
    const char* name;
    std::u32string actual;
    std::string drawn, text;
  };
  const Case cases[] = {
      {"direction marks", U"\u202Edrowesrever\u202C and \u2066isolated\u2069\u200F",
       "reversedword and isolated", "drowesrever and isolated"},
      {"a NUL", std::u32string(U"first") + char32_t{0} + U"second\u0007", "firstsecond",
       "firstsecond"},
      {"a line end", U"two\nwords", "two words", "two words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPage page(span_page_pdf(line_at(700, "before") + "/Span << /ActualText " +
                                utf16_string(c.actual) + " >> BDC\n" + line_at(680, c.drawn) +
                                "EMC\n"));
    EXPECT_EQ(page.text(), "before\n" + c.text);
    EXPECT_EQ(texts(page.words()).back(), c.text.substr(c.text.rfind(' ') + 1));
  }
}

// A span of 100,000 chars over two glyphs: its text is cut to what two glyphs could stand for (256
// chars, as for an icon that copies as a command line), and the page's other words are read.
TEST(ActualTextSpans, ASpanLongerThanItsGlyphsCouldShowIsCut) {
  std::string actual;
  while (actual.size() < 100'000) actual += "abcdefghij";
  ReadPage page(span_page_pdf(line_at(700, "before") + "/Span << /ActualText (" + actual +
                              ") >> BDC\n" + line_at(680, "xy") + "EMC\n" +
                              line_at(660, "afterword")));
  EXPECT_EQ(page.text(), "before\n" + actual.substr(0, 256) + "\nafterword");
}

// The chars of a span's text are held while its glyphs are read: they count against the page's
// bound as its other text does. A bound that holds all the page takes but half of what its span's
// text is charged for cuts the page at the span, keeping the text read before it.
TEST(ActualTextSpans, ASpansTextCountsAgainstThePagesBound) {
  constexpr std::size_t kChars = 1'000'000;
  const std::string bytes =
      span_page_pdf(line_at(700, "before") + "/Span << /ActualText (" + std::string(kChars, 'a') +
                    ") >> BDC\n" + line_at(680, "xy") + "EMC\n" + line_at(660, "after"));
  auto engine = Engine::create();
  ASSERT_TRUE(engine);
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(bytes));
  ASSERT_TRUE(doc);
  std::size_t peak = 0;
  {
    const std::size_t before = allocated_bytes();
    take_peak_allocated_bytes();
    auto page = doc->load_page(0);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->read_chars(false));
    peak = take_peak_allocated_bytes() - before;
  }
  ASSERT_GT(peak, kChars * sizeof(char32_t));
  const BoundsReset reset;
  set_page_read_bound(peak - kChars * sizeof(char32_t) / 2);
  auto page = doc->load_page(0);
  ASSERT_TRUE(page);
  const RefusalCount refused = count_refusals();
  auto chars = page->read_chars(false);
  EXPECT_EQ(bound_met_since(refused), MemoryBoundMet::Page);
  ASSERT_TRUE(chars);
  EXPECT_EQ(text_of_chars(*chars), "before");
}

}  // namespace
}  // namespace vorn::pdf
