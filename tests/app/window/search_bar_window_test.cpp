// The search bar and the refine panel in the real program over a real index: typing shows the
// query's chips and the results, a chip's cross removes exactly its part of a non-ASCII query,
// half-composed input-method text searches nothing, and the refine panel narrows the results by
// page count and modification date. Screenshots of both themes land under <build>/tests/screens/.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "app/controller/pickers.h"
#include "app/controller/qt/list_models.h"
#include "tests/support/scripted_pickers.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class SearchBarWindow : public testing::WindowHarness {
 protected:
  // By object name through the visual tree: items made by a Repeater have no QObject parent.
  QQuickItem* item(const QString& name) { return find_in(window().contentItem(), name); }
  static QQuickItem* find_in(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
      if (QQuickItem* found = find_in(child, name)) return found;
    }
    return nullptr;
  }

  QQuickItem* input() { return item(QStringLiteral("search_input")); }

  // Segment `index` of a framed choice selector.
  void choose(const QString& selector, int index) {
    QQuickItem* chip = item(selector);
    ASSERT_NE(chip, nullptr) << selector.toStdString();
    const qreal segment = chip->property("segmentWidth").toReal();
    click_at(chip, {3 + index * (segment + 2) + segment / 2, 18});
  }

  // Key presses with the typed text, one per character, to the window's focus item.
  void type(const QString& text) {
    for (const QChar ch : text) {
      const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : 0;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(&window(), &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(&window(), &release);
    }
  }

  void type_query(const QString& text) {
    click(input());
    type(text);
  }

  QStringList chip_texts() {
    QStringList out;
    QueryChipModel* chips = state().query_chips();
    for (int i = 0; i < chips->count(); ++i) out << chips->get(i).value("text").toString();
    return out;
  }

  QStringList result_names() {
    QStringList out;
    ResultRowModel* rows = state().result_rows();
    for (int i = 0; i < rows->count(); ++i) out << rows->get(i).value("name").toString();
    out.sort();
    return out;
  }

  // Lets the colour fades and sliding highlights finish before the picture is taken.
  void shoot(const std::string& name) {
    QTest::qWait(600);
    save_screenshot(name);
  }

  // The results of the newest search have been applied.
  bool settled() { return !state().search_running(); }
};

TEST_F(SearchBarWindow, TypingShowsChipsAndResultsAndChipsRemoveTheirSpan) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("cap.pdf", {"Capacitor voltage curve"});
  start();
  ASSERT_TRUE(wait_until_idle(2));

  type_query(QStringLiteral("voltage -capacitor"));
  WAIT_EQ(chip_texts(), QStringList{QStringLiteral("capacitor")});
  // The delayed search ran by itself: only the PDF without "capacitor" is listed.
  WAIT_TRUE(state().has_results() && settled());
  WAIT_EQ(result_names(), QStringList{QStringLiteral("ohm.pdf")});
  QQuickItem* row = item(QStringLiteral("query_chip_row"));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->isVisible());
  shoot("chips");

  // Parts after characters of two and three UTF-8 bytes: each cross removes exactly its part.
  QTest::keySequence(&window(), QKeySequence::SelectAll);
  type(QString::fromUtf8("café \"größe welt\" -über voltage"));
  WAIT_EQ(chip_texts(),
          (QStringList{QString::fromUtf8("“größe welt”"), QString::fromUtf8("über")}));
  QQuickItem* chip = item(QStringLiteral("query_chip_0"));
  ASSERT_NE(chip, nullptr);
  WAIT_TRUE(chip->isVisible() && chip->width() > 0);
  click(find_in(chip, QStringLiteral("chip_remove")));
  WAIT_EQ(state().query_text(), QString::fromUtf8("café -über voltage"));
  WAIT_EQ(chip_texts(), QStringList{QString::fromUtf8("über")});
  EXPECT_EQ(input()->property("text").toString(), QString::fromUtf8("café -über voltage"));
  EXPECT_TRUE(input()->hasActiveFocus());
  click(find_in(item(QStringLiteral("query_chip_0")), QStringLiteral("chip_remove")));
  WAIT_EQ(state().query_text(), QString::fromUtf8("café voltage"));
  WAIT_EQ(state().query_chips()->count(), 0);
  // Without chips the row is gone.
  WAIT_TRUE(item(QStringLiteral("query_chip_row")) == nullptr);
}

TEST_F(SearchBarWindow, HalfComposedInputSearchesNothing) {
  write_text_pdf("ohm.pdf", {"Ohm law"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  click(input());
  ASSERT_TRUE(input()->hasActiveFocus());

  QQuickItem* placeholder = item(QStringLiteral("placeholder_slot"));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->property("active").toBool());
  QInputMethodEvent compose(QStringLiteral("oh"), {});
  QCoreApplication::sendEvent(input(), &compose);
  EXPECT_FALSE(placeholder->property("active").toBool()) << "the composed text stands there";
  QTest::qWait(300);
  EXPECT_EQ(state().query_text(), QString());
  EXPECT_EQ(state().query_chips()->count(), 0);
  EXPECT_FALSE(state().has_results());

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("ohm"));
  QCoreApplication::sendEvent(input(), &commit);
  WAIT_EQ(state().query_text(), QStringLiteral("ohm"));
  WAIT_TRUE(state().has_results() && settled());
}

TEST_F(SearchBarWindow, CompletesFromTheIndexAndScopesToTheOpenPdf) {
  write_text_pdf("ldo.pdf", {"Voltage regulator dropout"});
  write_text_pdf("notes.pdf", {"Voltage divider notes"});
  start();
  ASSERT_TRUE(wait_until_idle(2));
  state().set_dark_theme_active(true);

  // The controller offers the rest of the word; Tab takes it.
  type_query(QStringLiteral("regul"));
  WAIT_EQ(state().completion_suffix(), QStringLiteral("ator"));
  QQuickItem* grey = item(QStringLiteral("completion_text"));
  ASSERT_NE(grey, nullptr);
  WAIT_TRUE(grey->isVisible());
  EXPECT_EQ(grey->property("text").toString(), QStringLiteral("regulator"));
  shoot("completion-dark");
  QTest::keyClick(&window(), Qt::Key_Tab);
  EXPECT_EQ(state().query_text(), QStringLiteral("regulator"));
  EXPECT_EQ(input()->property("cursorPosition").toInt(), 9);
  EXPECT_TRUE(input()->hasActiveFocus());
  WAIT_EQ(result_names(), QStringList{QStringLiteral("ldo.pdf")});

  // "This PDF" in the refine panel scopes the search to the PDF open in the viewer; the chip
  // names it.
  controller().bridge().open_page_hit(state().result_rows()->get(0).value("file_id").toLongLong(),
                                      1);
  QTest::keySequence(&window(), QKeySequence::SelectAll);
  type(QStringLiteral("voltage"));
  WAIT_EQ(result_names().size(), 2);
  click(item(QStringLiteral("refine_button")));
  WAIT_TRUE(item(QStringLiteral("refine_look_in")) != nullptr);
  WAIT_TRUE(state().pane_view_main()->property("has_image").toBool());
  choose(QStringLiteral("refine_look_in"), 1);
  WAIT_EQ(state().scope_kind(), 1);
  WAIT_EQ(result_names(), QStringList{QStringLiteral("ldo.pdf")});
  QQuickItem* chip = item(QStringLiteral("scope_indicator"));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(find_in(chip, QStringLiteral("scope_name"))->property("text").toString(),
            QStringLiteral("ldo.pdf"));
  EXPECT_EQ(item(QStringLiteral("refine_look_in"))->property("selectedIndex").toInt(), 1);
  shoot("scope-dark");
  state().set_dark_theme_active(false);
  shoot("scope-light");

  // The chip's cross searches everywhere again and leaves the focus in the field.
  click(find_in(chip, QStringLiteral("search_everywhere_button")));
  WAIT_EQ(state().scope_kind(), 0);
  WAIT_TRUE(item(QStringLiteral("scope_indicator")) == nullptr);
  WAIT_EQ(result_names().size(), 2);
  EXPECT_TRUE(input()->hasActiveFocus());
  EXPECT_EQ(item(QStringLiteral("refine_look_in"))->property("selectedIndex").toInt(), 0);
}

TEST_F(SearchBarWindow, RefinePanelNarrowsByPagesAndDate) {
  std::vector<std::string> twelve(12, "Voltage regulator dropout");
  write_text_pdf("long.pdf", twelve);
  write_text_pdf("short.pdf", {"Voltage regulator", "Dropout"});
  write_text_pdf("old.pdf", {"Voltage regulator of old"});
  // Modified long before the first day of this year.
  std::filesystem::last_write_time(
      pdfs() / "old.pdf",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 800));
  start();
  ASSERT_TRUE(wait_until_idle(3));

  type_query(QStringLiteral("regulator"));
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(result_names(), (QStringList{QStringLiteral("long.pdf"), QStringLiteral("old.pdf"),
                                       QStringLiteral("short.pdf")}));

  state().set_dark_theme_active(true);
  WAIT_EQ(window().grabWindow().pixelColor(300, 20).name(), QStringLiteral("#121c1f"));
  click(item(QStringLiteral("refine_button")));
  WAIT_TRUE(item(QStringLiteral("refine_panel")) != nullptr);

  choose(QStringLiteral("refine_refine_pages_choice"), 2);  // 11–100 pages
  EXPECT_EQ(state().refine_pages_choice(), 2);
  WAIT_EQ(result_names(), QStringList{QStringLiteral("long.pdf")});
  shoot("pages-dark");

  choose(QStringLiteral("refine_refine_pages_choice"), 1);     // 1–10 pages
  choose(QStringLiteral("refine_refine_modified_choice"), 4);  // since 1 January
  EXPECT_EQ(state().refine_modified_choice(), 4);
  WAIT_EQ(result_names(), QStringList{QStringLiteral("short.pdf")});
  WAIT_TRUE(item(QStringLiteral("clear_filters_button")) != nullptr);
  shoot("date-dark");
  state().set_dark_theme_active(false);
  WAIT_EQ(window().grabWindow().pixelColor(300, 20).name(), QStringLiteral("#f4f7f6"));
  shoot("date-light");

  // The panel shares the column with the results: its last row may need scrolling to.
  QQuickItem* scroll = item(QStringLiteral("refine_scroll"));
  ASSERT_NE(scroll, nullptr);
  auto* flick = scroll->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(flick, nullptr);
  flick->setProperty("contentY",
                     std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
  click(item(QStringLiteral("clear_filters_button")));
  EXPECT_EQ(state().refine_pages_choice(), 0);
  EXPECT_EQ(state().refine_modified_choice(), 0);
  WAIT_EQ(result_names().size(), 3);
  WAIT_TRUE(item(QStringLiteral("clear_filters_button")) == nullptr);
  flick->setProperty("contentY", 0.0);

  // The value filter's refusal reaches the hint line; a good range goes into the query.
  click(item(QStringLiteral("refine_add_value")));
  WAIT_EQ(state().value_filter_message(),
          QString::fromUtf8("Add a unit, like V, mA, kΩ, MHz, µF or °C"));
  QQuickItem* hint = item(QStringLiteral("refine_value_hint"));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->property("text").toString(), state().value_filter_message());
  click(item(QStringLiteral("refine_value_max")));
  type(QStringLiteral("5"));
  click(item(QStringLiteral("refine_value_unit")));
  type(QStringLiteral("V"));
  EXPECT_EQ(state().value_filter_message(), QString());
  click(item(QStringLiteral("refine_add_value")));
  WAIT_EQ(state().query_text(), QStringLiteral("regulator <=5V"));
  EXPECT_EQ(state().value_filter_max_text(), QString());
  EXPECT_EQ(state().value_filter_unit_text(), QString());
  shoot("value-light");

  // Escape in the field closes the panel and keeps the query.
  click(input());
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(item(QStringLiteral("refine_panel")) == nullptr);
  EXPECT_EQ(state().query_text(), QStringLiteral("regulator <=5V"));
}

}  // namespace
}  // namespace vorn::app
