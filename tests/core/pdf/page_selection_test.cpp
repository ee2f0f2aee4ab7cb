// Text selection on pages laid out the way word processors and PDF libraries write them, with
// the words the worker's words request gives the viewer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "core/viewer/text_selection.h"
#include "core/worker/pdf_handlers.h"
#include "tests/core/pdf/pdf_fixtures.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;

std::vector<protocol::OcrWordBox> page_words(const FixtureDocument& doc, const std::string& name) {
  WorkerEngines engines;
  const auto path = write_temp_file(name, build_pdf(doc));
  protocol::WorkerResponse reply =
      handle_read_words(engines, protocol::request::ReadWords{path, 1});
  auto* words = std::get_if<protocol::response::Words>(&reply);
  EXPECT_TRUE(words) << name;
  return words ? words->words : std::vector<protocol::OcrWordBox>{};
}

// The middle of the word `text` on the page as shown.
struct Point {
  float x = -1, y = -1;
};
Point centre_of(const std::vector<protocol::OcrWordBox>& words, const std::string& text) {
  for (const auto& w : words) {
    if (w.text == text) return {(w.rect.x0 + w.rect.x1) / 2, (w.rect.y0 + w.rect.y1) / 2};
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

std::string tag(char letter, int n) {
  char out[8];
  std::snprintf(out, sizeof out, "%c%02d", letter, n);
  return out;
}

// A body line as office programs set it: one text object per line, 10 pt Helvetica, 219 pt
// wide. Its first and last words name it: "b03 ... e03" in the left or only column, "r03 ...
// s03" in the right one.
std::string body_line(char letter, int n) {
  return tag(letter, n) + " alpha beta gamma delta epsilon zeta eta " +
         tag(static_cast<char>(letter + 1), n);
}

enum class Order { header_last, footer_first, columns_in_turn };

// A letter page of 10 pt Helvetica (not embedded) at 12 pt leading: 40 body lines with a
// running header drawn after them, or a footer drawn before them, or two columns of 40 lines
// drawn one after the other.
FixtureDocument office_page(Order order, int rotate) {
  FixturePage page;
  page.rotate = rotate;
  const std::string header = text_at(72, 756, 9, "Quarterly report of the harbour council");
  const std::string footer = text_at(290, 40, 9, "Page 1 of 3");
  auto column = [](char letter, float x) {
    std::string out;
    for (int n = 1; n <= 40; ++n) {
      out += text_at(x, 720 - 12.0f * (n - 1), 10, body_line(letter, n));
    }
    return out;
  };
  switch (order) {
    case Order::header_last:
      page.content = column('b', 72) + header;
      break;
    case Order::footer_first:
      page.content = footer + column('b', 72);
      break;
    case Order::columns_in_turn:
      page.content = column('b', 72) + column('r', 324);
      break;
  }
  FixtureDocument doc;
  doc.pages.push_back(page);
  return doc;
}

TEST(PageSelection, OfficePagesCopyInReadingOrderWhateverTheirDrawingOrderAndRotation) {
  std::string expected;
  for (int n = 3; n <= 6; ++n) expected += (n > 3 ? "\n" : "") + body_line('b', n);
  const std::pair<Order, const char*> orders[] = {{Order::header_last, "header drawn last"},
                                                  {Order::footer_first, "footer drawn first"},
                                                  {Order::columns_in_turn, "columns in turn"}};
  for (const auto& [order, name] : orders) {
    for (int rotate : {0, 90, 180, 270}) {
      const auto words = page_words(office_page(order, rotate), "office.pdf");
      // From the first word of line 3 to the last word of line 6, wherever the rotation shows
      // them.
      const Point from = centre_of(words, "b03");
      const Point to = centre_of(words, "c06");
      const viewer::TextSelection s =
          viewer::select_text_between(words, from.x, from.y, to.x, to.y);
      EXPECT_EQ(viewer::selection_text(words, s.words), expected)
          << name << ", turned by " << rotate;
      EXPECT_EQ(s.boxes.size(), 4u) << name << ", turned by " << rotate;
    }
  }
}

}  // namespace
}  // namespace vorn::worker
