// A text layer in a script the OCR model does not read, through a real worker process: a Thai
// font embedded as TeX embeds its TrueType fonts (an encoding of its own, no ToUnicode map, the
// glyphs named by the words of their Unicode names) is read by those names, and a page whose
// layer holds such words keeps it rather than being read whole by OCR.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <variant>

#include "core/cli/pdf_writer.h"
#include "core/unicode/unicode.h"
#include "core/worker_pool/client.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/temp_home.h"
#include "tests/support/truetype_font.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;
using namespace std::chrono_literals;

// The names the Thai fonts of TeX give their glyphs, the positioned forms of marks and the
// letters cut for the marks beside them included, and PO PLA spelt as Norasi spells it.
const std::map<char32_t, std::string> kThaiGlyphNames = {{U'ก', "ThaiCharacterKoKai"},
                                                         {U'ข', "ThaiCharacterKhoKhai"},
                                                         {U'ค', "ThaiCharacterKhoKhwai"},
                                                         {U'ง', "ThaiCharacterNgoNgu"},
                                                         {U'ช', "ThaiCharacterChoChang"},
                                                         {U'ญ', "ThaiCharacterYoYingDescless"},
                                                         {U'ด', "ThaiCharacterDoDek"},
                                                         {U'ท', "ThaiCharacterThoThahan"},
                                                         {U'น', "ThaiCharacterNoNu"},
                                                         {U'ป', "ThaiCharacterPhoPla"},
                                                         {U'ภ', "ThaiCharacterPhoSamphao"},
                                                         {U'ม', "ThaiCharacterMoMa"},
                                                         {U'ย', "ThaiCharacterYoYak"},
                                                         {U'ร', "ThaiCharacterRoRua"},
                                                         {U'ล', "ThaiCharacterLoLing"},
                                                         {U'ว', "ThaiCharacterWoWaen"},
                                                         {U'ต', "ThaiCharacterToTao"},
                                                         {U'ศ', "ThaiCharacterSoSala"},
                                                         {U'ษ', "ThaiCharacterSoRusi"},
                                                         {U'ส', "ThaiCharacterSoSua"},
                                                         {U'อ', "ThaiCharacterOAng"},
                                                         {U'ะ', "ThaiCharacterSaraA"},
                                                         {U'ั', "ThaiCharacterMaiHan_akat"},
                                                         {U'า', "ThaiCharacterSaraAa"},
                                                         {U'ิ', "ThaiCharacterSaraILeft"},
                                                         {U'เ', "ThaiCharacterSaraE"},
                                                         {U'แ', "ThaiCharacterSaraAe"},
                                                         {U'โ', "ThaiCharacterSaraO"},
                                                         {U'ไ', "ThaiCharacterSaraAiMaimalai"},
                                                         {U'็', "ThaiCharacterMaitaikhu"},
                                                         {U'่', "ThaiCharacterMaiEkLowLeft"},
                                                         {U'้', "ThaiCharacterMaiTho"},
                                                         {U'๑', "ThaiDigitOne"},
                                                         {U' ', "space"}};

bool is_thai_mark(char32_t c) { return c == U'ั' || c == U'ิ' || c == U'็' || c == U'่' || c == U'้'; }

// One line of a page: its text, in the embedded font (F1) or in Helvetica (F2). Letters of the
// embedded font that `kThaiGlyphNames` does not name get names no rule reads ("g65").
struct Line {
  std::string text;
  bool helvetica = false;
};

struct Page {
  std::vector<Line> lines;
  bool picture = false;   // a picture of half the page under the text
  bool outlines = false;  // letters drawn as outlines below the text (a drawing's labels)
};

std::string thai_font_pdf(const std::vector<Page>& pages) {
  namespace pdf = cli::pdf;
  std::vector<TrueTypeGlyph> glyphs;
  std::map<char32_t, int> code_of;
  for (const Page& page : pages) {
    for (const Line& line : page.lines) {
      if (line.helvetica) continue;
      for (std::size_t i = 0; i < line.text.size();) {
        const char32_t c = unicode::decode_utf8(line.text, i);
        if (code_of.count(c)) continue;
        const auto named = kThaiGlyphNames.find(c);
        TrueTypeGlyph g;
        g.name = named != kThaiGlyphNames.end() ? named->second
                                                : "g" + std::to_string(static_cast<int>(c));
        g.code = c == U' ' ? 32 : 33 + static_cast<int>(glyphs.size());
        g.mark = is_thai_mark(c);
        g.blank = c == U' ';
        g.width = g.mark ? 0 : c == U' ' ? 250 : 560;
        code_of[c] = g.code;
        glyphs.push_back(g);
      }
    }
  }
  std::string differences, widths;
  int last_code = 32;
  for (const TrueTypeGlyph& g : glyphs) last_code = std::max(last_code, g.code);
  std::vector<int> width_of(static_cast<std::size_t>(last_code + 1), 0);
  for (const TrueTypeGlyph& g : glyphs) {
    differences += " " + std::to_string(g.code) + " /" + g.name;
    width_of[static_cast<std::size_t>(g.code)] = g.width;
  }
  for (int code = 32; code <= last_code; ++code) widths += std::to_string(width_of[code]) + " ";

  // Objects: 1 the catalogue, 2 the page tree, 3 to 7 the fonts and the picture, then a content
  // stream and a page for each page.
  pdf::Document doc;
  std::vector<std::string> kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids.push_back(pdf::ref(9 + 2 * int(i)));
  doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
  doc.add(pdf::dict(
      {{"Type", "/Pages"}, {"Kids", pdf::array(kids)}, {"Count", std::to_string(kids.size())}}));
  const int program = doc.add_stream({}, truetype_font_program(glyphs));
  const int descriptor = doc.add(
      "<< /Type /FontDescriptor /FontName /Norasi /Flags 4 /FontBBox [-200 -200 1000 800] "
      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 460 /StemV 70 /FontFile2 " +
      pdf::ref(program) + " >>");
  const int thai =
      doc.add("<< /Type /Font /Subtype /TrueType /BaseFont /Norasi /FirstChar 32 /LastChar " +
              std::to_string(last_code) + " /Widths [" + widths +
              "] /Encoding << /Type /Encoding /Differences [" + differences +
              "] >> /FontDescriptor " + pdf::ref(descriptor) + " >>");
  const int helvetica =
      doc.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string pixels(400 * 300, '\0');
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<char>(((i % 400) / 8 + (i / 400) / 8) % 2 ? 0x40 : 0xC0);
  }
  const int image = doc.add_stream({{"Type", "/XObject"},
                                    {"Subtype", "/Image"},
                                    {"Width", "400"},
                                    {"Height", "300"},
                                    {"ColorSpace", "/DeviceGray"},
                                    {"BitsPerComponent", "8"}},
                                   pixels);
  for (const Page& page : pages) {
    std::string content = page.picture ? "q 400 0 0 300 106 150 cm /Im1 Do Q\n" : "";
    if (page.outlines) content += letter_outlines(72, 300, 40);
    int y = 740;
    for (const Line& line : page.lines) {
      content += "BT /" + std::string(line.helvetica ? "F2" : "F1") + " 14 Tf 72 " +
                 std::to_string(y) + " Td ";
      if (line.helvetica) {
        content += pdf::literal(line.text) + " Tj ET\n";
      } else {
        content += "<";
        for (std::size_t i = 0; i < line.text.size();) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02X", code_of[unicode::decode_utf8(line.text, i)]);
          content += hex;
        }
        content += "> Tj ET\n";
      }
      y -= 22;
    }
    const int contents = doc.add_stream({}, content);
    doc.add(pdf::dict(
        {{"Type", "/Page"},
         {"Parent", pdf::ref(2)},
         {"MediaBox", "[0 0 612 792]"},
         {"Resources", "<< /Font << /F1 " + pdf::ref(thai) + " /F2 " + pdf::ref(helvetica) +
                           " >> /XObject << /Im1 " + pdf::ref(image) + " >> >>"},
         {"Contents", pdf::ref(contents)}}));
  }
  doc.set_root(1);
  return doc.save();
}

class UnreadScriptLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto handle = spawn_worker_process(VORN_EXE_PATH, home_.path() / "worker.log", nullptr);
    ASSERT_TRUE(handle) << handle.error().message;
    worker_ = std::move(*handle);
  }

  protocol::response::Extracted extract(const std::string& name, const std::string& bytes) {
    auto body =
        protocol::encode_worker_request(protocol::request::Extract{write_temp_file(name, bytes)});
    EXPECT_TRUE(body);
    auto reply = call_worker(worker_, *body, 60s);
    EXPECT_TRUE(reply) << reply.error().message;
    if (!reply || !std::holds_alternative<protocol::response::Extracted>(*reply)) {
      ADD_FAILURE() << "no extraction";
      return {};
    }
    return std::get<protocol::response::Extracted>(std::move(*reply));
  }

  TempHome home_;
  WorkerHandle worker_;
};

const std::string kThaiFirst = "ภาษาไทยเป็นภาษาราชการของประเทศไทย";
const std::string kThaiSecond = "สิ่งแวดล้อมของโลก ๑ ข้อ ญาติ ดินแดน";

// The glyphs are read by their names, in the order of the text, and the page keeps its layer.
TEST_F(UnreadScriptLayer, ThaiGlyphNamesAreReadAndThePageKeepsItsLayer) {
  const auto out = extract("thai.pdf", thai_font_pdf({{{{kThaiFirst}, {kThaiSecond}}}}));
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].text, unicode::normalize_nfkc(kThaiFirst + "\n" + kThaiSecond));
  EXPECT_FALSE(out.pages[0].needs_ocr);
}

// A page whose layer holds words in a script OCR does not read keeps its layer, whatever else
// would have it read whole: OCR would store look-alikes of Latin letters in their place. Its
// pictures are still read. A page of Latin text with a few such words, and one whose glyphs
// mapped to nothing outnumber them, are read whole as before.
TEST_F(UnreadScriptLayer, APageWithWordsOcrCannotReadKeepsItsLayer) {
  const std::string garbled = "Typesetting with a font whose glyphs have names of no list";
  const Line header{"Thai LaTeX guide", true};
  struct Case {
    const char* name;
    std::vector<Page> pages;
    std::vector<bool> needs_ocr;
    std::vector<std::uint32_t> pictures_read;  // the pages whose picture is read alone
  };
  const Case cases[] = {
      // A book's pages under a running header: Thai writes few spaces, so each page holds fewer
      // words of its own than a page of text does, and the one with a figure would be read whole.
      {"figure under a running header",
       {{{header, {kThaiFirst}, {kThaiSecond}}},
        {{header, {kThaiSecond}, {kThaiFirst}}, true},
        {{header, {kThaiFirst}, {kThaiFirst}}},
        {{header, {kThaiSecond}, {kThaiSecond}}}},
       {false, false, false, false},
       {2}},
      // A quarter of the glyphs mapped to nothing: the inspection takes the layer for garbled.
      {"some glyphs mapped to nothing", {{{{kThaiFirst}, {kThaiSecond}, {garbled}}}}, {false}, {}},
      // OCR of the whole page reads the words drawn as outlines; the store keeps the layer.
      {"letters drawn as outlines",
       {{{{kThaiFirst}, {kThaiSecond}, {garbled}}, false, true}},
       {true},
       {}},
      {"more glyphs mapped to nothing than Thai letters",
       {{{{kThaiFirst}, {garbled}, {garbled}}}},
       {true},
       {}},
      {"a Latin page with a Thai word", {{{{"ภาษาไทย"}, {garbled}, {garbled}}}}, {true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = extract("layer.pdf", thai_font_pdf(c.pages));
    ASSERT_EQ(out.pages.size(), c.pages.size());
    for (std::size_t i = 0; i < out.pages.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(out.pages[i].needs_ocr, c.needs_ocr[i]);
      // The layer's Thai stays the page's text.
      const std::string& thai = c.pages[i].lines[c.pages[i].lines[0].helvetica ? 1 : 0].text;
      EXPECT_NE(out.pages[i].text.find(unicode::normalize_nfkc(thai)), std::string::npos);
    }
    std::vector<std::uint32_t> read;
    for (const auto& [page, regions] : out.ocr_regions) read.push_back(page);
    EXPECT_EQ(read, c.pictures_read);
  }
}

}  // namespace
}  // namespace vorn::worker
