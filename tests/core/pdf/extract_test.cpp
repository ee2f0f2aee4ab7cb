#include "core/worker/extract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <variant>

#include "core/hash/sha256.h"
#include "core/viewer/outline.h"
#include "core/worker/file_bytes.h"
#include "core/worker/ocr_need.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/pdf_file.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;

protocol::response::Extracted extract_ok(const std::string& name, const std::string& bytes) {
  WorkerEngines engines;
  protocol::WorkerResponse r = handle_extract(engines, write_temp_file(name, bytes));
  if (auto* e = std::get_if<protocol::response::Error>(&r)) {
    ADD_FAILURE() << name << ": " << e->message;
    return {};
  }
  return std::get<protocol::response::Extracted>(std::move(r));
}

TEST(ParsePdfDate, ReadsTheFormsFoundInFiles) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> secs;
  };
  const Case cases[] = {
      {"D:20230115", 1673740800},
      {"D:2023", 1672531200},
      {"D:202301151230+05'30'", 1673740800 + 7 * 3600},
      {"D:20230115123000Z", 1673785800},
      {"D:20230115123000", 1673785800},
      {"  D:20230115", 1673740800},
      {"D:20231315", std::nullopt},
      {"D:2023011524", std::nullopt},
      {"D:123", std::nullopt},
      {"", std::nullopt},
      {"D:20230231", 1677801600},  // 31 February rolls over into 3 March
      {"D:19691231235959-00'00", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pdf_date(c.text), c.secs) << c.text;
}

TEST(FileHash, IsFirstSixteenBytesInLowerHex) {
  std::array<std::uint8_t, 32> digest{};
  digest[0] = 0x0a;
  digest[1] = 0xff;
  const std::string hex = format_hash_hex(digest);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_TRUE(hex.starts_with("0aff"));
  EXPECT_TRUE(is_password_error("Document is ENCRYPTED"));
  EXPECT_TRUE(is_password_error("needs a Password"));
  EXPECT_FALSE(is_password_error("syntax error"));
}

TEST(ThinText, CountsLettersAndDigitsOfAnyScript) {
  EXPECT_TRUE(is_thin_text(""));
  EXPECT_TRUE(is_thin_text("abcdefghij 0123456789 ... !!!"));  // 20
  EXPECT_FALSE(is_thin_text("abcdefghij 0123456789 k"));       // 21
  EXPECT_FALSE(is_thin_text("日本語の文章はここにありますよ、十分な長さです。"));
}

TEST(Extract, PlainTextDocument) {
  const std::string bytes = build_pdf(plain_text_document());
  const auto out = extract_ok("plain.pdf", bytes);
  ASSERT_EQ(out.page_count, 2u);
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.pages[0].page_num, 1u);
  EXPECT_NE(out.pages[0].text.find("quick brown fox"), std::string::npos);
  EXPECT_FALSE(out.pages[0].needs_ocr);
  EXPECT_FALSE(out.pages[1].needs_ocr);
  EXPECT_FALSE(out.encrypted);
  EXPECT_EQ(out.info.author, "Ada Lovelace");
  EXPECT_EQ(out.info.title, "Diode Notes");
  EXPECT_EQ(out.info.created_secs, 1673785800 - 5 * 3600 - 30 * 60);
  EXPECT_TRUE(out.ocr_regions.empty());
  EXPECT_EQ(out.file_hash, format_hash_hex(hash::sha256(bytes)));
}

TEST(Extract, LigatureIsStoredAsPlainLetters) {
  const auto out = extract_ok("ligature.pdf", build_pdf(ligature_document()));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_NE(out.pages[0].text.find("first office field"), std::string::npos) << out.pages[0].text;
  EXPECT_EQ(out.pages[0].text.find("\uFB01"), std::string::npos);
}

TEST(Extract, RotatedPageKeepsItsText) {
  const auto out = extract_ok("rotated.pdf", build_pdf(rotated_document()));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_NE(out.pages[0].text.find("quick brown fox"), std::string::npos);
  EXPECT_FALSE(out.pages[0].needs_ocr);
}

TEST(Extract, ScannedPageNeedsOcr) {
  const auto out = extract_ok("scanned.pdf", build_pdf(scanned_document()));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_TRUE(out.pages[0].needs_ocr);
  EXPECT_TRUE(out.ocr_regions.empty());  // regions are only looked for on pages with text
}

TEST(Extract, InvisibleTextOverScanIsTakenAsText) {
  const auto out = extract_ok("invisible.pdf", build_pdf(invisible_text_document()));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_FALSE(out.pages[0].needs_ocr);
  EXPECT_NE(out.pages[0].text.find("quick brown fox"), std::string::npos);
}

TEST(Extract, ManyVectorPathsWithoutTextNeedOcr) {
  const auto out = extract_ok("vector.pdf", build_pdf(vector_paths_document()));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_TRUE(out.pages[0].needs_ocr);
}

// OCR is left only the pages on which it can find something: those that show a picture or
// outlines of letters. A page that draws nothing, only the words its text layer holds beside
// shapes that show none, nothing visible, or that is too small to hold a line is not one.
TEST(Extract, OnlyPagesThatShowSomethingAreLeftToOcr) {
  struct Case {
    const char* name;
    FixturePage page;
    bool needs_ocr;
  };
  const FixtureImage picture{850, 1100, 0, 0, 612, 792};
  const std::string word = text_at(72, 700, 12, "Contents");
  const std::vector<Case> cases{
      {"nothing drawn", FixturePage{}, false},
      {"one short word", FixturePage{612, 792, 0, word, {}}, false},
      {"invisible words", FixturePage{612, 792, 0, text_at(72, 700, 12, "Contents", 3), {}}, false},
      {"white box", FixturePage{612, 792, 0, "1 1 1 rg 0 0 612 792 re f\n", {}}, false},
      // Two or three points a side: too small to hold a legible line.
      {"tiny page", FixturePage{2, 2, 0, text_at(0, 1, 1, "x"), {}}, false},
      {"tiny scanned page", FixturePage{2, 2, 0, "", {FixtureImage{8, 8, 0, 0, 2, 2}}}, false},
      {"tiny framed page",
       FixturePage{3, 3, 0, text_at(0.2f, 1, 1, "label") + letter_outlines(0, 2, 30), {}}, false},
      {"scanned page", FixturePage{612, 792, 0, "", {picture}}, true},
      {"picture and a word", FixturePage{612, 792, 0, word, {picture}}, true},
      // A word of its own beside shapes that show no words: a frame, a bar, a colour's pixel.
      {"drawing and a word", FixturePage{612, 792, 0, "0 0 0 rg 100 100 200 50 re f\n" + word, {}},
       false},
      {"pixel and a word", FixturePage{612, 792, 0, word, {FixtureImage{1, 1, 0, 0, 612, 792}}},
       false},
      {"outlined letters and a word",
       FixturePage{612, 792, 0, letter_outlines(72, 600, 30) + word, {}}, true},
      {"small page", FixturePage{72, 72, 0, letter_outlines(10, 40, 20), {}}, true},
  };
  for (const Case& c : cases) {
    FixtureDocument doc;
    doc.pages.push_back(c.page);
    const auto out = extract_ok("ocr-need.pdf", build_pdf(doc));
    ASSERT_EQ(out.pages.size(), 1u) << c.name;
    EXPECT_EQ(out.pages[0].needs_ocr, c.needs_ocr) << c.name;
  }
  // Pages without a content stream at all, as in a file of blank pages.
  std::string kids;
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int i = 0; i < 3; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>";
  const auto blank = extract_ok("blank-pages.pdf", assemble_pdf(objects));
  ASSERT_EQ(blank.pages.size(), 3u);
  for (const auto& page : blank.pages) EXPECT_FALSE(page.needs_ocr) << page.page_num;
}

// Pages whose body is drawn as outlines (as `gs -dNoOutputFonts` or a printer driver writes it)
// under a running header and a "Page N of 6" footer hold no text of their own: each goes to OCR.
// Slides of a few words under the same header that draw nothing but their text keep their text
// layer and need none.
TEST(Extract, PagesOfOutlinesUnderARunningHeaderGoToOcr) {
  const auto headed = [](int page, const std::string& body) {
    return FixturePage{612,
                       792,
                       0,
                       text_at(72, 760, 10, "Northfield Vibration Study") +
                           text_at(72, 746, 10, "Confidential draft for review") + body +
                           text_at(280, 40, 10, "Page " + std::to_string(page) + " of 6"),
                       {}};
  };
  FixtureDocument outlined, slides;
  for (int page = 1; page <= 6; ++page) {
    outlined.pages.push_back(headed(page, letter_outlines(72, 680, 400)));
    slides.pages.push_back(
        headed(page, text_at(72, 600, 24, "Results of slide " + std::to_string(page))));
  }
  const auto read = extract_ok("outlined.pdf", build_pdf(outlined));
  ASSERT_EQ(read.pages.size(), 6u);
  for (const auto& page : read.pages) {
    EXPECT_TRUE(page.needs_ocr) << page.page_num;
    EXPECT_NE(page.text.find("Vibration Study"), std::string::npos) << page.page_num;
  }
  const auto shown = extract_ok("slides.pdf", build_pdf(slides));
  ASSERT_EQ(shown.pages.size(), 6u);
  for (const auto& page : shown.pages) {
    EXPECT_FALSE(page.needs_ocr) << page.page_num;
    EXPECT_NE(page.text.find("Results of slide"), std::string::npos) << page.page_num;
  }
}

// Slides of a few words under a running header, drawn the way slide classes draw them (a frame,
// triangle bullets, a shaded title bar, a colour's pixel image), keep their text layer: nothing
// on them could show more words. A logo picture or the outlines of a logo's letters could, and
// send the slide to OCR. Neither do labels of 3 x 3 points with one word each in a frame.
TEST(Extract, SlidesWithAFewWordsGoToOcrOnlyWhereSomethingCouldShowMore) {
  static const char* const kPoints[] = {"Results of the trial", "Costs by region", "Open questions",
                                        "Plan for spring",      "Measured loads",  "Thanks"};
  const auto slide = [](int page, const std::string& extra, std::vector<FixtureImage> images) {
    std::string bullets = "0.2 0.3 0.7 rg\n";
    for (int i = 0; i < 3; ++i) {
      const int y = 150 - 30 * i;
      bullets += fmt::format("30 {} m 36 {} l 30 {} l h f\n", y, y + 3, y + 6);
    }
    return FixturePage{
        363, 272, 0,
        "0.9 0.9 0.95 rg 0 0 363 272 re f 0.2 0.3 0.7 rg 0 240 363 32 re f\n" + bullets +
            text_at(10, 250, 11, "Beamer Demo Talk") + text_at(40, 150, 11, kPoints[page % 6]) +
            text_at(40, 120, 11, kPoints[(page + 1) % 6]) + text_at(300, 8, 6, "Slide") + extra,
        std::move(images)};
  };
  const FixtureImage swatch{1, 1, 0, 0, 363, 30};
  const FixtureImage logo{200, 120, 300, 245, 50, 25};
  FixtureDocument plain, pictured, outlined;
  for (int page = 1; page <= 6; ++page) {
    plain.pages.push_back(slide(page, "", {swatch}));
    pictured.pages.push_back(slide(page, "", {swatch, logo}));
    outlined.pages.push_back(slide(page, letter_outlines(250, 250, 30), {swatch}));
  }
  for (const auto& [name, doc, expected] : {std::tuple{"plain", plain, false},
                                            {"pictured", pictured, true},
                                            {"outlined", outlined, true}}) {
    const auto read = extract_ok(std::string(name) + ".pdf", build_pdf(doc));
    ASSERT_EQ(read.pages.size(), 6u) << name;
    for (const auto& page : read.pages) {
      EXPECT_EQ(page.needs_ocr, expected) << name << " page " << page.page_num;
    }
  }

  FixtureDocument labels;
  for (int page = 1; page <= 20; ++page) {
    labels.pages.push_back(FixturePage{3,
                                       3,
                                       0,
                                       text_at(0.2f, 2.4f, 0.5f, "Tiny label sheet") +
                                           text_at(0.2f, 1, 1, "word" + std::to_string(page)) +
                                           "0.1 0.1 2.8 2.8 re S\n",
                                       {}});
  }
  const auto read = extract_ok("labels.pdf", build_pdf(labels));
  ASSERT_EQ(read.pages.size(), 20u);
  for (const auto& page : read.pages) EXPECT_FALSE(page.needs_ocr) << page.page_num;
}

// A short text with glyphs the file maps to no character is left to OCR, which reads what they
// show; the stored text leaves them out meanwhile. The same text with every glyph mapped is not.
TEST(Extract, GlyphsWithoutACharacterLeaveAShortTextToOcr) {
  const std::string unmapped =
      "BT /F1 10 Tf 72 700 Td (name ) Tj /F8 10 Tf <00050006> Tj /F1 10 Tf ( value) Tj ET\n";
  const auto out = extract_ok("unmapped.pdf", standard_fonts_pdf(unmapped));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_TRUE(out.pages[0].needs_ocr);
  EXPECT_EQ(out.pages[0].text, "name value");
  const auto mapped =
      extract_ok("mapped.pdf", standard_fonts_pdf("BT /F1 10 Tf 72 700 Td (name value) Tj ET\n"));
  ASSERT_EQ(mapped.pages.size(), 1u);
  EXPECT_FALSE(mapped.pages[0].needs_ocr);
}

TEST(Extract, OutlineWithCycleEndsWithoutRepeats) {
  const auto out = extract_ok("outline.pdf", build_pdf(outline_cycle_document()));
  const std::vector<protocol::OutlineEntry> expected = {
      {"Intro", 1, 0}, {"Scope", 2, 1}, {"Results", 3, 0}};
  EXPECT_EQ(out.outline, expected);
}

TEST(Extract, OutlineDestinationInAGoToAction) {
  FixtureDocument doc = outline_cycle_document();
  doc.outline_cycle = false;
  doc.outline[1].as_action = true;
  const auto out = extract_ok("action.pdf", build_pdf(doc));
  ASSERT_EQ(out.outline.size(), 3u);
  EXPECT_EQ(out.outline[2], (protocol::OutlineEntry{"Results", 3, 0}));
}

TEST(Extract, OutlineLimitsDepthTitlesAndCount) {
  FixtureDocument doc = plain_text_document();
  // Depth 20, an empty title and a page out of range: the last two produce no entry, but the
  // children of the empty one still do.
  FixtureBookmark deep{"level 0", 0, {}};
  FixtureBookmark* at = &deep;
  for (int d = 1; d <= 20; ++d) {
    at->children.push_back(FixtureBookmark{"level " + std::to_string(d), 1, {}});
    at = &at->children.back();
  }
  doc.outline.push_back(deep);
  doc.outline.push_back(FixtureBookmark{"", 0, {FixtureBookmark{"child of untitled", 1, {}}}});
  doc.outline.push_back(FixtureBookmark{"far away", 7, {}});
  doc.outline.push_back(FixtureBookmark{std::string(300, 'x') + "  tail\n", 0, {}});
  auto out = extract_ok("limits.pdf", build_pdf(doc));
  ASSERT_EQ(out.outline.size(), 23u);
  EXPECT_EQ(out.outline[20].title, "level 20");
  EXPECT_EQ(out.outline[20].depth, 15);
  EXPECT_EQ(out.outline[21].title, "child of untitled");
  EXPECT_EQ(out.outline[22].title, std::string(200, 'x'));
}

// A long manual's outline is read whole (1,200 entries, five a page); one past the walk's bound
// is cut, and ends with the mark that names no section for the pages after the last entry read.
TEST(Extract, LongOutlinesAreReadWholeAndACutOneEndsWithAMark) {
  FixtureDocument manual;
  for (int i = 0; i < 240; ++i) manual.pages.push_back(FixturePage{});
  for (int i = 0; i < 1200; ++i) {
    manual.outline.push_back(FixtureBookmark{"Section " + std::to_string(i + 1), i / 5, {}});
  }
  auto out = extract_ok("manual.pdf", build_pdf(manual));
  ASSERT_EQ(out.outline.size(), 1200u);
  EXPECT_EQ(out.outline.back(), (protocol::OutlineEntry{"Section 1200", 240, 0}));
  EXPECT_FALSE(protocol::is_outline_end_mark(out.outline.back()));

  // More entries than the walk takes, all on the first half of the pages.
  FixtureDocument huge;
  for (int i = 0; i < 4; ++i) huge.pages.push_back(FixturePage{});
  for (std::size_t i = 0; i < kMaxOutlineEntries + 10; ++i) {
    huge.outline.push_back(FixtureBookmark{"b" + std::to_string(i), i < 100 ? 0 : 1, {}});
  }
  out = extract_ok("huge.pdf", build_pdf(huge));
  ASSERT_EQ(out.outline.size(), kMaxOutlineEntries + 1);
  EXPECT_EQ(out.outline[kMaxOutlineEntries - 1].page, 2u);
  EXPECT_TRUE(protocol::is_outline_end_mark(out.outline.back()));
  EXPECT_EQ(out.outline.back().page, 3u);
  EXPECT_EQ(viewer::build_outline_entry_label(out.outline, out.outline.size() - 1), "");
  EXPECT_EQ(viewer::find_outline_entry_for_page(out.outline, 4), out.outline.size() - 1);
}

TEST(Extract, PasswordProtectedFileIsAnEncryptedError) {
  WorkerEngines engines;
  const auto path =
      write_temp_file("locked.pdf", encrypt_pdf(build_pdf(plain_text_document()), "secret"));
  protocol::WorkerResponse r = handle_extract(engines, path);
  const auto* e = std::get_if<protocol::response::Error>(&r);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->message.starts_with("Pdfium open failed: ")) << e->message;
  EXPECT_TRUE(e->encrypted);
  EXPECT_FALSE(e->transient);
}

TEST(Extract, UnreadableAndCorruptFilesAreErrors) {
  WorkerEngines engines;
  protocol::WorkerResponse missing = handle_extract(engines, "/nonexistent/dir/file.pdf");
  const auto* e = std::get_if<protocol::response::Error>(&missing);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->message.starts_with("Failed to read PDF file: ")) << e->message;
  EXPECT_TRUE(e->transient);

  protocol::WorkerResponse corrupt =
      handle_extract(engines, write_temp_file("corrupt.pdf", "%PDF-1.4 junk"));
  e = std::get_if<protocol::response::Error>(&corrupt);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->message.starts_with("Pdfium open failed: ")) << e->message;
  EXPECT_FALSE(e->transient);
  EXPECT_FALSE(e->encrypted);
}

TEST(Extract, DevicesAreRefusedNotReadWithoutEnd) {
  WorkerEngines engines;
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    protocol::WorkerResponse r = handle_extract(engines, device);
    ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r)) << device;
    EXPECT_EQ(std::get<protocol::response::Error>(r).message,
              "Failed to hash PDF file: not a regular file");
  }
}

TEST(Extract, LargeFileIsStreamedWithTheSameHash) {
  FixtureDocument doc = plain_text_document();
  std::string bytes = build_pdf(doc);
  // Padding after %%EOF keeps the file a valid PDF while pushing it over the memory limit.
  bytes += std::string(kMaxInMemoryPdfBytes + 1 - bytes.size(), '\n');
  const auto out = extract_ok("large.pdf", bytes);
  EXPECT_EQ(out.page_count, 2u);
  EXPECT_EQ(out.file_hash, format_hash_hex(hash::sha256(bytes)));
  EXPECT_NE(out.pages[0].text.find("quick brown fox"), std::string::npos);
}

}  // namespace
}  // namespace vorn::worker
