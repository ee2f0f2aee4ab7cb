// Text selection on pages laid out the way word processors and PDF libraries write them, with
// the words the worker's words request gives the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/page_layout/reading.h"
#include "core/page_layout/word_lines.h"
#include "core/viewer/text_selection.h"
#include "core/worker/extract.h"
#include "core/worker/pdf_handlers.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/helvetica_widths.h"
#include "tests/support/pdf_file.h"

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

// A document of the one page.
FixtureDocument one_page(FixturePage page) {
  FixtureDocument doc;
  doc.pages.push_back(std::move(page));
  return doc;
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

// Points a little left and right of the middle of the word `text`.
Point left_of(const std::vector<protocol::OcrWordBox>& words, const std::string& text,
              float by = 0.01f) {
  const Point p = centre_of(words, text);
  return Point{p.x - by, p.y};
}
Point right_of(const std::vector<protocol::OcrWordBox>& words, const std::string& text,
               float by = 0.01f) {
  const Point p = centre_of(words, text);
  return Point{p.x + by, p.y};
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

enum class Order { header_last, footer_first, header_last_footer_first, columns_in_turn };

// A letter page of 10 pt Helvetica (not embedded) at 12 pt leading: 40 body lines with a
// running header drawn after them, or a footer drawn before them, or both, or two columns of 40
// lines drawn one after the other.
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
    case Order::header_last_footer_first:
      page.content = footer + column('b', 72) + header;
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

// The index stores an office page as a copy of the whole page reads it: a running header drawn
// after the body first, a footer drawn before it last, both on one page, two columns drawn side by
// side column after column, whatever the page's rotation.
TEST(PageSelection, TheStoredTextOfAnOfficePageReadsAsACopyOfThePage) {
  const std::pair<Order, const char*> orders[] = {
      {Order::header_last, "header drawn last"},
      {Order::footer_first, "footer drawn first"},
      {Order::header_last_footer_first, "header drawn last, footer first"},
      {Order::columns_in_turn, "columns in turn"}};
  for (const auto& [order, name] : orders) {
    for (int rotate : {0, 90}) {
      const FixtureDocument doc = office_page(order, rotate);
      WorkerEngines engines;
      protocol::WorkerResponse reply =
          handle_extract(engines, write_temp_file("office.pdf", build_pdf(doc)));
      const auto* extracted = std::get_if<protocol::response::Extracted>(&reply);
      ASSERT_TRUE(extracted) << name;
      ASSERT_EQ(extracted->pages.size(), 1u) << name;
      const std::string& stored = extracted->pages[0].text;
      const auto words = page_words(doc, "office.pdf");
      EXPECT_EQ(stored, viewer::selection_text(words, page_layout::words_in_reading_order(words)))
          << name << ", turned by " << rotate;
      if (order == Order::header_last || order == Order::header_last_footer_first) {
        EXPECT_EQ(stored.find("Quarterly report of the harbour council\n" + body_line('b', 1)), 0u)
            << stored;
      }
      if (order == Order::footer_first || order == Order::header_last_footer_first) {
        EXPECT_TRUE(stored.ends_with(body_line('b', 40) + "\nPage 1 of 3")) << stored;
      }
    }
  }
}

// Elsewhere the index keeps the order the page draws its lines in, which reads right where a
// copy of the page, row by row, may not: a program listing and, drawn after it, the output of each
// of its lines beside it.
TEST(PageSelection, TheStoredTextOfAListingBesideItsOutputKeepsTheOrderDrawn) {
  FixturePage page;
  std::string listing, output;
  for (int n = 1; n <= 8; ++n) {
    const std::string line = std::to_string(n) + " \\IfDecimal{" + std::to_string(n) + ".5}";
    page.content += text_at(72, 700 - 12.0f * static_cast<float>(n - 1), 10, line);
    listing += line + "\n";
  }
  for (int n = 1; n <= 8; ++n) {
    page.content +=
        text_at(400, 700 - 12.0f * static_cast<float>(n - 1), 10, n % 3 ? "true" : "false");
    output += std::string(n % 3 ? "true" : "false") + (n < 8 ? "\n" : "");
  }
  WorkerEngines engines;
  protocol::WorkerResponse reply =
      handle_extract(engines, write_temp_file("listing.pdf", build_pdf(one_page(page))));
  const auto* extracted = std::get_if<protocol::response::Extracted>(&reply);
  ASSERT_TRUE(extracted);
  ASSERT_EQ(extracted->pages.size(), 1u);
  EXPECT_EQ(extracted->pages[0].text, listing + output);
}

// A short line for a narrow column, named like `body_line`: "b03 ... c03".
std::string short_line(char letter, int n) {
  return tag(letter, n) + " alpha beta gamma " + tag(static_cast<char>(letter + 1), n);
}

// The lines of `letter`'s column from line `from` to line `to`, joined as a copy joins them.
std::string column_text(std::string (*line)(char, int), char letter, int from, int to) {
  std::string out;
  for (int n = from; n <= to; ++n) out += (n > from ? "\n" : "") + line(letter, n);
  return out;
}

// A newsletter page: a title across the page, three columns of 30 lines of 9 pt Helvetica
// (144 pt wide, 18 pt apart) drawn one after the other, a second section whose heading fits in
// the first column, with three columns of 4 lines, and a closing paragraph of three lines across
// the page.
FixtureDocument three_column_page() {
  FixturePage page;
  page.content = text_at(72, 740, 16, "Minutes of the spring meeting");
  const float lefts[] = {72, 234, 396};
  auto columns = [&](const char(&letters)[3], float top, int lines) {
    for (int c = 0; c < 3; ++c) {
      for (int n = 1; n <= lines; ++n) {
        page.content += text_at(lefts[c], top - 10.8f * (n - 1), 9, short_line(letters[c], n));
      }
    }
  };
  columns({'b', 'j', 'r'}, 700, 30);
  page.content += text_at(72, 340, 12, "Second part");
  columns({'e', 'm', 'u'}, 318, 4);
  for (int n = 1; n <= 3; ++n) {
    page.content +=
        text_at(72, 262 - 12.0f * (n - 1), 10, body_line('f', n) + " " + body_line('h', n));
  }
  FixtureDocument doc;
  doc.pages.push_back(page);
  return doc;
}

TEST(PageSelection, AThreeColumnPageReadsColumnAfterColumnBetweenItsFullWidthBlocks) {
  const auto words = page_words(three_column_page(), "three-columns.pdf");
  struct Case {
    const char* name;
    Point from, to;
    std::string text;
  };
  const Case cases[] = {
      {"from the first column into the second", left_of(words, "b28", 0.005f),
       right_of(words, "k02", 0.005f),
       column_text(short_line, 'b', 28, 30) + "\n" + column_text(short_line, 'j', 1, 2)},
      {"from the second column into the third, dragged back", right_of(words, "s02", 0.005f),
       left_of(words, "j29", 0.005f),
       column_text(short_line, 'j', 29, 30) + "\n" + column_text(short_line, 'r', 1, 2)},
      {"from the title into the first column", left_of(words, "Minutes", 0.005f),
       right_of(words, "c03", 0.005f),
       "Minutes of the spring meeting\n" + column_text(short_line, 'b', 1, 3)},
      {"from the first section's last column into the second section",
       left_of(words, "r29", 0.005f), right_of(words, "f01", 0.005f),
       column_text(short_line, 'r', 29, 30) + "\nSecond part\n" + short_line('e', 1)},
      {"from a column of the second section into the next", left_of(words, "e03", 0.005f),
       right_of(words, "n01", 0.005f),
       column_text(short_line, 'e', 3, 4) + "\n" + short_line('m', 1)},
      {"from the last column into the paragraph below", left_of(words, "u04", 0.005f),
       right_of(words, "g02", 0.005f),
       short_line('u', 4) + "\n" + body_line('f', 1) + " " + body_line('h', 1) +
           "\nf02 alpha beta gamma delta epsilon zeta eta g02"},
      {"down the middle column only", left_of(words, "j05", 0.005f), right_of(words, "k08", 0.005f),
       column_text(short_line, 'j', 5, 8)},
  };
  for (const Case& c : cases) {
    const viewer::TextSelection s =
        viewer::select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), c.text) << c.name;
  }
}

// A word processor's page: a heading, two justified columns of 45 lines of 10 pt Helvetica, 225
// pt wide, whose lines each stretch their spaces by their own amount, and a page number
// centred under them. The text of the whole page in reading order goes to `text`.
FixtureDocument justified_columns_page(std::string& text) {
  FixturePage page;
  page.content = text_at(72, 730, 16, "Annual review");
  text = "Annual review";
  const std::string fillers[] = {"of", "an", "harbour", "to", "water", "board", "it", "seasonal"};
  const float lefts[] = {72, 315};
  const char letters[] = {'b', 'r'};
  for (int c = 0; c < 2; ++c) {
    for (int n = 1; n <= 45; ++n) {
      std::string line = tag(letters[c], n);
      for (int k = 0; helvetica_width(line + " " + fillers[(n + k + c) % 8] + " b00", 10) < 200;
           ++k) {
        line += " " + fillers[(n + k + c) % 8];
      }
      line += " " + tag(static_cast<char>(letters[c] + 1), n);
      const auto spaces = static_cast<float>(std::ranges::count(line, ' '));
      char spacing[32];
      std::snprintf(spacing, sizeof spacing, "BT %.3f Tw ET\n",
                    (225.0f - helvetica_width(line, 10)) / spaces);
      page.content += spacing + text_at(lefts[c], 700 - 12.0f * (n - 1), 10, line);
      text += "\n" + line;
    }
  }
  page.content += text_at(290, 40, 9, "Page 1 of 3");
  text += "\nPage 1 of 3";
  FixtureDocument doc;
  doc.pages.push_back(page);
  return doc;
}

TEST(PageSelection, ADragOverJustifiedColumnsTakesEveryWordBetweenItsPoints) {
  std::string all;
  const auto words = page_words(justified_columns_page(all), "justified.pdf");
  const Point heading = centre_of(words, "Annual");
  // To the page's bottom right corner, below and beside the centred page number.
  const viewer::TextSelection s =
      viewer::select_text_between(words, heading.x - 0.02f, heading.y, 0.99f, 0.99f);
  EXPECT_EQ(viewer::selection_text(words, s.words), all);
  EXPECT_EQ(s.words.size(), words.size());
  // From the heading to the right column's last line: all but the page number.
  const Point last = centre_of(words, "s45");
  const viewer::TextSelection body =
      viewer::select_text_between(words, heading.x - 0.02f, heading.y, last.x + 0.01f, last.y);
  EXPECT_EQ(viewer::selection_text(words, body.words), all.substr(0, all.rfind('\n')));
  // The highlight has no holes: one box for the heading and one for each line of a column, the
  // widest spaces included (the same words begin three lines in a row, so their spaces line up
  // the way a gutter's would).
  EXPECT_EQ(body.boxes.size(), 91u);
}

// A list as TeX's classes set it: 10 pt Helvetica at 12 pt leading, each item's bullet from a
// symbol font whose box reaches far below the line, so that its centre lies nearer the next
// line than its own.
TEST(PageSelection, ACopiedBulletStaysOnTheLineItStandsOn) {
  FixturePage page;
  page.bullet_font = true;
  const std::string intro = "Most proceedings use the acmconf style:";
  const std::string items[] = {"acmconf: The default proceedings template style.",
                               "sigchi: Used for SIGCHI conference articles.",
                               "sigplan: Used for SIGPLAN conference articles."};
  const std::string after = "Template parameters follow the style.";
  page.content = text_at(72, 720, 10, intro);
  std::string expected = intro;
  for (int i = 0; i < 3; ++i) {
    const float y = 708 - 12.0f * static_cast<float>(i);
    page.content += "BT /F2 10 Tf 84 " + std::to_string(y) + " Td (\\267) Tj ET\n" +
                    text_at(96, y, 10, items[i]);
    expected += "\n\u2022 " + items[i];
  }
  page.content += text_at(72, 672, 10, after);
  expected += "\n" + after;
  FixtureDocument doc;
  doc.pages.push_back(page);
  const auto words = page_words(doc, "list.pdf");
  const Point from = centre_of(words, "Most");
  const Point to = centre_of(words, "follow");
  const viewer::TextSelection s =
      viewer::select_text_between(words, from.x - 0.01f, from.y, 0.9f, to.y);
  EXPECT_EQ(viewer::selection_text(words, s.words), expected);
  // One highlight box per line, the bullet's with its item's.
  EXPECT_EQ(s.boxes.size(), 5u);
}

// A list as a PostScript printer driver writes it: the items' text first, then their bullets in
// another order (1, 4, 5, 6, 2, 3), and a note of two small lines in the right margin beside the
// last item. A copy of the page reads the list's lines top to bottom, each bullet with its item,
// and the note on lines of its own beside the item.
TEST(PageSelection, AListWhoseBulletsAreDrawnOutOfOrderCopiesTopToBottom) {
  FixturePage page;
  page.bullet_font = true;
  page.content = text_at(72, 730, 12, "A short list");
  auto y = [](int n) { return 700 - 14.0f * static_cast<float>(n - 1); };
  auto item = [](int n) {
    return "item " + std::to_string(n) + " of the list with words to fill it";
  };
  for (int n = 1; n <= 6; ++n) page.content += text_at(86, y(n), 10, item(n));
  for (int n : {1, 4, 5, 6, 2, 3}) {
    page.content += "BT /F2 10 Tf 72 " + std::to_string(y(n)) + " Td (\\267) Tj ET\n";
  }
  page.content += text_at(400, y(6) + 2, 8, "side note") + text_at(400, y(6) - 8, 8, "beside it");
  page.content += text_at(72, y(6) - 40, 10, "A paragraph after the list.");
  const auto words = page_words(one_page(std::move(page)), "list-out-of-order.pdf");
  std::string list = "A short list";
  for (int n = 1; n <= 6; ++n) list += "\n\u2022 " + item(n);
  const viewer::TextSelection s = viewer::select_text_between(words, 0.05f, 0.05f, 0.95f, 0.5f);
  EXPECT_EQ(viewer::selection_text(words, s.words),
            list + "\nside note\nbeside it\nA paragraph after the list.");
}

// A body line of ordinary words "bNN ... cNN" about `width` points wide in 10 pt Helvetica.
std::string filled_line(int n, float width) {
  const std::string fillers[] = {"the", "harbour", "council", "met", "on", "water", "rates", "and"};
  std::string line = tag('b', n);
  for (int k = 0; helvetica_width(line + " " + fillers[(n + k) % 8] + " c00", 10) < width; ++k) {
    line += " " + fillers[(n + k) % 8];
  }
  return line + " " + tag('c', n);
}

// A word processor's page with a floating text box: a heading and 30 body lines of 10 pt
// Helvetica at 12 pt leading across the page, the body wrapping around a box at the right
// whose six lines (`x01 ... y01`) stand `box_drop` points below the body's baselines and are
// drawn after the whole body, as word processors draw them. The body's text in reading order
// goes to `body`, the box's to `box`.
FixtureDocument text_box_page(float box_drop, std::string& body, std::string& box) {
  FixturePage page;
  page.content = text_at(72, 740, 14, "Harbour news");
  body = "Harbour news";
  for (int n = 1; n <= 30; ++n) {
    const float y = 720 - 12.0f * static_cast<float>(n - 1);
    // Lines 7 to 14 stand beside the box, which takes the page's right part from 366 pt on.
    const std::string line = filled_line(n, n >= 7 && n <= 14 ? 285 : 450);
    page.content += text_at(72, y, 10, line);
    body += "\n" + line;
  }
  box.clear();
  for (int k = 1; k <= 6; ++k) {
    const std::string line = tag('x', k) + " notice to the moorings " + tag('y', k);
    page.content += text_at(378, 636 - box_drop - 12.0f * static_cast<float>(k - 1), 10, line);
    box += (k > 1 ? "\n" : "") + line;
  }
  FixtureDocument doc;
  doc.pages.push_back(page);
  return doc;
}

// The lines from the one starting `first` to the one ending `last` of `text`.
std::string lines_between(const std::string& text, const std::string& first,
                          const std::string& last) {
  const std::size_t from = text.find(first);
  const std::size_t to = text.find(last, from);
  return text.substr(from, to + last.size() - from);
}

// The words of the line that starts with `first`, from it to the last one starting left of `x`.
std::string words_up_to(const std::vector<protocol::OcrWordBox>& words, const std::string& first,
                        float x) {
  const Point start = centre_of(words, first);
  std::string out;
  for (const auto& w : words) {
    const float y = (w.rect.y0 + w.rect.y1) / 2;
    if (std::fabs(y - start.y) < 0.002f && w.rect.x0 <= x) out += (out.empty() ? "" : " ") + w.text;
  }
  return out;
}

TEST(PageSelection, AFloatingTextBoxJoinsADragOnlyWhereItIsDraggedIntoOrSpanned) {
  // The box's lines share lines with the body's (3 pt below them) or stand between them (6 pt).
  for (const float drop : {3.0f, 6.0f}) {
    std::string body, box;
    const auto words = page_words(text_box_page(drop, body, box), "text-box.pdf");
    // On line 20, below the middle of the box.
    const Point under_box{centre_of(words, "moorings").x, centre_of(words, "b20").y};
    struct Case {
      const char* name;
      Point from, to;
      std::string text;
      std::size_t boxes;  // highlight boxes: one per line
    };
    const Case cases[] = {
        {"down the body past the box", left_of(words, "b05"), right_of(words, "b20"),
         lines_between(body, "b05", "c19") + "\nb20", 16},
        {"up the body past the box", right_of(words, "b20"), left_of(words, "b05"),
         lines_between(body, "b05", "c19") + "\nb20", 16},
        {"within the box", left_of(words, "x02"), right_of(words, "y04"),
         lines_between(box, "x02", "y04"), 3},
        {"over the whole box and the body around it", left_of(words, "b05"),
         Point{0.95f, centre_of(words, "c20").y}, lines_between(body, "b05", "c20") + "\n" + box,
         22},
        {"over the box's height, ending under it", left_of(words, "b05"), under_box,
         lines_between(body, "b05", "c19") + "\n" + words_up_to(words, "b20", under_box.x) + "\n" +
             box,
         22},
        {"over the whole page", Point{0.05f, 0.05f}, Point{0.99f, 0.99f}, body + "\n" + box,
         31 + 6},
    };
    for (const Case& c : cases) {
      const viewer::TextSelection s =
          viewer::select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
      EXPECT_EQ(viewer::selection_text(words, s.words), c.text) << c.name << ", drop " << drop;
      EXPECT_EQ(s.boxes.size(), c.boxes) << c.name << ", drop " << drop;
    }
  }
}

// A line of Helvetica (10 pt unless said) at x, y whose spaces are stretched so that it ends at
// `right`, as a word processor or TeX justifies it.
std::string justified_at(float x, float y, float right, const std::string& line, float size = 10) {
  const auto spaces = static_cast<float>(std::ranges::count(line, ' '));
  char spacing[32];
  std::snprintf(spacing, sizeof spacing, "BT %.3f Tw ET\n",
                (right - x - helvetica_width(line, size)) / spaces);
  return spacing + text_at(x, y, size, line) + "BT 0 Tw ET\n";
}

enum class BoxPlace { top, bottom };

// A word processor's page whose body of 30 lines (10 pt Helvetica at 12 pt leading) wraps
// round a text box of five lines at the top or the bottom of its right side: the six body lines
// beside the box are justified to end `gap` points before it, the others run across the page.
// The box's lines stand 4 pt below the body's baselines; the box is drawn before the body, as
// word processors draw a frame, or after it. The body's text goes to `body`, the box's to `box`.
FixtureDocument wrapped_box_page(BoxPlace place, bool box_first, float gap, std::string& body,
                                 std::string& box) {
  const float box_left = 370;
  const int beside_from = place == BoxPlace::top ? 1 : 25;
  std::string body_content, box_content;
  body.clear();
  for (int n = 1; n <= 30; ++n) {
    const float y = 720 - 12.0f * static_cast<float>(n - 1);
    const bool beside = n >= beside_from && n < beside_from + 6;
    const std::string line = filled_line(n, beside ? 270 : 450);
    body_content += beside ? justified_at(72, y, box_left - gap, line) : text_at(72, y, 10, line);
    body += (n > 1 ? "\n" : "") + line;
  }
  box.clear();
  const float box_top = 720 - 12.0f * static_cast<float>(beside_from - 1) - 4;
  for (int k = 1; k <= 5; ++k) {
    const std::string line = tag('x', k) + " notice to the moorings " + tag('y', k);
    box_content += text_at(box_left, box_top - 12.0f * static_cast<float>(k - 1), 10, line);
    box += (k > 1 ? "\n" : "") + line;
  }
  FixturePage page;
  page.content = box_first ? box_content + body_content : body_content + box_content;
  return one_page(std::move(page));
}

TEST(PageSelection, ABoxTheBodyWrapsRoundAtItsTopOrBottomJoinsADragOnlyWhereItIsDraggedInto) {
  for (const BoxPlace place : {BoxPlace::top, BoxPlace::bottom}) {
    for (const bool box_first : {true, false}) {
      // The body runs up to the box's edge, or stops a gutter short of it.
      for (const float gap : {0.5f, 12.0f}) {
        std::string body, box;
        const auto words =
            page_words(wrapped_box_page(place, box_first, gap, body, box), "wrapped.pdf");
        const std::string name = std::string(place == BoxPlace::top ? "top" : "bottom") +
                                 (box_first ? ", box drawn first" : ", box drawn last") + ", gap " +
                                 std::to_string(gap);
        const bool top = place == BoxPlace::top;
        struct Case {
          const char* name;
          Point from, to;
          std::string text;
        };
        const Case cases[] = {
            // To the last word beside the box, short of the box's left edge.
            {"down the body beside the box", left_of(words, top ? "b01" : "b22"),
             top ? right_of(words, "c10") : centre_of(words, "c30"),
             top ? lines_between(body, "b01", "c10") : lines_between(body, "b22", "c30")},
            {"within the box", left_of(words, "x02"), right_of(words, "y04"),
             lines_between(box, "x02", "y04")},
            {"over the whole page", Point{0.05f, 0.05f}, Point{0.99f, 0.99f},
             box_first ? box + "\n" + body : body + "\n" + box},
        };
        for (const Case& c : cases) {
          const viewer::TextSelection s =
              viewer::select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
          EXPECT_EQ(viewer::selection_text(words, s.words), c.text) << c.name << ", " << name;
        }
      }
    }
  }
}

// An index as LaTeX sets it: a paragraph across the page, then three columns drawn one after
// the other under it, the last one short. The third column is no box the paragraph wraps round:
// the text beside it is the second column, not the paragraph's, and a drag from the middle of
// the first column to below the text copies the rest of the first column and the other two.
TEST(PageSelection, TheLastOfThreeColumnsUnderAParagraphIsNoBoxTheBodyWrapsRound) {
  FixturePage page;
  for (int line = 0; line < 3; ++line) {
    page.content += text_at(72, 720 - 12 * line, 10,
                            "Numbers written in italic refer to the page where the entry is "
                            "described and underlined ones to the code line " +
                                std::to_string(line));
  }
  std::string columns[3];
  for (int c = 0; c < 3; ++c) {
    for (int line = 0; line < (c == 2 ? 4 : 12); ++line) {
      const std::string entry = std::string(1, char('a' + c)) + std::to_string(10 + line) +
                                " entry of the index " + std::to_string(line + 1);
      page.content += text_at(72 + 170 * c, 670 - 12 * line, 9, entry);
      if (c > 0 || line >= 6) columns[c] += (columns[c].empty() ? "" : "\n") + entry;
    }
  }
  const auto words = page_words(one_page(std::move(page)), "index.pdf");
  const Point from = left_of(words, "a16");
  const viewer::TextSelection s = viewer::select_text_between(words, from.x, from.y, 0.98f, 0.7f);
  EXPECT_EQ(viewer::selection_text(words, s.words),
            columns[0] + "\n" + columns[1] + "\n" + columns[2]);
}

// A slide as beamer's sidebar themes draw it, 364 x 273 pt: the sidebar at the right, drawn
// first, with the talk's title and author, the institute and the frames' titles in 6 pt; then
// the frame's title and three blocks of a title and a line of 10 pt text each, whose lines stand
// between the sidebar's.
FixtureDocument sidebar_slide() {
  FixturePage page;
  page.width = 364;
  page.height = 273;
  const std::pair<float, const char*> sidebar[] = {
      {257, "Talk title using"}, {249, "Theme CI"},       {236, "A. Author"},    {185, "Institute"},
      {179, "School name"},      {146, "Example Frames"}, {132, "section pages"}};
  for (const auto& [y, text] : sidebar) page.content += text_at(318, y, 6, text);
  page.content += text_at(12, 250, 14, "Block types");
  const std::pair<float, const char*> body[] = {{190, "Exampleblock"},
                                                {172, "Content of the first block."},
                                                {141, "Alertblock"},
                                                {123, "Content of the second block."},
                                                {92, "Beispiel (Example environment)"},
                                                {74, "Content of the third block."}};
  for (const auto& [y, text] : body) page.content += text_at(16, y, 10, text);
  return one_page(std::move(page));
}

// The slide of BFH's beamer theme as it draws a frame with blocks, 364 x 273 pt: the sidebar's
// lines in 6 pt at the right, the talk's title 4 pt above the frame's title's baseline and the
// theme's name 3 pt below it, a gap below the author's line down to the first block.
FixtureDocument bfh_sidebar_slide() {
  FixturePage page;
  page.width = 364;
  page.height = 273;
  const std::tuple<float, float, const char*> sidebar[] = {
      {324, 253.7f, "LaTeX-Beamer using"}, {336, 246.2f, "BFH CI"},
      {332, 232.3f, "M. Peischl"},         {331, 184.1f, "Berner"},
      {331, 178.8f, "Fachhochschule"},     {322, 146.7f, "Example Frames"},
      {322, 131.7f, "section pages"}};
  for (const auto& [x, y, text] : sidebar) page.content += text_at(x, y, 6, text);
  page.content += text_at(11, 249.4f, 14, "Block types");
  const std::pair<float, const char*> body[] = {{191.6f, "Exampleblock"},
                                                {172.4f, "Content."},
                                                {142.4f, "Alertblock"},
                                                {126.3f, "Content."},
                                                {95.3f, "Beispiel (Example environment)"},
                                                {77.1f, "Content."}};
  for (const auto& [y, text] : body) page.content += text_at(16, y, 10, text);
  return one_page(std::move(page));
}

// A PDF library's page: 30 lines of 10 pt Helvetica from x = 160, and a note of two 8 pt lines
// in the left margin beside lines 6 and 7, drawn after the whole body or in the flow after line 6.
FixtureDocument margin_note_page(bool note_last) {
  FixturePage page;
  const std::string note = text_at(40, 660, 8, "margin m06") + text_at(40, 650, 8, "note n06");
  for (int n = 1; n <= 30; ++n) {
    page.content += text_at(160, 720 - 12.0f * static_cast<float>(n - 1), 10, body_line('b', n));
    if (n == 6 && !note_last) page.content += note;
  }
  if (note_last) page.content += note;
  return one_page(std::move(page));
}

// A heading, thirty body lines as `margin_note_page` has them, and a note of three one-word lines
// in the right margin whose baselines stand 5 pt below those of lines 10 to 12.
FixtureDocument right_note_page() {
  FixturePage page;
  page.content = text_at(160, 760, 14, "Harbour notes");
  const char* note[] = {"see", "also", "p4"};
  for (int n = 1; n <= 30; ++n) {
    const float y = 720 - 12.0f * static_cast<float>(n - 1);
    page.content += text_at(160, y, 10, body_line('b', n));
    if (n >= 10 && n <= 12) page.content += text_at(520, y - 5, 8, note[n - 10]);
  }
  return one_page(std::move(page));
}

// A PDF library's page: 30 lines of 10 pt Helvetica from x = 90, and a note of three 7 pt lines
// at 8.4 pt leading 35 pt clear of them in the left margin, beside lines 3 to 5, each line of
// the note level with one of the body's.
FixtureDocument small_note_page() {
  FixturePage page;
  for (int n = 1; n <= 30; ++n) {
    page.content += text_at(90, 720 - 12.0f * static_cast<float>(n - 1), 10, body_line('b', n));
  }
  const char* note[] = {"see the", "appendix", "for more"};
  for (int k = 0; k < 3; ++k) {
    page.content += text_at(20, 696 - 8.4f * static_cast<float>(k), 7, note[k]);
  }
  return one_page(std::move(page));
}

TEST(PageSelection, ABlockBesideTheBodyJoinsADragOnlyWhereTheDragReachesIntoIt) {
  {
    // From the frame's title to the last block's line, well left of the sidebar, where the
    // sidebar's first line stands in one row with the title.
    const auto words = page_words(bfh_sidebar_slide(), "bfh-sidebar.pdf");
    const viewer::TextSelection s = viewer::select_text_between(words, 0.03f, 0.05f, 0.84f, 0.72f);
    EXPECT_EQ(viewer::selection_text(words, s.words),
              "Block types\nExampleblock\nContent.\nAlertblock\nContent.\nBeispiel (Example "
              "environment)\nContent.");
  }
  {
    const auto words = page_words(sidebar_slide(), "sidebar.pdf");
    const Point title = centre_of(words, "Block");
    const Point last = centre_of(words, "third");
    const std::string body =
        "Block types\nExampleblock\nContent of the first block.\nAlertblock\nContent of the "
        "second block.\nBeispiel (Example environment)\nContent of the third block.";
    // From the frame's title to the end of the last block, well left of the sidebar.
    viewer::TextSelection s =
        viewer::select_text_between(words, title.x - 0.02f, title.y, 0.84f, last.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), body);
    // Reaching across into the sidebar at the frames' titles takes in the sidebar's lines
    // down to there.
    const Point frames = centre_of(words, "Frames");
    s = viewer::select_text_between(words, title.x - 0.02f, title.y, frames.x + 0.02f, frames.y);
    const std::string text = viewer::selection_text(words, s.words);
    EXPECT_NE(text.find("Theme CI"), std::string::npos) << text;
    EXPECT_NE(text.find("Example Frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("section pages"), std::string::npos) << text;
  }
  {
    const auto words = page_words(small_note_page(), "small-note.pdf");
    const Point from = left_of(words, "b01");
    const Point to = right_of(words, "c06");
    const viewer::TextSelection s = viewer::select_text_between(words, from.x, from.y, to.x, to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), column_text(body_line, 'b', 1, 6));
  }
  for (const bool note_last : {true, false}) {
    const auto words = page_words(margin_note_page(note_last), "margin-note.pdf");
    const Point from = centre_of(words, "b04");
    const Point to = centre_of(words, "c09");
    const viewer::TextSelection s =
        viewer::select_text_between(words, from.x - 0.01f, from.y, to.x + 0.01f, to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), column_text(body_line, 'b', 4, 9))
        << (note_last ? "note drawn last" : "note drawn in the flow");
  }
  {
    // From the heading into the right margin at the height of line 13, just below the note's
    // last line: the body down to line 13 and the note.
    const auto words = page_words(right_note_page(), "right-note.pdf");
    const Point from = centre_of(words, "Harbour");
    const Point to = centre_of(words, "b13");
    const viewer::TextSelection s =
        viewer::select_text_between(words, from.x - 0.01f, from.y, 0.97f, to.y);
    const std::string text = viewer::selection_text(words, s.words);
    EXPECT_EQ(text.find("Harbour notes\n" + body_line('b', 1)), 0u) << text;
    EXPECT_NE(text.find(body_line('b', 13)), std::string::npos) << text;
    EXPECT_NE(text.find("see"), std::string::npos) << text;
    EXPECT_NE(text.find("p4"), std::string::npos) << text;
    EXPECT_EQ(text.find("b14"), std::string::npos) << text;
  }
}

// A page of two columns of 9 pt Helvetica at 12 pt leading, as TeX sets a paper: the right
// column shows a displayed equation, "lim x = 0" with "n" set under "lim" as its subscript and the
// number "(1)" at the column's right edge, drawn in one text object as TeX draws a formula. The
// equation's baseline, and its subscript's, stand between those of the left column's lines.
FixtureDocument maths_columns_page() {
  FixturePage page;
  for (int n = 1; n <= 12; ++n) {
    page.content += text_at(72, 712 - 12.0f * static_cast<float>(n - 1), 9, short_line('b', n));
  }
  page.content += text_at(330, 712, 9, "r01 shown as an inline equation s01");
  page.content += text_at(330, 700, 9, "r02 as in the line above s02");
  page.content +=
      "BT /F1 9 Tf 400 682 Td (lim) Tj /F1 6 Tf 2 -5 Td (n) Tj /F1 9 Tf 10 5 Td (x = 0) Tj "
      "ET\n" +
      text_at(530, 682, 9, "(1)");
  page.content += text_at(330, 664, 9, "r03 notice how it is formatted s03");
  page.content += text_at(330, 652, 9, "r04 in the displaymath environment s04");
  return one_page(std::move(page));
}

TEST(PageSelection, AMathsLineKeepsItsSubscriptAndStaysApartFromTheColumnBesideIt) {
  const auto words = page_words(maths_columns_page(), "maths.pdf");
  const Point lim = centre_of(words, "lim");
  const Point number = centre_of(words, "(1)");
  const std::string equation = "lim n x = 0 (1)";
  struct Case {
    const char* name;
    Point from, to;
    std::string text;
  };
  const Case cases[] = {
      {"along the equation", Point{lim.x - 0.01f, lim.y}, Point{number.x + 0.01f, number.y},
       equation},
      {"down the right column", Point{centre_of(words, "r01").x - 0.01f, centre_of(words, "r01").y},
       Point{centre_of(words, "s04").x + 0.01f, centre_of(words, "s04").y},
       "r01 shown as an inline equation s01\nr02 as in the line above s02\n" + equation +
           "\nr03 notice how it is formatted s03\nr04 in the displaymath environment s04"},
      {"down the left column", Point{centre_of(words, "b01").x - 0.01f, centre_of(words, "b01").y},
       Point{centre_of(words, "c12").x + 0.01f, centre_of(words, "c12").y},
       column_text(short_line, 'b', 1, 12)},
  };
  for (const Case& c : cases) {
    const viewer::TextSelection s =
        viewer::select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), c.text) << c.name;
  }
}

// A page as a physics journal's class sets it, two columns 245 pt wide and 18 pt apart: the running
// title with the page number across its top; at the top of the left column a figure (its label
// the only text in it), then the figure's caption and a table's caption in 8 pt at 10.45 pt
// leading and the table's four rows, beside the right column's 10 pt lines at 11.45 pt leading,
// so that the two columns' baselines part by a few points and come together again now and then;
// the left column's body follows the table. The lines of the two columns still stand in rows with
// their gutter between them. Each line is named by its first and last words: "b03 ... c03" a
// caption's, "d03 ... e03" the left body's, "r03 ... s03" the right column's.
FixtureDocument journal_columns_page(std::string& left, std::string& right) {
  FixturePage page;
  const auto at = [&](float x, float from_top, float size, const std::string& text) {
    page.content += text_at(x, 792 - from_top, size, text);
  };
  const std::string fillers[] = {"of", "an", "harbour", "to", "water", "board", "it", "seasonal"};
  const auto filled = [&](char letter, int n, float size) {
    std::string line = tag(letter, n);
    for (int k = 0; helvetica_width(line + " " + fillers[(n + k) % 8] + " b00", size) < 240; ++k) {
      line += " " + fillers[(n + k) % 8];
    }
    return line + " " + tag(static_cast<char>(letter + 1), n);
  };
  at(54, 36, 9, "Sample title");
  at(557, 36, 9, "4");
  at(147, 102, 9, "Test Figure");
  left = "Test Figure";
  int n = 1;
  for (const float y : {172.0f, 183.0f, 218.0f, 229.0f, 239.0f, 250.0f, 260.0f}) {
    at(54, y, 8, filled('b', n, 8));
    left += "\n" + filled('b', n++, 8);
  }
  const char* rows[][5] = {{"One", "Two", "Three", "Four", "Five"},
                           {"one", "two", "three", "four", "five"},
                           {"He", "2", "2.77234", "45672.", "0.69"},
                           {"Ca", "Cb", "12537.64", "37.66345", "86.37"}};
  const float row_tops[] = {277, 288, 298, 309};
  for (int r = 0; r < 4; ++r) {
    left += "\n";
    for (int c = 0; c < 5; ++c) {
      at(56 + 50.0f * static_cast<float>(c), row_tops[r], 8, rows[r][c]);
      left += std::string(c > 0 ? " " : "") + rows[r][c];
    }
  }
  for (int k = 1; k <= 20; ++k) {
    at(54, 375 + 11.45f * static_cast<float>(k - 1), 10, filled('d', k, 10));
    left += "\n" + filled('d', k, 10);
  }
  right.clear();
  for (int k = 1; k <= 40; ++k) {
    at(317, 62 + 11.45f * static_cast<float>(k - 1), 10, filled('r', k, 10));
    right += (k > 1 ? "\n" : "") + filled('r', k, 10);
  }
  return one_page(page);
}

TEST(PageSelection, ColumnsWhoseBaselinesPartByAFewPointsReadColumnAfterColumn) {
  std::string left, right;
  const auto words = page_words(journal_columns_page(left, right), "journal.pdf");
  struct Case {
    const char* name;
    Point from, to;
    std::string text;
  };
  const Case cases[] = {
      {"down the right column", left_of(words, "r01"), right_of(words, "s40"), right},
      {"down the right column beside the table", left_of(words, "r19"), right_of(words, "s23"),
       lines_between(right, "r19", "s23")},
      {"from the left column's body into the right column", left_of(words, "d15"),
       right_of(words, "s03"),
       lines_between(left, "d15", "e20") + "\n" + lines_between(right, "r01", "s03")},
      {"from the title to the end of the right column", left_of(words, "Sample"),
       right_of(words, "s40"), "Sample title 4\n" + left + "\n" + right},
  };
  for (const Case& c : cases) {
    const viewer::TextSelection s =
        viewer::select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), c.text) << c.name;
  }
}

// A line of a journal's column, named by its first and last words as body_line's: its words
// differ from line to line, so that its spaces line up with no other line's.
std::string journal_line(char letter, int n) {
  const std::string words[] = {"the", "figure",  "environment", "should", "be",   "used",
                               "for", "figures", "one",         "or",     "more", "images"};
  std::string line = tag(letter, n);
  for (int k = 0; k < 6; ++k) line += " " + words[(n * 5 + k * 7) % 12];
  return line + " " + tag(static_cast<char>(letter + 1), n);
}

// A journal page as an ACM template sets it, in 9 pt Helvetica at 11 pt leading on a letter page:
// a running head, a table centred over the gutter under its caption (its heading row's middle
// cell across the gutter, its rows' cells on either side of it) and under it, 30 pt lower, two
// columns 245 pt wide and 19 pt apart. The left column's first lines are a paragraph's last and
// a short section heading with the right column's lines beside them. Without `heading_across`
// the table's heading row keeps clear of the gutter too and space parts it from the caption, as
// an OCR program's text layer places its words in tight boxes.
FixtureDocument table_over_columns_page(bool heading_across = true) {
  FixturePage page;
  page.content = text_at(54, 725, 7, "Conference acronym XX, June 2018, Woodstock") +
                 text_at(520, 725, 7, "Trovato et al.") +
                 text_at(238, heading_across ? 705 : 712, 9, "Table 2: Some Typical Commands");
  const char* rows[][3] = {
      {"Command", "A Number", "Comments"}, {"author", "100", "Author"}, {"table", "300", "Tables"}};
  for (int r = 0; r < 3; ++r) {
    const float y = 686 - 11.0f * static_cast<float>(r);
    const bool across = r == 0 && heading_across;
    page.content += text_at(230, y, 9, rows[r][0]) +
                    text_at(across ? 276 : 289, y, 9, r == 0 && !across ? "No." : rows[r][1]) +
                    text_at(325, y, 9, rows[r][2]);
  }
  for (int n = 1; n <= 30; ++n) {
    const float y = 634 - 11.0f * static_cast<float>(n - 1);
    page.content += n == 2 ? text_at(54, y, 9, "12 FIGURES")
                           : justified_at(54, y, 299, journal_line('b', n), 9);
    page.content += justified_at(318, y, 563, journal_line('r', n), 9);
  }
  return one_page(std::move(page));
}

// A two-column index as TeX sets one, in 10 pt Helvetica: entries with their page numbers set
// flush right, in columns only 7 pt apart, and the letter groups' headings of both columns
// standing at one height with space above them.
FixtureDocument index_page() {
  FixturePage page;
  // The numbers, three digits 16.7 pt wide, end 7 pt left of the right column.
  const float lefts[] = {72, 305.7f};
  const char letters[] = {'b', 'r'};
  for (int c = 0; c < 2; ++c) {
    float y = 720;
    for (int n = 1; n <= 36; ++n) {
      if (n == 13 || n == 25) {
        y -= 9;
        page.content += text_at(lefts[c] + 100, y, 10, n == 13 ? "M" : "S");
        y -= 14;
      }
      page.content += text_at(lefts[c], y, 10, tag(letters[c], n) + " entry");
      page.content += text_at(lefts[c] + 210, y, 10, std::to_string(100 + n));
      y -= 12;
    }
  }
  return one_page(std::move(page));
}

// A drag down the left column of a two-column page takes the left column alone, however the
// lines of the two columns line up: under a table across the gutter, and in an index whose narrow
// gutter parts entries of the same rows.
TEST(PageSelection, ADragDownOneColumnKeepsToItWhereTheOtherColumnsLinesLineUp) {
  for (const bool heading_across : {true, false}) {
    SCOPED_TRACE(heading_across ? "heading row across the gutter" : "heading row clear of it");
    const auto words =
        page_words(table_over_columns_page(heading_across), "table-over-columns.pdf");
    std::string left = journal_line('b', 1) + "\n12 FIGURES";
    for (int n = 3; n <= 30; ++n) left += "\n" + journal_line('b', n);
    const Point from = left_of(words, "b01");
    const Point to = right_of(words, "c30");
    viewer::TextSelection s = viewer::select_text_between(words, from.x, from.y, to.x, to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words), left);
    // From the running head: the head, the caption and the table row by row, then the left
    // column.
    const Point head = left_of(words, "Conference");
    s = viewer::select_text_between(words, head.x, head.y, to.x, to.y);
    EXPECT_EQ(viewer::selection_text(words, s.words),
              std::string("Conference acronym XX, June 2018, Woodstock Trovato et al.\nTable 2: "
                          "Some Typical Commands\nCommand ") +
                  (heading_across ? "A Number" : "No.") +
                  " Comments\nauthor 100 Author\ntable 300 Tables\n" + left);
  }
  {
    const auto words = page_words(index_page(), "index.pdf");
    std::string left;
    for (int n = 1; n <= 36; ++n) {
      if (n == 13 || n == 25) left += n == 13 ? "M\n" : "S\n";
      left += tag('b', n) + " entry " + std::to_string(100 + n) + (n < 36 ? "\n" : "");
    }
    const Point from = left_of(words, "b01");
    const Point to = right_of(words, "136");
    const viewer::TextSelection s =
        viewer::select_text_between(words, from.x, from.y, to.x, centre_of(words, "b36").y);
    EXPECT_EQ(viewer::selection_text(words, s.words), left);
  }
}

// An area drawn over a caption whose number is set in another font than its words, as a Korean
// guide sets "1.2:" in a Latin font among Hangul: the number's box stands higher than the words'.
// An area over the line's lower half holds the words' centres and not the number's, yet it takes
// the number with its line; a word of the line below that it only grazes stays out.
TEST(PageSelection, AnAreaOverALineTakesTheWordsOfTheLineItReaches) {
  std::string content =
      "BT /F3 12 Tf 72 700 Td (Figure) Tj ET\n"
      "BT /F1 12 Tf 124 700 Td (1.2:) Tj ET\n"
      "BT /F3 12 Tf 154 700 Td (A journal paper) Tj ET\n"
      "BT /F3 12 Tf 72 686 Td (Below) Tj ET\n";
  WorkerEngines engines;
  const auto path = write_temp_file("caption.pdf", standard_fonts_pdf(content));
  protocol::WorkerResponse reply =
      handle_read_words(engines, protocol::request::ReadWords{path, 1});
  auto* read = std::get_if<protocol::response::Words>(&reply);
  ASSERT_TRUE(read);
  const std::vector<protocol::OcrWordBox>& words = read->words;
  const Point number = centre_of(words, "1.2:");
  const Point word = centre_of(words, "Figure");
  ASSERT_LT(number.y, word.y);
  const auto below = std::ranges::find(words, std::string("Below"), &protocol::OcrWordBox::text);
  ASSERT_NE(below, words.end());
  const float below_top = below->rect.y0;
  // From a little left of the first word, between the two centres down to just into the line
  // below.
  const protocol::NormRect area{left_of(words, "Figure", 0.05f).x, (number.y + word.y) / 2,
                                right_of(words, "paper").x, below_top + 0.002f};
  EXPECT_EQ(page_layout::words_to_text(words, page_layout::find_words_in_area(words, area)),
            "Figure 1.2: A journal paper");
}

}  // namespace
}  // namespace vorn::worker
