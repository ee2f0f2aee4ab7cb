// The viewer's marks on pages of unusual shapes, with real workers: a page the size of a
// visiting card.
#include <gtest/gtest.h>

#include "tests/app/controller/viewer_fixture.h"

namespace vorn::app {
namespace {

using testing::TestPage;
using testing::text_at;

class ViewerPageText : public testing::ViewerTest {
 protected:
  // The marks of `terms` on page 1 of `path`.
  QList<QRectF> marks_of(const std::filesystem::path& path, std::vector<std::string> terms) {
    terms_.terms = std::move(terms);
    open_and_wait(0, request_for(path, 1, 11));
    loop_.settle();
    return window_.pane(0).highlight_boxes;
  }
};

// Two lines on a card of 90 x 36 pt, and the same two lines on a letter page: each word a query
// names is marked on its own, on both pages alike.
TEST_F(ViewerPageText, ATinyPageIsMarkedAsALetterPage) {
  const std::string card =
      text_at(4, 21, 10, "vorntiny word") + text_at(4, 7, 10, "small card text");
  const auto tiny = write_pdf("card.pdf", {{card, 90, 36}});
  const std::string letter_text =
      text_at(72, 700, 10, "vorntiny word") + text_at(72, 686, 10, "small card text");
  const auto letter = write_pdf("letter.pdf", {{letter_text}});
  struct Case {
    std::vector<std::string> terms;
    std::size_t marks;
  };
  const Case cases[] = {{{"vorntiny"}, 1}, {{"vorntiny", "card"}, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(marks_of(letter, c.terms).size(), c.marks) << c.terms.back();
    const QList<QRectF> marks = marks_of(tiny, c.terms);
    ASSERT_EQ(marks.size(), c.marks) << c.terms.back();
    // "vorntiny" on the first line (baseline 21 pt of 36 from the bottom), from 4 pt to about
    // 42 pt; "card" on the second.
    EXPECT_NEAR(marks[0].x(), 4.0 / 90, 0.02);
    EXPECT_LT(marks[0].right(), 50.0 / 90);
    EXPECT_LT(marks[0].bottom(), (36.0 - 21 + 3) / 36);
    EXPECT_GT(marks[0].top(), (36.0 - 21 - 12) / 36);
    if (c.marks == 2) EXPECT_GT(marks[1].top(), (36.0 - 21) / 36);
  }
}

}  // namespace
}  // namespace vorn::app
