// The viewer pane in the real program: a hit page opens with the rendered page on its sheet and
// amber marks on the matched words; Control+wheel zooms about the pointer and keeps the page
// point under it; a text drag selects words and Control+C puts them on the clipboard. Both
// themes leave a screenshot under <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class ViewerWindow : public testing::WindowHarness {
 protected:
  QQuickItem* main_pane() { return window().findChild<QQuickItem*>(QStringLiteral("main_pane")); }
  // Rests the pointer at `at` until the page shows the text cursor there. The pointer moves by a
  // pixel meanwhile, as a hand's does: an area that comes under a pointer at rest (the page
  // still being laid out) learns of it only from the next move.
  bool hover_until_text_cursor(QPoint at) {
    int nudge = 0;
    return QTest::qWaitFor(
        [&] {
          QTest::mouseMove(&window(), at + QPoint(nudge++ % 2, 0));
          return in_pane("page_touch")->property("cursorShape").toInt() == Qt::IBeamCursor;
        },
        10000);
  }
  QQuickItem* in_pane(const char* name) {
    QQuickItem* pane = main_pane();
    return pane ? pane->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
  }
  // The page point (fractions of the page) under a window point.
  QPointF page_point_at(QPointF window_point) {
    QQuickItem* sheet = in_pane("page_sheet");
    const QPointF local = sheet->mapFromScene(window_point);
    return {local.x() / sheet->width(), local.y() / sheet->height()};
  }
  // A window point over a page point.
  QPoint window_point_of(QPointF page_point) {
    QQuickItem* sheet = in_pane("page_sheet");
    return sheet
        ->mapToScene(QPointF(page_point.x() * sheet->width(), page_point.y() * sheet->height()))
        .toPoint();
  }
  void control_wheel(QPoint at, int notches) {
    for (int i = 0; i < notches; ++i) {
      QWheelEvent event(at, window().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(&window(), &event);
    }
  }
  // A PDF of one letter page drawing `ops` in font /F1 (`font`, in WinAnsi), turned by `rotate`.
  void write_page_pdf(const std::string& name, const std::string& font,
                      const std::vector<cli::pdf::Operation>& ops, int rotate = 0) {
    namespace pdf = cli::pdf;
    pdf::Document doc;
    doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
    doc.add(pdf::dict({{"Type", "/Pages"}, {"Kids", pdf::array({pdf::ref(5)})}, {"Count", "1"}}));
    doc.add(pdf::dict({{"Type", "/Font"},
                       {"Subtype", "/Type1"},
                       {"BaseFont", "/" + font},
                       {"Encoding", "/WinAnsiEncoding"}}));
    doc.add_stream({}, pdf::encode_content(ops));
    doc.add(pdf::dict({{"Type", "/Page"},
                       {"Parent", pdf::ref(2)},
                       {"MediaBox", "[0 0 612 792]"},
                       {"Rotate", std::to_string(rotate)},
                       {"Resources", pdf::dict({{"Font", pdf::dict({{"F1", pdf::ref(3)}})}})},
                       {"Contents", pdf::ref(4)}}));
    doc.set_root(1);
    vorn::testing::write_file(pdfs() / name, doc.save());
  }
  // One page set as TeX sets it: no space characters, every line a single run whose words stand
  // apart by positioning alone (`runs` are TJ arrays, in WinAnsi). The lines repeat down the
  // page, so the page reads as text.
  void write_tex_pdf(const std::string& name, const std::vector<std::string>& runs) {
    std::vector<cli::pdf::Operation> ops{{{}, "BT"}, {{"/F1", "11"}, "Tf"}, {{"72", "734"}, "Td"}};
    for (int repeat = 0; repeat < 6; ++repeat) {
      for (const std::string& run : runs) {
        ops.push_back({{"0", "-14"}, "Td"});
        ops.push_back({{run}, "TJ"});
      }
    }
    ops.push_back({{}, "ET"});
    write_page_pdf(name, "Helvetica", ops);
  }
  // A drag of the left button from `from` to `to` in eight moves.
  void drag(QPoint from, QPoint to) {
    ASSERT_TRUE(hover_until_text_cursor(from));
    QTest::mousePress(&window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step)
      QTest::mouseMove(&window(), from + (to - from) * step / 8);
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, to);
  }
  // Control+C, and what it put on the clipboard.
  std::string copy_selection() {
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&window(), Qt::Key_C, Qt::ControlModifier);
    if (!QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 5000)) {
      ADD_FAILURE() << "nothing came to the clipboard";
    }
    return QGuiApplication::clipboard()->text().toStdString();
  }
  // Opens page 1 of the first hit of `query` in the main pane and waits for its rendered frame.
  void open_first_hit(const QString& query) {
    ASSERT_NO_FATAL_FAILURE(open_first_hit_page(query));
    PaneView* view = state().pane_view_main();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->has_image() && !view->highlight_boxes().isEmpty(); }, 30000));
    // The marks follow the state once the frame is applied.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QQuickItem* marks = in_pane("match_marks");
          return marks && marks->property("count").toInt() > 0;
        },
        5000));
  }
};

TEST_F(ViewerWindow, HitPageShowsAmberMarksZoomsAboutThePointerAndCopiesASelection) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page"});
  start();
  state().set_dark_theme_active(true);
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("voltage"));
  PaneView* view = state().pane_view_main();
  ASSERT_NE(main_pane(), nullptr);

  // The sheet is white with the rendered page on it and an amber mark over the first match.
  const QRectF match = view->highlight_boxes().front();
  // The new matches started the sparkle; the colours are read once it has run and is clear.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !main_pane()->property("sparkle_running").toBool(); }, 10000));
  save_screenshot("hit-dark");
  const QImage shot = window().grabWindow();
  const QPoint mark_inside =
      window_point_of({match.x() + match.width() * 0.5, match.y() + match.height() * 0.08});
  const QColor amber = shot.pixelColor(mark_inside);
  EXPECT_GT(amber.red(), 200) << amber.name().toStdString();
  EXPECT_GT(amber.green(), 150) << amber.name().toStdString();
  EXPECT_LT(amber.blue(), 200) << amber.name().toStdString();
  const QPoint blank = window_point_of({0.9, 0.97});
  EXPECT_EQ(shot.pixelColor(blank).name(), QStringLiteral("#ffffff"));
  // The shadow darkens the stage just below the sheet's bottom edge, beside a far point.
  QQuickItem* sheet = in_pane("page_sheet");
  const QPointF sheet_bottom = sheet->mapToScene(QPointF(sheet->width() / 2, sheet->height()));
  const QColor under = shot.pixelColor(sheet_bottom.toPoint() + QPoint(0, 3));
  EXPECT_LT(under.lightness(), 60) << under.name().toStdString();

  // Control+wheel about a point keeps that page point under the pointer, once the page is
  // larger than the area (before that the centred page cannot move under it).
  const QPoint anchor = window_point_of({0.3, 0.25});
  const double fitted = main_pane()->property("effective_scale").toDouble();
  control_wheel(anchor, 8);
  EXPECT_FALSE(view->fit());
  EXPECT_NEAR(view->scale(), fitted * std::pow(1.075, 8), 1e-3);
  ASSERT_TRUE(main_pane()->property("can_pan").toBool());
  const QPointF before = page_point_at(anchor);
  control_wheel(anchor, 4);
  const QPointF after = page_point_at(anchor);
  EXPECT_NEAR(after.x(), before.x(), 0.004);
  EXPECT_NEAR(after.y(), before.y(), 0.004);
  // The controller renders the page again for the new scale; the marks stay on the words.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->has_image(); }, 10000));
  QTest::qWait(300);
  save_screenshot("zoomed");

  // Back to fit from the keyboard (the window's shortcut reaches the pane's request counter).
  QTest::keyClick(&window(), Qt::Key_0, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->fit(); }, 5000));

  // A text drag from the start of the first line (72 pt from the page's left edge) to the end
  // of the match selects its words.
  const QRectF first = view->highlight_boxes().front();
  const QPoint from = window_point_of({0.125, first.y() + first.height() / 2});
  const QPoint to =
      window_point_of({first.x() + first.width() - 0.002, first.y() + first.height() / 2});
  drag(from, to);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->selected_words() > 0; }, 10000));
  EXPECT_TRUE(view->has_selection());
  EXPECT_FALSE(view->is_area_selection());
  save_screenshot("selected");

  const std::string copied = copy_selection();
  EXPECT_NE(copied.find("relates voltage"), std::string::npos) << copied;

  // The context menu over the selection: the entries of a text selection are on, those of an
  // area selection off.
  QTest::mouseClick(&window(), Qt::RightButton, {}, window_point_of({0.5, 0.6}));
  auto entry = [&](const char* name) { return window().findChild<QQuickItem*>(name); };
  ASSERT_NE(entry("menu_copy"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return entry("menu_copy")->isVisible(); }, 5000));
  for (const char* on : {"menu_copy", "menu_copy_quote", "menu_search_selection"}) {
    EXPECT_TRUE(entry(on)->isEnabled()) << on;
  }
  for (const char* off : {"menu_copy_image", "menu_float"}) {
    EXPECT_FALSE(entry(off)->isEnabled()) << off;
  }
  save_screenshot("menu-dark");
  QTest::keyClick(&window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry("menu_copy")->isVisible(); }, 5000));

  state().set_dark_theme_active(false);
  QTest::qWait(300);
  save_screenshot("selected-light");

  // The maximize button: the viewer takes the window, the bar has room for the page label.
  QQuickItem* maximize = in_pane("maximize_button");
  ASSERT_NE(maximize, nullptr);
  click_at(maximize, QPointF(17, 17));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().results_collapsed(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return in_pane("page_label")->isVisible(); }, 5000));
  EXPECT_EQ(in_pane("page_label")->property("text").toString(), QStringLiteral("Page 1 of 2"));
  QTest::qWait(1500);
  save_screenshot("maximized-light");
}

// A page whose text layer draws no space characters (as TeX writes it): a drag along a line
// selects its words one by one and Control+C copies them with their spaces.
TEST_F(ViewerWindow, SelectionOnATexPageCopiesItsWordsWithSpaces) {
  write_tex_pdf("bst.pdf",
                {"[(The)-333(data)-250(mo)-20(del)-333(of)15(fered)-450(by)-333(the)-333(standard)"
                 "-280(BibTeX)-333(styles.)]",
                 "[(Entries)-333(are)-333(read)-333(from)-333(the)-333(database.)]"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("offered"));
  PaneView* view = state().pane_view_main();
  // "offered" is marked as a word of its own.
  const QRectF match = view->highlight_boxes().front();
  EXPECT_LT(match.width(), 0.12);

  // From the line's first word (72 pt from the left edge) to past its end.
  const QPoint from = window_point_of({0.125, match.y() + match.height() / 2});
  const QPoint to = window_point_of({0.95, match.y() + match.height() / 2});
  drag(from, to);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->selected_words() > 0; }, 10000));
  EXPECT_EQ(view->selected_words(), 9);
  save_screenshot("tex-selected");

  EXPECT_EQ(copy_selection(), "The data model offered by the standard BibTeX styles.");
}

// A query written without its accents marks the page as the same query with them does: every
// "überschriften", also inside longer words, each box on its word.
TEST_F(ViewerWindow, AQueryWithoutAccentsMarksTheAccentedWords) {
  write_tex_pdf("kapitel.pdf",
                {"[(Die)-333(\334berschriften)-333(der)-333(Kapitel)-333(stehen)-333(oben.)]",
                 "[(Tabellen\374berschriften)-333(und)-333(Bild\374berschriften)]"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("Uberschriften"));
  PaneView* view = state().pane_view_main();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->highlight_boxes().size() >= 18; }, 10000));
  EXPECT_EQ(view->highlight_boxes().size(), 18);  // three in each pair of lines, six pairs
  for (const QRectF& box : view->highlight_boxes()) {
    EXPECT_LT(box.height(), 0.03);
    EXPECT_LT(box.width(), 0.15);
  }
  QTest::qWait(1000);
  save_screenshot("umlaut-marks");
}

TEST_F(ViewerWindow, EmptyStageAndCompareSidesInBothThemes) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  state().set_dark_theme_active(true);
  ASSERT_TRUE(wait_until_idle(1, 60000));
  QQuickItem* hint = in_pane("empty_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->property("text").toString(),
            QStringLiteral("Pick a match to see its page, with every hit highlighted."));
  save_screenshot("empty-dark");

  open_first_hit(QStringLiteral("current"));
  controller().bridge().show_compare_pane(true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window().findChild<QQuickItem*>(QStringLiteral("compare_pane")) != nullptr; },
      5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().pane_view_compare()->has_image(); }, 10000));
  QTest::qWait(1000);
  save_screenshot("compare-dark");
  state().set_dark_theme_active(false);
  QTest::qWait(300);
  save_screenshot("compare-light");
}

// A journal page in Courier 10 pt (every letter 6 pt wide): a title across the page, then two
// columns of twelve lines, 240 pt wide with a 15 pt gutter, each line seven words of five letters
// set 5 pt apart. Word w of line n of the left column reads "L" n w w ("L03bb"), of the right one
// "R03bb"; the text layer gives the left column first.
std::vector<cli::pdf::Operation> journal_page_ops() {
  std::vector<cli::pdf::Operation> ops{{{}, "BT"}, {{"/F1", "10"}, "Tf"}};
  auto word_at = [&](float x, float baseline, const std::string& text) {
    ops.push_back({{"1", "0", "0", "1", std::to_string(x), std::to_string(baseline)}, "Tm"});
    ops.push_back({{cli::pdf::literal(text)}, "Tj"});
  };
  const std::string title[] = {"Vorncolumns", "journal", "sample", "for", "column", "drags"};
  float x = 150;
  for (const std::string& w : title) {
    word_at(x, 740, w);
    x += 6.0f * static_cast<float>(w.size()) + 6;
  }
  for (const char side : {'L', 'R'}) {
    const float left = side == 'L' ? 54 : 309;
    for (int line = 1; line <= 12; ++line) {
      for (int w = 0; w < 7; ++w) {
        char text[8];
        std::snprintf(text, sizeof text, "%c%02d%c%c", side, line, 'a' + w, 'a' + w);
        word_at(left + 35.0f * w, 710 - 12.0f * line, text);
      }
    }
  }
  ops.push_back({{}, "ET"});
  return ops;
}

// The words of line `line` of column `side`, from word `from` to word `to` (0 to 6).
std::string journal_words(char side, int line, int from = 0, int to = 6) {
  std::string words;
  for (int w = from; w <= to; ++w) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%02d%c%c", side, line, 'a' + w, 'a' + w);
    words += (words.empty() ? "" : " ") + std::string(text);
  }
  return words;
}

// A drag down one column stays in it; a drag from the left column's last lines up into the
// right column reads the left column to its end, then the right one from its top.
TEST_F(ViewerWindow, DragsOnATwoColumnPageFollowItsColumns) {
  write_page_pdf("journal.pdf", "Courier", journal_page_ops());
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("vorncolumns"));
  PaneView* view = state().pane_view_main();
  // Page points (x across, baseline from the bottom) to window points, in the middle of a line.
  auto at = [&](float x, int line) {
    const float baseline = 710 - 12.0f * line;
    return window_point_of({x / 612.0, (792.0 - baseline - 3.0) / 792.0});
  };

  // Four lines down the left column, from its first word to its last.
  drag(at(55, 3), at(292, 6));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->selected_words() > 0; }, 10000));
  EXPECT_EQ(view->selected_words(), 28);
  save_screenshot("left-column");
  EXPECT_EQ(copy_selection(), journal_words('L', 3) + "\n" + journal_words('L', 4) + "\n" +
                                  journal_words('L', 5) + "\n" + journal_words('L', 6));
  for (const QRectF& box : view->selection_boxes()) EXPECT_LT(box.right(), 300.0 / 612);

  // From the fifth word of left line 11 up to the second word of right line 2.
  drag(at(200, 11), at(350, 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->selected_words() == 3 + 7 + 7 + 2; }, 10000));
  save_screenshot("across-columns");
  EXPECT_EQ(copy_selection(), journal_words('L', 11, 4) + "\n" + journal_words('L', 12) + "\n" +
                                  journal_words('R', 1) + "\n" + journal_words('R', 2, 0, 1));
}

// A page turned a quarter by its rotation shows its lines running down the screen: a drag along
// one of them selects that line, and the selection box lies on its turned words.
TEST_F(ViewerWindow, ADragAlongALineOfARotatedPageSelectsThatLine) {
  const std::string lines[] = {
      "The first line of the turned page",   "Vornturned words stand on the second line",
      "A third line follows the second one", "The fourth line carries on below",
      "Then comes the fifth line of text",   "And the sixth line ends the page"};
  std::vector<cli::pdf::Operation> ops{
      {{}, "BT"}, {{"/F1", "11"}, "Tf"}, {{"14"}, "TL"}, {{"72", "720"}, "Td"}};
  for (const std::string& line : lines) ops.push_back({{cli::pdf::literal(line)}, "'"});
  ops.push_back({{}, "ET"});
  write_page_pdf("turned.pdf", "Helvetica", ops, 90);
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("vornturned"));
  PaneView* view = state().pane_view_main();
  // The page is shown turned: wider than high, and the mark on "Vornturned" stands upright.
  EXPECT_GT(view->page_width(), view->page_height());
  const QRectF mark = view->highlight_boxes().front();
  EXPECT_GT(mark.height() * view->page_height(), mark.width() * view->page_width());

  // Down the line, from the top of its first word to below its end.
  const double x = mark.center().x();
  drag(window_point_of({x, mark.top() + 0.003}), window_point_of({x, 0.97}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->selected_words() > 0; }, 10000));
  save_screenshot("turned-selected");
  EXPECT_EQ(view->selected_words(), 7);
  EXPECT_EQ(copy_selection(), lines[1]);
  ASSERT_EQ(view->selection_boxes().size(), 1);
  const QRectF box = view->selection_boxes().front();
  EXPECT_TRUE(box.contains(mark.center()));
  EXPECT_GT(box.height() * view->page_height(), 5 * box.width() * view->page_width());
}

}  // namespace
}  // namespace vorn::app
