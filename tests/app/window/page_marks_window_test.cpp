// The marks the viewer pane draws for a search, read from the pane of the real window: the text
// under each mark is what the query names, and switching Exact redraws the shown page's marks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "core/pdf/search.h"
#include "core/worker/engines.h"
#include "core/worker/page_words.h"
#include "tests/support/pdf_file.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using vorn::testing::cjk_text_pdf;
using vorn::testing::CjkScript;

class PageMarks : public vorn::testing::WindowHarness {
 protected:
  // Japanese and Chinese text in the engine's CJK font (no spaces between words, the index keeps
  // each character apart), and an English page where "word" stands alone and inside "words".
  void write_pages() {
    vorn::testing::write_file(
        pdfs() / "ja.pdf",
        cjk_text_pdf(
            {"\u884C\u9001\u308A\u306E\u8A2D\u5B9A",  // 行送りの設定
                                                      // 行頭と行末の処理があり、折り返しも行う
             "\u884C\u982D\u3068\u884C\u672B\u306E\u51E6\u7406\u304C\u3042\u308A"
             "\u3001\u6298\u308A\u8FD4\u3057\u3082\u884C\u3046",
             // 日本語組版と欧文組版の基本的な違い
             "\u65E5\u672C\u8A9E\u7D44\u7248\u3068\u6B27\u6587\u7D44\u7248\u306E"
             "\u57FA\u672C\u7684\u306A\u9055\u3044"}));
    vorn::testing::write_file(
        pdfs() / "zh.pdf",
        cjk_text_pdf({"\u6570\u5B66\u516C\u5F0F\u7684\u6392\u7248",         // 数学公式的排版
                      "\u591A\u6570\u4EBA\u4F7F\u7528\u516C\u5F0F",         // 多数人使用公式
                      "\u4FEE\u8BA2\u7248\u4E0E\u4FEE\u6B63\u8BA1\u5212"},  // 修订版与修正计划
                     CjkScript::Chinese));
    // The hit's snippet shows the "words" at the top; the lone "word" stands further down,
    // twice.
    std::vector<std::string> lines = {"Three words, more words and other words first."};
    for (int i = 0; i < 8; ++i) {
      lines.push_back("filler line " + std::to_string(i) + " about margins and notes");
      if (i == 4) lines.push_back("here is a single word, alone");
    }
    lines.push_back("and at the end groups of word.");
    write_lines_pdf("words.pdf", lines, "Helvetica", 12, 72, 18);
  }

  // One page with a line of text per entry, from the top down, in one of the standard fonts.
  void write_lines_pdf(const std::string& name, const std::vector<std::string>& lines,
                       const std::string& font, int size, int left, int leading) {
    std::string content;
    int y = 720;
    for (const std::string& line : lines) {
      content += "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(left) + " " +
                 std::to_string(y) + " Td (" + line + ") Tj ET\n";
      y -= leading;
    }
    vorn::testing::write_file(
        pdfs() / name,
        vorn::testing::assemble_pdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
             "/F1 4 0 R >> >> /Contents 5 0 R >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream"}));
  }

  PaneView& view() { return *state().pane_view_main(); }

  // The texts under the marks the main pane draws now, in its order, the current one first
  // (empty unless it shows `name`).
  std::vector<std::string> marks_in_order(const std::string& name) {
    if (view().title().toStdString() != name || !view().has_image()) return {};
    worker::WorkerEngines engines;
    auto document = worker::open_worker_document(engines, pdfs() / name);
    if (!document) return {};
    auto page = document->load_page(0);
    if (!page) return {};
    auto chars = page->read_chars();
    if (!chars) return {};
    const float width = page->width();
    const float height = page->height();
    std::vector<std::string> texts;
    for (const QRectF& mark : view().highlight_boxes()) {
      texts.push_back(pdf::text_in_rect(
          *chars,
          {static_cast<float>(mark.left() * width), static_cast<float>(mark.top() * height),
           static_cast<float>(mark.right() * width), static_cast<float>(mark.bottom() * height)}));
    }
    return texts;
  }

  // The same, sorted.
  std::vector<std::string> marks_on(const std::string& name) {
    std::vector<std::string> texts = marks_in_order(name);
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  void search_for(const std::string& query) {
    controller().bridge().edit_query(QString::fromStdString(query));
    controller().bridge().trigger_search();
  }
};

// A mark stands where the typed word stands: never on one character of a Chinese or Japanese
// word elsewhere on the page, and on every occurrence of an English word, a longer word that the
// hit found by it marked whole (once: a mark inside another is left out).
TEST_F(PageMarks, MarksStandWhereTheQueryWordsStand) {
  write_pages();
  start();
  ASSERT_TRUE(wait_until_idle(3));
  struct Case {
    std::string query;
    std::string file;
    std::vector<std::string> marks;  // sorted
  };
  const Case cases[] = {
      {"\u884C\u9001\u308A", "ja.pdf", {"\u884C\u9001\u308A"}},
      {"\u65E5\u672C\u8A9E\u7D44\u7248", "ja.pdf", {"\u65E5\u672C\u8A9E\u7D44\u7248"}},
      {"\u6570\u5B66\u516C\u5F0F", "zh.pdf", {"\u6570\u5B66\u516C\u5F0F"}},
      {"\u4FEE\u8BA2", "zh.pdf", {"\u4FEE\u8BA2"}},
      {"word", "words.pdf", {"word", "word", "words", "words", "words"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    search_for(c.query);
    WAIT_EQ(marks_on(c.file), c.marks);
  }
}

// Switching Exact on a shown hit redraws that page's marks: the longer words found by the typed
// word lose theirs, and switching back brings them again.
TEST_F(PageMarks, ExactRedrawsTheShownPagesMarks) {
  write_pages();
  start();
  ASSERT_TRUE(wait_until_idle(3));
  search_for("word");
  const std::vector<std::string> loose{"word", "word", "words", "words", "words"};
  WAIT_EQ(marks_on("words.pdf"), loose);
  controller().bridge().set_exact_words(true);
  WAIT_EQ(marks_on("words.pdf"), (std::vector<std::string>{"word", "word"}));
  controller().bridge().set_exact_words(false);
  WAIT_EQ(marks_on("words.pdf"), loose);
}

// A page of code whose words repeat line after line, as in a manual of algorithm macros: the
// hit's snippet begins inside the long word that holds "2cm", so its passage is found a line
// below, where no mark stands. The current mark is the page's own mark nearest to that passage,
// and no mark is drawn where the query's words are not.
TEST_F(PageMarks, TheCurrentMarkIsOneOfThePagesMarks) {
  // As PDF strings: two backslashes draw one.
  const std::vector<std::string> lines = {"\\\\algsetblock[Name]{Start}{Stop}{3}{1cm}",
                                          "\\\\algsetcblock[CName]{Name}{CStart}{CStop}{2}{2cm}",
                                          "\\\\begin{algorithmic}[1]",
                                          "\\\\Start",
                                          "\\\\State 1",
                                          "\\\\State 2",
                                          "\\\\State 3",
                                          "\\\\State 4",
                                          "\\\\Start",
                                          "\\\\State 1",
                                          "\\\\Stop",
                                          "\\\\end{algorithmic}",
                                          "The nested environments are indented by 1 cm.",
                                          "CStart closes a block called Name and opens a new one",
                                          "called CName and having an indentation of 2 cm."};
  write_lines_pdf("macros.pdf", lines, "Courier", 11, 90, 16);
  start();
  ASSERT_TRUE(wait_until_idle(1));
  search_for("file:macros 2cm");
  const std::vector<std::string> page_marks{"2 cm", "2cm"};
  WAIT_EQ(marks_on("macros.pdf"), page_marks);
  // The hit's passage is looked for among the page's words once the page is drawn: that job
  // done and its answer applied, the marks are final.
  controller().pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(marks_on("macros.pdf"), page_marks);
  EXPECT_EQ(marks_in_order("macros.pdf"), (std::vector<std::string>{"2cm", "2 cm"}));
  save_screenshot("current-mark");
}

}  // namespace
}  // namespace vorn::app
