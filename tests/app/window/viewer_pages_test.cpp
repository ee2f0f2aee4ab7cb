// The viewer pane when pages go wrong under it, in the real program: a cleared search, or a new
// one that finds nothing, leaves no marks behind on the next render, a worker that died is
// replaced without a word to the user, a PDF deleted or made unreadable while shown empties the
// pane, one rewritten while shown is drawn anew, and a slow page gives way to the next one
// without the pane showing one document and acting on another meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/controller/search.h"
#include "app/controller/viewer/viewer.h"
#include "core/engine/engine.h"
#include "core/worker_pool/pool.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class ViewerPages : public testing::WindowHarness {
 protected:
  QQuickItem* in_pane(const char* name) {
    auto* pane = window().findChild<QQuickItem*>(QStringLiteral("main_pane"));
    return pane ? pane->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
  }
  PaneView* view() { return state().pane_view_main(); }
  Viewer& viewer() { return controller_viewer(controller()); }
  std::optional<std::uint32_t> shown_page() {
    std::lock_guard lock(viewer().stage().mutex);
    const auto& shown = viewer().stage().panes[0].shown_page;
    return shown ? std::optional(shown->request.page) : std::nullopt;
  }
  bool render_pending() {
    std::lock_guard lock(viewer().stage().mutex);
    return viewer().stage().panes[0].render_pending_dpi.has_value();
  }
  // Control+wheel over the main page until it is drawn again at the new zoom. A zoom draws the
  // page it shows: it runs no find.
  void zoom_in_until_drawn_again() {
    const std::uint64_t before = viewer().preview_number(0);
    QQuickItem* sheet = in_pane("page_sheet");
    ASSERT_NE(sheet, nullptr);
    const QPoint at = sheet->mapToScene(QPointF(sheet->width() / 2, sheet->height() / 3)).toPoint();
    for (int i = 0; i < 20; ++i) {
      QWheelEvent event(at, window().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(&window(), &event);
    }
    WAIT_TRUE(viewer().preview_number(0) > before && !render_pending() && view()->has_image());
  }
  // doc.pdf of six pages, opened on page 4 (the one with "delta") from a search.
  void open_page_four_of_six() {
    write_text_pdf("doc.pdf", {"first page of the manual", "second page of the manual",
                               "third page of the manual", "fourth delta page of the manual",
                               "fifth page of the manual", "sixth page of the manual"});
    start();
    ASSERT_TRUE(wait_until_idle(1, 60000));
    open_first_hit(QStringLiteral("delta"));
    ASSERT_EQ(view()->page(), 4);
    ASSERT_EQ(view()->total_pages(), 6);
  }
  // Control+C in the main pane, and the clipboard's text once it changed (empty when nothing
  // came).
  QString copy_with_keys() {
    QGuiApplication::clipboard()->clear();
    in_pane("key_element")->forceActiveFocus();
    QTest::keyClick(&window(), Qt::Key_C, Qt::ControlModifier);
    QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 3000);
    return QGuiApplication::clipboard()->text();
  }
  // A drag along the first line of text of a page made by write_text_pdf.
  void drag_first_line() {
    drag_over_text(QPointF(70.0 / 612, 83.0 / 792), QPointF(0.8, 83.0 / 792));
  }
  // The pane's empty state as a whole: neither the document's header nor its page bar.
  void expect_empty_pane() {
    EXPECT_FALSE(view()->has_image());
    EXPECT_EQ(view()->source_path(), QString());
    EXPECT_EQ(view()->file_id(), -1);
    EXPECT_TRUE(in_pane("empty_state_slot")->property("active").toBool());
    EXPECT_FALSE(in_pane("action_bar_slot")->property("active").toBool());
    EXPECT_FALSE(in_pane("toolbar_slot")->property("active").toBool());
  }
  std::size_t cached_renders() {
    std::lock_guard lock(viewer().stage().mutex);
    return viewer().stage().render_cache.size();
  }
  engine::Engine& engine() { return *controller().engine(); }

  // Searches `query` and opens its first hit's page in the main pane, waiting for its frame.
  void open_first_hit(const QString& query) {
    int page = 0;
    ASSERT_NO_FATAL_FAILURE(open_first_hit_page(query, &page));
    WAIT_TRUE(view()->has_image() && shown_page() == std::uint32_t(page) && !render_pending());
  }

  // Content drawn under a page's text: `paths` small filled squares, which take the renderer a
  // long time.
  static std::string squares(int paths) {
    std::ostringstream out;
    out << "0.6 g\n";
    for (int k = 0; k < paths; ++k) {
      out << (40 + (k * 7) % 530) << ' ' << (40 + (k / 76 * 3) % 700) << " 2 2 re f\n";
    }
    return out.str();
  }
};

bool process_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  return text.empty() || text.find(") Z ") != std::string::npos;
}

TEST_F(ViewerPages, ClearedSearchLeavesNoMarksWhenThePageIsDrawnAgain) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("voltage"));
  WAIT_TRUE(!view()->highlight_boxes().isEmpty());
  // The page again as a figure hit opens it: the figure's box pointed out.
  std::optional<PreviewRequest> figure_hit = viewer().pane_request(0);
  ASSERT_TRUE(figure_hit);
  figure_hit->find_text.reset();
  figure_hit->focus_box = NormRect{0.1f, 0.1f, 0.5f, 0.3f};
  viewer().open_page_preview(0, *figure_hit);
  WAIT_TRUE(view()->has_focus_box() && !render_pending());

  // Escape in the search field clears the query and the marks.
  QQuickItem* input = window().findChild<QQuickItem*>(QStringLiteral("search_input"));
  ASSERT_NE(input, nullptr);
  input->setProperty("text", QStringLiteral("voltage"));
  input->forceActiveFocus();
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(state().query_text().isEmpty() && view()->highlight_boxes().isEmpty());

  // Zooming in draws the page again: still no marks, no current match, no figure pointed out.
  ASSERT_NO_FATAL_FAILURE(zoom_in_until_drawn_again());
  EXPECT_TRUE(view()->highlight_boxes().isEmpty());
  EXPECT_FALSE(view()->has_focus_box());
  QQuickItem* marks = in_pane("match_marks");
  EXPECT_TRUE(!marks || marks->property("count").toInt() == 0);
}

TEST_F(ViewerPages, ANewQueryThatFindsNothingTakesTheOldMarksOffTheShownPage) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("voltage"));
  WAIT_TRUE(!view()->highlight_boxes().isEmpty());
  const std::int64_t file_id = view()->file_id();

  controller().bridge().edit_query(QStringLiteral("qwzzyx"));
  controller().bridge().trigger_search();
  WAIT_TRUE(state().results_header_text().startsWith(QStringLiteral("0 matches")) &&
            !state().search_running());
  // The page stays where it was, without the marks of the query that found it.
  WAIT_TRUE(view()->highlight_boxes().isEmpty());
  EXPECT_FALSE(view()->has_focus_box());
  EXPECT_TRUE(view()->has_image());
  EXPECT_EQ(view()->file_id(), file_id);
  QQuickItem* marks = in_pane("match_marks");
  EXPECT_TRUE(!marks || marks->property("count").toInt() == 0);

  // Drawn again at another zoom, the page still shows none.
  ASSERT_NO_FATAL_FAILURE(zoom_in_until_drawn_again());
  EXPECT_TRUE(view()->highlight_boxes().isEmpty());
  EXPECT_FALSE(view()->has_focus_box());
}

TEST_F(ViewerPages, ANewQueryTakesTheOldMarksOffTheComparedPane) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("voltage"));
  controller().bridge().show_compare_pane(true);
  PaneView* compared = state().pane_view_compare();
  WAIT_TRUE(compared->has_image() && !compared->highlight_boxes().isEmpty() &&
            !view()->highlight_boxes().isEmpty());
  ASSERT_EQ(state().active_pane(), 1);
  const auto old_mark = compared->highlight_boxes().front();

  // The new query opens its top hit in the active (compared) pane, with its own marks; the
  // main pane keeps its page but not the marks of "voltage".
  controller().bridge().edit_query(QStringLiteral("current"));
  controller().bridge().trigger_search();
  WAIT_TRUE(state().results_header_text().startsWith(QStringLiteral("1 match")) &&
            !state().search_running());
  WAIT_TRUE(view()->highlight_boxes().isEmpty());
  EXPECT_TRUE(view()->has_image());
  WAIT_TRUE(!compared->highlight_boxes().isEmpty() &&
            compared->highlight_boxes().front().x() != old_mark.x());
}

TEST_F(ViewerPages, AWorkerKilledBetweenPagesIsReplacedWithoutAWord) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page of ohm"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("relates"));
  WAIT_TRUE(engine().pages().pending_calls() == 0);
  const auto pid = engine().workers().worker_pid(worker::WorkerRole::Interactive);
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  WAIT_TRUE(process_ended(*pid));

  const int toasts = state().toast_serial();
  controller().bridge().step_pane_page(panes::Main, 1);
  WAIT_TRUE(shown_page() == 2u && view()->has_image() && !render_pending());
  EXPECT_EQ(state().toast_serial(), toasts) << state().toast_text().toStdString();
}

// A PDF whose name is not valid UTF-8 (a Latin-1 name from an old archive) opens from its hit by
// the path the indexer read it by: its pages are drawn and paged through, and no word of a file
// moved or deleted comes.
TEST_F(ViewerPages, APdfWhoseNameIsNotUnicodeOpensFromItsHit) {
  write_text_pdf("bad\xff\xfename.pdf",
                 {"Ohm law relates voltage and current", "Second page of ohm"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  const int toasts = state().toast_serial();
  open_first_hit(QStringLiteral("relates"));
  EXPECT_EQ(view()->total_pages(), 2);
  controller().bridge().step_pane_page(panes::Main, 1);
  WAIT_TRUE(shown_page() == 2u && view()->has_image() && !render_pending());
  EXPECT_EQ(state().toast_serial(), toasts) << state().toast_text().toStdString();
  save_screenshot("latin1-name");
}

TEST_F(ViewerPages, APdfDeletedWhileShownEmptiesThePaneWithAPlainMessage) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page of ohm"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("relates"));
  WAIT_TRUE(in_pane("toolbar_slot") && in_pane("toolbar_slot")->property("active").toBool());

  std::filesystem::remove(pdfs() / "ohm.pdf");
  const int toasts = state().toast_serial();
  controller().bridge().step_pane_page(panes::Main, 1);
  WAIT_TRUE(state().toast_serial() > toasts);
  EXPECT_EQ(state().toast_text(), QStringLiteral("This PDF was moved or deleted: ohm.pdf"));
  // One state: the pane's empty state, with neither the document's header nor its page bar.
  WAIT_TRUE(!view()->has_image());
  EXPECT_EQ(view()->source_path(), QString());
  EXPECT_EQ(view()->file_id(), -1);
  EXPECT_TRUE(in_pane("empty_state_slot")->property("active").toBool());
  EXPECT_FALSE(in_pane("action_bar_slot")->property("active").toBool());
  EXPECT_FALSE(in_pane("toolbar_slot")->property("active").toBool());
  save_screenshot("deleted");
}

// The watcher's report of the removal is enough: the pane empties without a page step.
TEST_F(ViewerPages, APdfTheWatcherSawGoEmptiesThePaneWithoutAStep) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page of ohm"});
  start();
  ASSERT_TRUE(wait_until_idle(1, 60000));
  open_first_hit(QStringLiteral("relates"));
  WAIT_TRUE(in_pane("toolbar_slot") && in_pane("toolbar_slot")->property("active").toBool());

  const int toasts = state().toast_serial();
  std::filesystem::remove(pdfs() / "ohm.pdf");
  WAIT_TRUE_WITHIN(state().toast_serial() > toasts, 30000);
  EXPECT_EQ(state().toast_text(), QStringLiteral("This PDF was moved or deleted: ohm.pdf"));
  WAIT_TRUE(!view()->has_image());
  EXPECT_EQ(view()->source_path(), QString());
  EXPECT_TRUE(in_pane("empty_state_slot")->property("active").toBool());
  EXPECT_FALSE(in_pane("toolbar_slot")->property("active").toBool());
}

TEST_F(ViewerPages, ASlowPageGivesWayToTheNextAndThePaneKeepsItsPage) {
  testing::write_file(
      pdfs() / "heavy.pdf",
      testing::text_pages_pdf({"first light page alpha", "heavy page", "third light page"},
                              {"", squares(600000)}));
  start();
  ASSERT_TRUE(wait_until_idle(1, 120000));
  open_first_hit(QStringLiteral("alpha"));
  WAIT_TRUE(engine().pages().pending_calls() == 0);
  const std::size_t cached = cached_renders();

  bool emptied = false;
  QObject::connect(view(), &PaneView::has_image_changed, view(), [&] {
    if (!view()->has_image()) emptied = true;
  });
  controller().bridge().step_pane_page(panes::Main, 1);
  // The heavy page is at the worker before the user pages on.
  WAIT_TRUE(engine().workers().worker_busy(worker::WorkerRole::Interactive));
  QElapsedTimer clock;
  clock.start();
  controller().bridge().step_pane_page(panes::Main, 1);
  WAIT_TRUE_WITHIN(shown_page() == 3u && !render_pending(), 60000);
  std::cout << "[ measure ] third page shown " << clock.elapsed()
            << " ms after paging away from the heavy page\n";
  EXPECT_FALSE(emptied) << "the pane lost its page while the next one was drawn";
  // The heavy page was given up, not drawn to the end and kept.
  EXPECT_EQ(cached_renders(), cached + 1);
  EXPECT_EQ(view()->page(), 3);
}

// A PDF copied over the shown one (same name, other pages) is drawn anew once the watcher sees
// it: its own page count with the page kept inside it, its own text for a drag and a copy, the
// current query's marks where the new text has them, and no selection of the old text left.
TEST_F(ViewerPages, APdfRewrittenWhileShownIsDrawnAnewWithItsOwnPagesAndText) {
  ASSERT_NO_FATAL_FAILURE(open_page_four_of_six());
  WAIT_TRUE(!view()->highlight_boxes().isEmpty());
  const QRectF old_mark = view()->highlight_boxes().front();
  ASSERT_NO_FATAL_FAILURE(drag_first_line());
  WAIT_TRUE(view()->selected_words() > 0);
  ASSERT_TRUE(copy_with_keys().contains(QStringLiteral("fourth")));

  // Rewritten in place, as a copy over it does: three pages, the word elsewhere on its line. The
  // index reports the change several times in a row: the page is drawn anew once, not started
  // over at every report.
  const std::uint64_t requests = viewer().preview_number(0);
  write_text_pdf("doc.pdf", {"new first page", "new second page", "rewritten page with delta"});
  for (int report = 0; report < 10; ++report) viewer().follow_files_on_disk();
  WAIT_TRUE_WITHIN(view()->total_pages() == 3 && view()->page() == 3 && view()->has_image(), 30000);
  // The page asked for, then the new last page in its place.
  EXPECT_LE(viewer().preview_number(0) - requests, 2u);
  EXPECT_FALSE(view()->has_selection());
  EXPECT_EQ(view()->selected_words(), 0);
  EXPECT_TRUE(view()->selection_boxes().isEmpty());
  WAIT_TRUE(!view()->highlight_boxes().isEmpty() &&
            view()->highlight_boxes().front().x() > old_mark.x() + 0.05);
  EXPECT_TRUE(in_pane("toolbar_slot")->property("active").toBool());

  // Nothing of the old text is left to copy; a new drag takes the new text.
  const int toasts = state().toast_serial();
  EXPECT_EQ(copy_with_keys(), QString());
  WAIT_TRUE(state().toast_serial() > toasts);
  EXPECT_EQ(state().toast_text(), QStringLiteral("Nothing to copy here"));
  ASSERT_NO_FATAL_FAILURE(drag_first_line());
  WAIT_TRUE(view()->selected_words() > 0);
  const QString copied = copy_with_keys();
  EXPECT_TRUE(copied.contains(QStringLiteral("rewritten"))) << copied.toStdString();
  EXPECT_FALSE(copied.contains(QStringLiteral("fourth"))) << copied.toStdString();
  save_screenshot("rewritten");
}

// Paging on before the watcher has told of the rewrite ends on a page the new file has, not on
// an engine message and a pane without its page bar.
TEST_F(ViewerPages, PagingOnInAShortenedPdfStopsAtItsNewLastPage) {
  ASSERT_NO_FATAL_FAILURE(open_page_four_of_six());

  bool engine_text = false;
  QObject::connect(&state(), &WindowState::toast_serial_changed, view(), [&] {
    if (state().toast_text().startsWith(QStringLiteral("Preview failed"))) engine_text = true;
  });
  write_text_pdf("doc.pdf", {"new first page", "new second page", "rewritten page with delta"});
  controller().bridge().step_pane_page(panes::Main, 1);
  WAIT_TRUE_WITHIN(
      view()->total_pages() == 3 && view()->page() == 3 && view()->has_image() && !render_pending(),
      30000);
  EXPECT_FALSE(engine_text) << state().toast_text().toStdString();
  EXPECT_TRUE(in_pane("toolbar_slot")->property("active").toBool());
  // The page bar works: a step back draws page 2 of the new file.
  controller().bridge().step_pane_page(panes::Main, -1);
  WAIT_TRUE(shown_page() == 2u && view()->page() == 2 && !render_pending());
  EXPECT_FALSE(engine_text) << state().toast_text().toStdString();
}

// A shown PDF cut short (or emptied) so that it can no longer be read empties the pane at the
// next page, as a deleted one does, with a plain message instead of the engine's.
TEST_F(ViewerPages, APdfThatCanNoLongerBeReadEmptiesThePaneWithAPlainMessage) {
  struct Case {
    const char* name;
    const char* word;
    off_t kept;  // bytes left
  };
  // Cut to its header the file keeps nothing the engine could piece pages together from.
  const Case cases[] = {{"headed.pdf", "headed", 40}, {"emptied.pdf", "emptied", 0}};
  for (const Case& c : cases) {
    std::vector<std::string> pages;
    for (int i = 1; i <= 6; ++i) {
      pages.push_back(std::string(c.word) + " manual page " + std::to_string(i));
    }
    write_text_pdf(c.name, pages);
  }
  start();
  ASSERT_TRUE(wait_until_idle(2, 60000));
  SearchController* search = find_search_controller(controller());
  ASSERT_NE(search, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_first_hit(QString::fromLatin1(c.word));
    WAIT_TRUE(in_pane("toolbar_slot")->property("active").toBool());
    const int toasts = state().toast_serial();
    // As truncate(1) does it: the file opened for writing, cut, closed.
    const auto path = pdfs() / c.name;
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.kept), 0);
    ::close(fd);
    controller().bridge().step_pane_page(panes::Main, 1);
    WAIT_TRUE_WITHIN(state().toast_serial() > toasts && !view()->has_image(), 30000);
    EXPECT_EQ(state().toast_text(),
              QStringLiteral("This PDF can no longer be read: ") + QString::fromLatin1(c.name));
    ASSERT_NO_FATAL_FAILURE(expect_empty_pane());

    // The index reads the file again, keeps the pages it had of it, and the results are
    // refreshed as after every index change: the pane stays empty, with no second word.
    const int told = state().toast_serial();
    WAIT_EQ_WITHIN(state().unreadable_file_count(), int(&c - cases) + 1, 60000);
    int applied = 0;
    search->set_after_apply([&](std::uint64_t, bool done) { applied += done ? 1 : 0; });
    search->refresh_quietly();
    WAIT_TRUE(applied > 0);
    search->set_after_apply({});
    // A top hit opened again names its file in the pane at once, before its page fails.
    EXPECT_EQ(state().toast_serial(), told) << state().toast_text().toStdString();
    ASSERT_NO_FATAL_FAILURE(expect_empty_pane());

    // Opened from its row, it is told of as before, and the pane stays empty.
    const ResultRowData row = state().result_rows()->rows().front();
    ASSERT_EQ(row.name, QString::fromLatin1(c.name));
    controller().bridge().open_page_hit(row.file_id, row.pages.front().page);
    WAIT_TRUE(state().toast_serial() > told && !render_pending());
    EXPECT_EQ(state().toast_text(),
              QStringLiteral("This PDF can no longer be read: ") + QString::fromLatin1(c.name));
    ASSERT_NO_FATAL_FAILURE(expect_empty_pane());
  }
  save_screenshot("unreadable");
}

// While a slow page of another PDF is drawn, the pane stays the shown page's in what it shows
// (name, page counter, picture) and in what it acts on (drags, the selection, copying); when the
// new page comes, all of it moves to the new page at once.
TEST_F(ViewerPages, WhileAnotherPdfsSlowPageIsDrawnThePaneStaysWithTheShownPage) {
  serve_with_holding_workers();
  write_text_pdf("light.pdf", {"Ohm law relates voltage and current", "Second page of ohm"});
  write_text_pdf("slow.pdf", {"slow page of another PDF"});
  start();
  ASSERT_TRUE(wait_until_idle(2, 60000));
  open_first_hit(QStringLiteral("relates"));
  WAIT_TRUE(engine().pages().pending_calls() == 0);
  ASSERT_NO_FATAL_FAILURE(drag_first_line());
  WAIT_TRUE(view()->selected_words() > 0);
  const int light_words = view()->selected_words();
  const QString light_path = view()->source_path();

  // The slow page is held at the worker until the pane has been tried.
  hold_draws("slow.pdf", 1);
  viewer().open_library_entry(pdfs() / "slow.pdf", false);
  WAIT_TRUE(render_pending() && draw_is_held("slow.pdf", 1));
  // What the pane shows is the light page still.
  EXPECT_EQ(view()->title(), QStringLiteral("light.pdf"));
  EXPECT_EQ(view()->source_path(), light_path);
  EXPECT_EQ(view()->page(), 1);
  EXPECT_EQ(view()->total_pages(), 2);
  EXPECT_TRUE(view()->has_image());
  // And what it acts on: its selection copies, a new drag over its text selects at once.
  EXPECT_EQ(view()->selected_words(), light_words);
  EXPECT_TRUE(copy_with_keys().contains(QStringLiteral("relates")));
  ASSERT_NO_FATAL_FAILURE(
      drag_over_text(QPointF(70.0 / 612, 83.0 / 792), QPointF(0.3, 83.0 / 792)));
  WAIT_TRUE_WITHIN(view()->selected_words() > 0 && view()->selected_words() < light_words, 3000);
  EXPECT_NE(view()->selection_label(), QStringLiteral("Reading text…"));
  const QString copied = copy_with_keys();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("Ohm"))) << copied.toStdString();
  // The header's star is pressed under the light PDF's name: the light PDF is the favourite.
  controller().bridge().toggle_pane_favourite(panes::Main);
  WAIT_EQ(state().favourite_rows()->count(), 1);
  EXPECT_EQ(state().favourite_rows()->rows().front().path.toStdString(), light_path.toStdString());
  ASSERT_TRUE(render_pending()) << "the slow page came before the pane could be tried";

  // The slow page arrives: name, counter and picture switch, and nothing of the light page's
  // selection is left on it.
  release_draws("slow.pdf", 1);
  WAIT_TRUE(!render_pending() && view()->title() == QStringLiteral("slow.pdf"));
  EXPECT_EQ(view()->page(), 1);
  EXPECT_EQ(view()->total_pages(), 1);
  EXPECT_NE(view()->source_path(), light_path);
  EXPECT_FALSE(view()->has_selection());
  EXPECT_EQ(view()->selected_words(), 0);
  EXPECT_TRUE(view()->selection_boxes().isEmpty());
  const int toasts = state().toast_serial();
  EXPECT_EQ(copy_with_keys(), QString());
  WAIT_TRUE(state().toast_serial() > toasts);
  EXPECT_EQ(state().toast_text(), QStringLiteral("Nothing to copy here"));
}

}  // namespace
}  // namespace vorn::app
