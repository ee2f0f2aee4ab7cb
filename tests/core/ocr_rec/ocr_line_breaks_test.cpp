// OCR'd pages read as lines of words: words broken by a hyphen at a line's end joined as the
// text layer's are, by the words of the whole document, a turned page's lines kept apart, and a
// scanned paper's running head read whole on every page. Scans made here, read through the real
// worker and stored by the indexer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/db/ocr_store.h"
#include "core/indexer/background.h"
#include "core/indexer/index_files.h"
#include "core/platform/path_key.h"
#include "core/viewer/highlight_terms.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/core/ocr_rec/test_pages.h"
#include "tests/support/helvetica_widths.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;

class OcrLines : public testing::IndexerTest {
 protected:
  void SetUp() override {
    ::setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
    ::setenv("VORNPDF_OCR_GPU", "0", 1);
    IndexerTest::SetUp();
  }

  // Indexes the PDF and reads all of its scanned pages.
  void index_and_read(const fs::path& path) {
    auto& handle = handle_ ? *handle_ : start();
    ASSERT_TRUE(index_pdf_files(
        handle, {ScannedFile{platform::make_path_key(path), 1, fs::file_size(path), 0}}));
    handle.set_pending(Pass::Ocr, true);
    while (run_background_step(handle, BackgroundWorkKind::Ocr)) {
    }
    ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 0);
  }

  std::string body(int page) {
    return text_of(
        "SELECT f.body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid WHERE "
        "m.page_num = " +
        std::to_string(page));
  }
  std::int64_t pages_matching(const std::string& word) {
    return query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH '" + word + "'");
  }
  std::vector<protocol::OcrWordBox> stored_words(int page) {
    auto writer = db_->lock();
    auto stmt = writer.conn().prepare("SELECT ocr_boxes_blob FROM pages_meta WHERE page_num = " +
                                      std::to_string(page));
    if (!stmt || !stmt->step().value_or(false)) return {};
    auto blob = stmt->get_row<std::optional<db::Bytes>>();
    if (!blob) return {};
    return db::decode_stored_word_boxes(std::get<0>(*blob));
  }
};

// Ten-point lines of a letter at 13-point spacing, from the top of a letter page.
std::vector<vorn::testing::PageText> letter_lines(const std::vector<std::string>& texts,
                                                  float top = 90) {
  std::vector<vorn::testing::PageText> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    lines.push_back({72, top + 14.0f * static_cast<float>(i), 11, texts[i]});
  }
  return lines;
}

vorn::testing::GreyImage scan_of(const std::vector<std::string>& texts, int quarter_turns = 0) {
  const std::string source = vorn::testing::make_text_pdf(612, 792, letter_lines(texts));
  return vorn::testing::quarter_turns(
      vorn::testing::grey_of(vorn::testing::render_pdf_page(source, 200)), quarter_turns);
}

// A scanned letter whose words break at its lines' ends, and a document of six scanned pages
// (read in two jobs) whose fifth page breaks a compound that only its first page writes whole.
// Each broken word is stored whole, where search finds it, and marked on both of its pieces; a
// compound keeps its hyphen where the document writes it so; a hyphen before a conjunction is a
// suspended one and stays.
TEST_F(OcrLines, WordsBrokenAtLineEndsAreStoredWholeAndMarkedOnBothPieces) {
  const std::vector<std::string> letter = {
      "Dear Mr Novak,",
      "we write about the spill at the pumping station last winter. The council has commit-",
      "ted funds for the removal of the soil, and the in-",
      "stallation of new filters begins in May. The groundwater was con-",
      "taminated over a wide area, which was unavoid-",
      "able after the storm. Two hy-",
      "drogeologists will take samples, and an indepen-",
      "dent laboratory will test them. Its pre-",
      "and post-war records are kept in the well-known archive of the town.",
      "The well-known maps of the site are there too.",
      "Yours sincerely,"};
  std::vector<vorn::testing::ScanPage> pages = {{scan_of(letter), 200, {}}};
  for (int p = 2; p <= 4; ++p) {
    pages.push_back({scan_of({"Page " + std::to_string(p) + " of the survey of the site.",
                              "The samples were taken at the pumping station."}),
                     200,
                     {}});
  }
  pages.push_back({scan_of({"The samples are kept in the town's archive, which is well-",
                            "known for its maps of the river and of the old mill."}),
                   200,
                   {}});
  pages.push_back({scan_of({"The last page of the survey."}), 200, {}});
  const fs::path path = docs_ / "letter.pdf";
  vorn::testing::write_file(path, vorn::testing::scanned_pdf(pages));
  index_and_read(path);

  for (const char* word : {"committed", "installation", "contaminated", "unavoidable",
                           "hydrogeologists", "independent"}) {
    EXPECT_EQ(pages_matching(word), 1) << word << ": " << body(1);
  }
  for (const char* piece : {"ted", "stallation", "taminated", "drogeologists"}) {
    EXPECT_EQ(pages_matching(piece), 0) << piece << ": " << body(1);
  }
  EXPECT_NE(body(1).find("pre- and post-war"), std::string::npos) << body(1);
  // The first page writes the compound whole; the fifth, read in another job, breaks it.
  EXPECT_NE(body(5).find("well-known for"), std::string::npos) << body(5);

  // The marks of a broken word lie on both of its pieces, one on each line.
  const std::vector<protocol::OcrWordBox> words = stored_words(1);
  const auto piece = std::ranges::find_if(
      words, [](const protocol::OcrWordBox& w) { return w.text.starts_with("con\u00AD"); });
  ASSERT_NE(piece, words.end());
  ASSERT_NE(piece + 1, words.end());
  EXPECT_EQ((piece + 1)->text, "taminated");
  const std::vector<protocol::NormRect> marks = viewer::stored_word_highlights(
      viewer::StoredWords{words, false}, {}, {"contaminated"}, false, false, 1700, 2200, 612);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], piece->rect);
  EXPECT_EQ(marks[1], (piece + 1)->rect);
  EXPECT_GT(marks[1].y0, marks[0].y1 - 0.002f);
}

// The invisible text a scanner's OCR drew over `lines` (as `letter_lines` places them on a letter
// page), each line where the picture shows it. A `garbled` layer follows each word with a word
// of glyphs its font maps to characters of private use; drawn under the picture, the page is taken
// for one with a garbled layer and read whole by OCR. Its words are OCR's words all the same.
std::string layer_of(const std::vector<vorn::testing::PageText>& lines, bool garbled) {
  std::string layer;
  for (const vorn::testing::PageText& line : lines) {
    layer += fmt::format("/F1 {} Tf 1 0 0 1 {} {} Tm", line.size, line.x,
                         792 - line.top - 0.72f * line.size);
    for (std::size_t start = 0; start < line.text.size();) {
      const std::size_t end = std::min(line.text.find(' ', start), line.text.size());
      layer += fmt::format(" ({}) Tj", line.text.substr(start, end - start));
      if (garbled)
        layer += fmt::format(" ( ) Tj /F2 {0} Tf (\001\002\003) Tj /F1 {0} Tf", line.size);
      if (end < line.text.size()) layer += " ( ) Tj";
      start = end + 1;
    }
    layer += "\n";
  }
  return layer;
}

// Scans whose layer holds their first paragraph only, a clean one (OCR reads the picture beside
// it) and a garbled one (OCR reads the whole page), both a little askew as the recognizer places
// their lines: OCR adds the lines the layer lacks, whole, with the words they break at a line's
// end whole, and marks each on both of its pieces.
TEST_F(OcrLines, LinesOcrAddsBesideATextLayerHoldBrokenWordsWhole) {
  const std::vector<std::string> page = {
      "Dear Mr Novak,",
      "we write about the spill at the pumping station last winter.",
      "The council will meet on Monday to decide on the next steps.",
      "The groundwater under the old mill was con-",
      "taminated over a wide area after the storm, and the instal-",
      "lation of new filters begins in May."};
  const std::vector<vorn::testing::PageText> lines = letter_lines(page);
  const std::vector<vorn::testing::PageText> layer(lines.begin(), lines.begin() + 3);
  const fs::path path = docs_ / "layer.pdf";
  vorn::testing::write_file(
      path, vorn::testing::scanned_pdf({{scan_of(page), 200, layer_of(layer, false)},
                                        {scan_of(page), 200, layer_of(layer, true), 0, true}}));
  index_and_read(path);

  const std::string stored = body(1) + "\n----\n" + body(2);
  // The lines OCR adds are whole, their short and known words with them.
  EXPECT_EQ(pages_matching("\"under the old mill\""), 2) << stored;
  for (const char* word : {"contaminated", "installation"}) {
    EXPECT_EQ(pages_matching(word), 2) << word << ": " << stored;
  }
  for (const char* piece : {"taminated", "lation"}) {
    EXPECT_EQ(pages_matching(piece), 0) << piece << ": " << stored;
  }
  for (const int p : {1, 2}) {
    const std::vector<protocol::NormRect> marks =
        viewer::stored_word_highlights(viewer::StoredWords{stored_words(p), true}, {},
                                       {"installation"}, false, false, 1700, 2200, 612);
    ASSERT_EQ(marks.size(), 2u) << p;
    EXPECT_GT(marks[1].y0, marks[0].y1 - 0.002f) << p;
  }
}

// A scanned paper of six pages under its running head, with the text layer a scanner's OCR drew
// over it: each line's words where the picture shows them, but the head's words run together and
// cut at a different place on each page, each piece where the picture shows its letters
// ("OverviewoftheTe" "chnologyAcceptanceModel:..."). OCR's reading of the head is stored whole on
// every page, so that its words find every page.
TEST_F(OcrLines, ARunningHeadTheLayerGluesIsStoredWholeOnEveryPage) {
  const std::string head =
      "Overview of the Technology Acceptance Model: Origins, Developments and Future Directions";
  constexpr float kHeadSize = 9, kHeadTop = 40;
  static const char* const kWords[] = {
      "users",     "accept",    "system",   "usefulness", "ease",   "intention", "research",
      "studies",   "behaviour", "adoption", "results",    "survey", "factors",   "theory",
      "perceived", "attitude",  "external", "variables",  "belief", "context",   "measure"};
  constexpr int kPages = 6;
  std::vector<vorn::testing::ScanPage> pages;
  for (int p = 1; p <= kPages; ++p) {
    std::vector<vorn::testing::PageText> lines;
    for (int line = 0; line < 20; ++line) {
      std::string text;
      for (std::size_t k = 0; text.size() < 80; ++k) {
        text += std::string(text.empty() ? "" : " ") +
                kWords[(p * 11 + line * 5 + k * 7 + k * k) % std::size(kWords)];
      }
      lines.push_back({72, 80 + 20.0f * static_cast<float>(line), 10, text});
    }
    lines.push_back({300, 740, 10, std::to_string(p)});
    std::string layer = layer_of(lines, true);
    // The head's letters without its spaces, each where the picture shows it, cut in two at
    // another place on each page.
    std::string glued;
    std::vector<float> at;
    float x = 72;
    for (const char c : head) {
      if (c != ' ') {
        glued += c;
        at.push_back(x);
      }
      x += vorn::testing::helvetica_width(std::string_view(&c, 1), kHeadSize);
    }
    const std::size_t cuts[] = {15, 38, 9, 52, 23, 61};
    const std::size_t cut = cuts[p - 1];
    for (const auto& [from, to] : {std::pair{std::size_t{0}, cut}, std::pair{cut, glued.size()}}) {
      layer += fmt::format("/F1 {} Tf 1 0 0 1 {} {} Tm ({}) Tj\n", kHeadSize, at[from],
                           792 - kHeadTop - 0.72f * kHeadSize, glued.substr(from, to - from));
    }
    lines.push_back({72, kHeadTop, kHeadSize, head});
    pages.push_back({vorn::testing::grey_of(vorn::testing::render_pdf_page(
                         vorn::testing::make_text_pdf(612, 792, lines), 200)),
                     200, layer, 0, true});
  }
  const fs::path path = docs_ / "paper.pdf";
  vorn::testing::write_file(path, vorn::testing::scanned_pdf(pages));
  index_and_read(path);

  std::string stored;
  for (int p = 1; p <= kPages; ++p) {
    const std::string page =
        " FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid WHERE "
        "m.page_num = " +
        std::to_string(p);
    stored += "\n" + std::to_string(p) + " [" + text_of("SELECT m.source" + page) +
              "]: " + text_of("SELECT f.chrome" + page) + " | " + text_of("SELECT f.body" + page);
  }
  ASSERT_EQ(query("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"), kPages) << stored;
  for (const char* word :
       {"overview", "technology", "acceptance", "origins", "developments", "directions"}) {
    EXPECT_EQ(pages_matching(word), kPages) << word << stored;
  }
}

// A Polish letter fed upside down, read turned upright: each line's last word ends there, and the
// next line starts a word of its own ("przepompowni" and "wnioski", never
// "przepompowniwnioski"); a word of one letter keeps its space ("Z powazaniem").
TEST_F(OcrLines, APageFedUpsideDownEndsAWordAtEachLinesEnd) {
  const std::vector<std::string> letter = {
      "Szanowni Panstwo,",
      "w odpowiedzi na pismo w sprawie awarii uprzejmie informujemy, ze pelna odpowiedzialnosc",
      "administracyjna za skutki wycieku ponosi wykonawca robot prowadzonych przy przepompowni",
      "wnioski z kontroli zostana przekazane do urzedu gminy, a koszty prac za",
      "rekultywacje terenu pokryje wykonawca w terminie trzech miesiecy od dnia zgloszenia.",
      "Prosimy o kontakt z naszym biurem w godzinach pracy.",
      "Z powazaniem,",
      "Jan Kowalski"};
  for (const int turns : {2, 0}) {
    SCOPED_TRACE(turns == 2 ? "upside down" : "upright");
    const fs::path path = docs_ / ("letter-" + std::to_string(turns) + ".pdf");
    vorn::testing::write_file(path, vorn::testing::image_only_pdf(scan_of(letter, turns), 200));
    index_and_read(path);
    const std::string stored = text_of(
        "SELECT f.body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid JOIN files d ON "
        "d.id = m.file_id WHERE d.file_name = 'letter-" +
        std::to_string(turns) + ".pdf'");
    for (const char* word : {"odpowiedzialnosc", "administracyjna", "przepompowni", "wnioski",
                             "rekultywacje", "powazaniem"}) {
      EXPECT_EQ(pages_matching(word), turns == 2 ? 1 : 2) << word << ": " << stored;
    }
    for (const char* glued : {"odpowiedzialnoscadministracyjna", "przepompowniwnioski",
                              "zarekultywacje", "zpowazaniem"}) {
      EXPECT_EQ(pages_matching(glued), 0) << glued << ": " << stored;
    }
  }
}

}  // namespace
}  // namespace vorn::indexer
