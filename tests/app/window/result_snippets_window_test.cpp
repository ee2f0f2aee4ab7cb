// The snippets of result rows in the real program over a real index: at the window sizes users
// keep, every row's snippet shows its hit whole in the lines the card gives it, also where a
// Chinese word follows a long LaTeX command. Screenshots in both themes under
// <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <memory>
#include <string>

#include "tests/support/unicode_pdf.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

using vorn::testing::TextLine;

class ResultSnippetsWindow : public testing::WindowHarness {
 protected:
  void search(const QString& text) {
    state().set_query_text(text);
    controller().bridge().edit_query(text);
    controller().bridge().trigger_search();
  }

  // Whether the card's snippet shows its first hit whole: the snippet laid out up to the end of
  // its first run of marked stretches (a CJK word is marked letter by letter), in the same font
  // and width, takes no more lines than the card shows.
  static bool shows_first_hit_whole(QQuickItem* snippet, QString* why) {
    const QString text = snippet->property("text").toString();
    const QString open = QStringLiteral("<b><font");
    const QString close = QStringLiteral("</font></b>");
    qsizetype end = text.indexOf(close);
    if (end < 0) {
      *why = QStringLiteral("nothing marked: ") + text;
      return false;
    }
    end += close.size();
    while (text.mid(end).startsWith(open) && text.indexOf(close, end) >= 0) {
      end = text.indexOf(close, end) + close.size();
    }
    QQmlComponent component(qmlEngine(snippet));
    component.setData(
        "import QtQuick\nText { textFormat: Text.StyledText; wrapMode: Text.WordWrap }", QUrl());
    std::unique_ptr<QObject> made(component.create(qmlContext(snippet)));
    auto* probe = qobject_cast<QQuickItem*>(made.get());
    if (!probe) {
      *why = component.errorString();
      return false;
    }
    probe->setProperty("font", snippet->property("font"));
    probe->setWidth(snippet->width());
    probe->setProperty("text", text.left(end));
    const int lines = probe->property("lineCount").toInt();
    const int shown = snippet->property("maximumLineCount").toInt();
    *why = QString::number(lines) + " lines for " + QString::number(shown) + " at width " +
           QString::number(snippet->width()) + ": " + snippet->property("text").toString();
    return lines <= shown;
  }

  // The snippet items of every card of every row the list has built.
  QList<QQuickItem*> shown_snippets() {
    QList<QQuickItem*> snippets;
    QQuickItem* list = item("results_list_view");
    if (!list) return snippets;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* row : content->childItems()) {
      if (!row->property("page_hit_count").isValid()) continue;
      auto* block = row->property("hits_block").value<QQuickItem*>();
      if (!block) continue;
      for (int k = 0; k < row->property("page_hit_count").toInt(); ++k) {
        QVariant found;
        QMetaObject::invokeMethod(block, "card_at", Q_RETURN_ARG(QVariant, found),
                                  Q_ARG(QVariant, k));
        auto* card = found.value<QQuickItem*>();
        if (!card) continue;
        if (auto* s = card->findChild<QQuickItem*>(QStringLiteral("snippet"))) snippets << s;
      }
    }
    return snippets;
  }
};

TEST_F(ResultSnippetsWindow, EveryRowShowsItsHitWholeAtBothWindowSizes) {
  // 这是中文的例子 ("this is an example in Chinese") after a long command, as zhs-man sets its
  // examples; a second page writes the word early; a Japanese page for comparison.
  const std::string example = "\u8FD9\u662F\u4E2D\u6587\u7684\u4F8B\u5B50";
  vorn::testing::write_file(
      pdfs() / "zhs-man.pdf",
      vorn::testing::unicode_pages_pdf(
          {{{"The following example is generated with zhfont loaded with option fakebold."},
            {"\\setCJKmainfont[BoldFont=FandolHeiRegular,ItalicFont=FandolKaiRegular]", 8},
            {"{FandolSongRegular} \\renewcommand{\\CJKfamilydefault}{\\CJKsfdefault}", 8},
            {example + "\u3002"}},
           {{"\u4E2D\u6587\u6392\u7248\u7684\u95EE\u9898"},  // 中文排版的问题
            {"zhspacing sets the spaces between Chinese and Latin letters."}}},
          // A section over both pages: their cards show the snippet in one line.
          {{"Examples", 1}}));
  start();
  ASSERT_TRUE(wait_until_idle(1));

  for (const QSize size : {QSize(900, 600), QSize(1240, 800)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    resize_window(size.width(), size.height());
    search(QString::fromUtf8("\u4E2D\u6587"));
    auto* rows = state().result_rows();
    WAIT_TRUE_WITHIN(rows->rowCount() == 1 && !state().search_running(), 60'000);
    wait_until_column_settled();
    WAIT_TRUE(shown_snippets().size() == 2);
    window().grabWindow();  // lays the scene out at its new size
    for (QQuickItem* snippet : shown_snippets()) {
      QString why;
      EXPECT_TRUE(shows_first_hit_whole(snippet, &why)) << why.toStdString();
    }
    const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
    state().set_dark_theme_active(true);
    QTest::qWait(200);
    save_screenshot(name + ".dark");
    state().set_dark_theme_active(false);
    QTest::qWait(200);
    save_screenshot(name + ".light");
    controller().bridge().clear_search();
  }
}

}  // namespace
}  // namespace vorn::app
