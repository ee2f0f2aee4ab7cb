// Words of scripts written with vowel signs, viramas and tone marks, searched in a real index and
// marked on pages the test makes, as the window searches and marks them: a word finds itself and
// not a word that differs from it only in its marks, while optional pointing (Latin accents,
// Hebrew points, Arabic vowels) still lets both forms find each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/query/smart.h"
#include "core/unicode/unicode.h"
#include "core/viewer/highlight_terms.h"
#include "core/worker/engines.h"
#include "core/worker/render.h"
#include "tests/core/pdf/mapped_font_pdf.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/core/query/index_fixture.h"

namespace vorn::pdf::testing {
namespace {

using query::testing::FileSpec;
using query::testing::IndexTest;

// One index in a folder of its own, with one file of one page per text.
class PagesIndex : public IndexTest {
 public:
  void TestBody() override {}

  std::int64_t add(const std::string& name, const std::string& text) {
    return add_file(FileSpec{"/docs/" + name + ".pdf", {{text}}});
  }

  std::vector<query::SearchHit> search(const std::string& q) {
    query::SearchRequest r;
    r.query = q;
    r.limit = 50;
    return query::testing::must(query::run_smart_search(conn_, r)).hits;
  }
};

// The marks the viewer draws for `q` on a page that writes `text`, opened from `hit` (the
// search's hit on that page) or, without one, from the query alone.
std::size_t marks_on(const std::string& text, const std::string& q,
                     const std::optional<query::SearchHit>& hit) {
  std::optional<viewer::PageHitWords> words;
  if (hit) words = viewer::PageHitWords{hit->snippet, hit->extra_terms};
  const std::vector<std::string> terms = viewer::page_highlight_terms(q, words, {}, false, false);
  const auto path = vorn::testing::write_temp_file("spelt.pdf", mapped_font_pdf({glyphs_of(text)}));
  worker::WorkerEngines engines;
  protocol::WorkerResponse reply =
      worker::handle_render(engines, protocol::request::Render{path, 1, 72, 2000, terms});
  const auto* frame = std::get_if<protocol::response::Rendered>(&reply);
  EXPECT_TRUE(frame);
  if (!frame) return 0;
  return viewer::page_highlight_boxes(frame->native_boxes, std::nullopt, terms, false, false,
                                      frame->width, frame->height,
                                      std::min(frame->page_width_pts, frame->page_height_pts))
      .size();
}

struct Case {
  const char* script;
  std::string word, alike;            // differing only in marks
  std::string word_page, alike_page;  // a page that writes each
  std::size_t word_marks, alike_marks;
  bool folded = false;  // the marks are optional: each form finds the other's page too
  bool rtl = false;     // right-to-left: the test's page is not drawn in visual order
};

TEST(SpeltWords, AWordFindsAndMarksItselfAndNotWhatOnlyItsMarksTellApart) {
  const Case cases[] = {
      {"Thai", "กิน", "กัน", "เด็กกินข้าว", "ร่วมกัน ครู", 1, 1},
      {"Thai", "ปัด", "ปิด", "ปัดฝุ่น ทุกวัน", "ปิดประตู ทุกวัน", 1, 1},
      // Once on a page of words with sara aa: once marked, not on each lone "า".
      {"Thai", "ลูกค้า", "ลุกคา", "ลูกค้า มา หา ยา ตา นา ปลา", "ลุกคา มา หา ยา", 1, 1},
      {"Lao", "ກິນ", "ກັນ", "ເດັກ ກິນ ເຂົ້າ", "ເຮັດ ກັນ ດີ", 1, 1},
      {"Khmer", "ទឹក", "ទុក", "ផឹក ទឹក ត្រជាក់", "ទុក សៀវភៅ", 1, 1},
      {"Myanmar", "မြို့", "မြေ", "ရန်ကုန် မြို့ ကြီး", "မြေ ပုံ", 1, 1},
      {"Devanagari", "काम", "कमी", "मेरा काम अच्छा है", "पानी की कमी है", 1, 1},
      {"Devanagari", "खाती", "खाता", "वह रोटी खाती है", "बैंक खाता खोलें", 1, 1},
      // Twice on its page: two marks, one a word, not each in pieces.
      {"Devanagari", "ग्राहक", "ग्रहक", "ग्राहक सेवा और ग्राहक", "ग्रहक नाम", 2, 1},
      {"Bengali", "কাল", "কল", "আমি কাল যাব", "একটি কল করুন", 1, 1},
      {"Bengali", "গ্রাহক", "গ্রহক", "গ্রাহক সেবা এবং গ্রাহক", "গ্রহক নাম", 2, 1},
      {"Tamil", "அலுவலகம்", "அலவலகம", "எங்கள் அலுவலகம் இங்கே", "எங்கள் அலவலகம இங்கே", 1, 1},
      {"Tamil", "பாடம்", "படம்", "இந்த பாடம் எளிது", "ஒரு படம் பார்", 1, 1},
      // The other scripts of India keep their signs alike.
      {"Gurmukhi", "ਪਾਣੀ", "ਪਣੀ", "ਠੰਡਾ ਪਾਣੀ ਪੀਓ", "ਇਹ ਪਣੀ ਹੈ", 1, 1},
      {"Gujarati", "કામ", "કમ", "મારું કામ સારું", "કમ નથી", 1, 1},
      {"Telugu", "పాట", "పట", "ఈ పాట బాగుంది", "ఈ పట బాగుంది", 1, 1},
      {"Kannada", "ಕಾಲ", "ಕಲ", "ಒಳ್ಳೆಯ ಕಾಲ ಬಂತು", "ಒಂದು ಕಲ ಇದೆ", 1, 1},
      {"Malayalam", "കാല", "കല", "ഒരു കാല ഉണ്ട്", "ഒരു കല ഉണ്ട്", 1, 1},
      {"Latin", "resume", "r\u00E9sum\u00E9", "my resume here", "mon r\u00E9sum\u00E9 ici", 1, 1,
       true},
      {"Latin decomposed", "resume", "re\u0301sume\u0301", "my resume here",
       "mon re\u0301sume\u0301 ici", 1, 1, true},
      {"Hebrew", "שלום", "שָׁלוֹם", "אמר שלום לכולם", "אמר שָׁלוֹם לכולם", 1, 1, true, true},
      {"Arabic", "كتب", "كَتَبَ", "هو كتب رسالة", "هو كَتَبَ رسالة", 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.word);
    PagesIndex index;
    const std::int64_t word_file = index.add("word", c.word_page);
    const std::int64_t alike_file = index.add("alike", c.alike_page);
    for (const bool asked_word : {true, false}) {
      const std::string& q = asked_word ? c.word : c.alike;
      SCOPED_TRACE("query " + q);
      const auto hits = index.search(q);
      auto hit_on = [&](std::int64_t file) -> std::optional<query::SearchHit> {
        for (const auto& h : hits) {
          if (h.file_id == file) return h;
        }
        return std::nullopt;
      };
      const std::int64_t own = asked_word ? word_file : alike_file;
      const std::int64_t other = asked_word ? alike_file : word_file;
      const std::string& own_page = asked_word ? c.word_page : c.alike_page;
      const std::string& other_page = asked_word ? c.alike_page : c.word_page;
      const std::size_t own_marks = asked_word ? c.word_marks : c.alike_marks;
      const std::size_t other_marks = asked_word ? c.alike_marks : c.word_marks;
      EXPECT_TRUE(hit_on(own));
      EXPECT_EQ(hit_on(other).has_value(), c.folded);
      if (c.rtl) continue;
      EXPECT_EQ(marks_on(own_page, q, hit_on(own)), own_marks);
      EXPECT_EQ(marks_on(other_page, q, hit_on(other)), c.folded ? other_marks : 0u);
    }
  }
}

// The dictionaries keep some compounds whole; each of their words is found inside them, and the
// compound itself still is, where it stands alone and inside a longer run.
TEST(SpeltWords, AWordInsideACompoundTheDictionaryKeepsWholeIsFound) {
  struct Compound {
    const char* script;
    std::string word, compound_page, other_page;
  };
  const Compound cases[] = {
      {"Khmer", "ខ្មែរ", "ភាសាខ្មែរ", "ភាសាអង់គ្លេស"},
      {"Lao", "ວຽງຈັນ", "ນະຄອນຫຼວງວຽງຈັນ", "ນະຄອນຫຼວງພະບາງ"},
      {"Thai", "ไทย", "ประเทศไทย", "ประเทศลาว"},
  };
  for (const Compound& c : cases) {
    SCOPED_TRACE(c.script);
    PagesIndex index;
    const std::int64_t compound_file = index.add("compound", c.compound_page);
    index.add("other", c.other_page);
    const std::int64_t alone_file = index.add("alone", c.word);
    auto files_of = [&](const std::string& q) {
      std::vector<std::int64_t> files;
      for (const auto& h : index.search(q)) files.push_back(h.file_id);
      std::sort(files.begin(), files.end());
      return files;
    };
    EXPECT_EQ(files_of(c.word), (std::vector<std::int64_t>{compound_file, alone_file}));
    EXPECT_EQ(files_of(c.compound_page), (std::vector<std::int64_t>{compound_file}));
    std::optional<query::SearchHit> hit;
    for (const auto& h : index.search(c.word)) {
      if (h.file_id == compound_file) hit = h;
    }
    EXPECT_EQ(marks_on(c.compound_page, c.word, hit), 1u);
  }
}

// A title typed in full-width letters is stored, and found, in its compatibility form: the page
// marks it where the search found it, in any case and with "Match case" as typed.
TEST(SpeltWords, FullWidthLettersAreMarkedWhereTheSearchFindsThem) {
  const std::string page =
      "\uFF41\uFF4C\uFF43\uFF4F\uFF48\uFF4F\uFF4C \u4E2D\u6587 "
      "\uFF48\uFF45\uFF44\uFF59\uFF53\uFF41\uFF52\uFF49";
  PagesIndex index;
  const std::int64_t file = index.add("fullwidth", unicode::normalize_nfkc(page));
  for (const std::string q : {"alcohol", "Hedysari"}) {
    SCOPED_TRACE(q);
    std::optional<query::SearchHit> hit;
    for (const auto& h : index.search(q)) {
      if (h.file_id == file) hit = h;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(marks_on(page, q, hit), 1u);
  }
  const auto path =
      vorn::testing::write_temp_file("fullwidth.pdf", mapped_font_pdf({glyphs_of(page)}));
  worker::WorkerEngines engines;
  protocol::request::Render r{path, 1, 72, 2000, {"alcohol"}};
  r.match_case = true;
  auto reply = worker::handle_render(engines, r);
  ASSERT_TRUE(std::get_if<protocol::response::Rendered>(&reply));
  EXPECT_EQ(std::get<protocol::response::Rendered>(reply).native_boxes.size(), 1u);
}

}  // namespace
}  // namespace vorn::pdf::testing
