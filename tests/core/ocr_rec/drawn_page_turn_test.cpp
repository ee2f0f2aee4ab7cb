// Pages a program drew, read by the real worker process: only a scan can have been fed in
// turned, so a drawn page is read standing as it shows, whichever way its lines run.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "core/protocol/messages.h"
#include "core/worker_pool/client.h"
#include "tests/core/ocr_rec/test_pages.h"
#include "tests/support/files.h"
#include "tests/support/pdf_file.h"
#include "tests/support/temp_home.h"
#include "tests/support/worker_reply.h"

namespace vorn::worker {
namespace {

using namespace std::chrono_literals;

// One line of Helvetica drawn from its baseline's start (`x`, `y` in PDF points, from the
// bottom left), turned counter-clockwise by `quarter_turns` quarter turns.
struct DrawnLine {
  float x = 0, y = 0, size = 12;
  int quarter_turns = 0;
  std::string text;
};

std::string drawn_page_pdf(float width, float height, const std::vector<DrawnLine>& lines) {
  static const char* const kMatrix[] = {"1 0 0 1", "0 1 -1 0", "-1 0 0 -1", "0 -1 1 0"};
  std::string content;
  for (const DrawnLine& line : lines) {
    content += fmt::format("BT /F1 {} Tf {} {} {} Tm ({}) Tj ET\n", line.size,
                           kMatrix[line.quarter_turns % 4], line.x, line.y, line.text);
  }
  return testing::assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << "
                   "/F1 4 0 R >> >> /Contents 5 0 R >>",
                   width, height),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content)});
}

class DrawnPageTurn : public testing::WorkerProcessTest {};

// Each page's upright words are read where the page shows them, and its text starts where a
// reader of the page as it stands starts. Turned as a scan fed in sideways or upside down would
// be, the chart is read from its labels, and the card's upright line is read upside down.
TEST_F(DrawnPageTurn, ADrawnPageIsReadAsItStandsWhicheverWayItsLinesRun) {
  struct Case {
    const char* name;
    float width, height;
    std::vector<DrawnLine> lines;
    std::vector<std::string> upright;  // the words of the upright lines, in reading order
  };
  const std::vector<Case> cases = {
      {"a chart whose few lines run across and up, most of them up",
       400,
       300,
       {{40, 262, 16, 0, "Monthly rainfall"},
        {70, 40, 14, 1, "northern harbour"},
        {130, 40, 14, 1, "river valley"},
        {190, 40, 14, 1, "mountain pass"},
        {250, 40, 14, 1, "coastal plain"},
        {310, 40, 14, 1, "old airport"},
        {40, 16, 12, 0, "weather office"}},
       {"Monthly", "rainfall"}},
      {"a card whose lower half is drawn upside down, to read when folded",
       298,
       420,
       {{30, 380, 14, 0, "Fold along the line"},
        {268, 180, 12, 2, "measurement supply voltage current"},
        {268, 164, 12, 2, "sample battery station pressure"},
        {268, 148, 12, 2, "column quarter harvest reading"},
        {268, 132, 12, 2, "window library program winter"},
        {268, 116, 12, 2, "garden machine thunder ordinary"},
        {268, 100, 12, 2, "captain kitchen mountain history"},
        {268, 84, 12, 2, "document village printer balance"}},
       {"Fold", "along", "the", "line"}},
  };
  const auto folder = home_.path() / "pdfs";
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / ("drawn-" + std::to_string(++n) + ".pdf");
    testing::write_file(path, drawn_page_pdf(c.width, c.height, c.lines));
    // Where the text layer puts each upright word.
    const auto native = expect<protocol::response::Words>(protocol::request::ReadWords{path, 1});
    auto read = expect<protocol::response::OcrDone>(
        protocol::request::Ocr{path, {1}, protocol::kPageOcrDpi, {}});
    ASSERT_EQ(read.pages.size(), 1u);
    const protocol::OcrPageOutput& page = read.pages[0];
    for (const std::string& word : c.upright) {
      const auto source = std::find_if(native.words.begin(), native.words.end(),
                                       [&](const auto& w) { return w.text == word; });
      ASSERT_NE(source, native.words.end()) << word;
      const float x = (source->rect.x0 + source->rect.x1) / 2;
      const float y = (source->rect.y0 + source->rect.y1) / 2;
      EXPECT_TRUE(std::any_of(page.words.begin(), page.words.end(),
                              [&](const auto& w) {
                                return w.text == word && w.rect.x0 <= x && x <= w.rect.x1 &&
                                       w.rect.y0 <= y && y <= w.rect.y1;
                              }))
          << word << " is not read where the page shows it; read: " << page.text;
    }
    std::string first_line;
    for (const std::string& word : c.upright) {
      first_line += (first_line.empty() ? "" : " ") + word;
    }
    EXPECT_TRUE(page.text.starts_with(first_line)) << page.text;
  }
}

}  // namespace
}  // namespace vorn::worker
