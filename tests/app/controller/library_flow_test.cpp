// Pins, history, favourites and opening outside against a real index and real workers.
#include <gtest/gtest.h>

#include "core/config/lists.h"
#include "core/engine/read_connections.h"
#include "core/platform/path_key.h"
#include "tests/app/controller/viewer/viewer_fixture.h"
#include "tests/core/query/index_fixture.h"

namespace vorn::app {
namespace {

using testing::TestPage;
using testing::text_at;

class LibraryFlowTest : public testing::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    index_path_ = dir_ / "index" / "index_v2.db";
    std::filesystem::create_directories(index_path_.parent_path());
    conn_ = query::testing::must(db::open_index_db(index_path_));
    reads_ = std::make_unique<engine::ReadConnections>(index_path_);
    // Lookups read through a switch, so a test can make the database fail.
    make_viewer(make_index_lookups([this]() -> Result<db::Connection*> {
      if (fail_reads_) return make_error("database disk image is malformed");
      return reads_->for_this_thread();
    }));
    runtime_opened_.clear();
  }

  std::filesystem::path pdf(const std::string& name, int pages,
                            const std::vector<testing::TestBookmark>& outline = {}) {
    std::vector<TestPage> list;
    for (int i = 1; i <= pages; ++i) {
      list.push_back({text_at(72, 700, 12, name + " page " + std::to_string(i))});
    }
    return write_pdf(name, list, outline);
  }

  std::int64_t index_file(const std::filesystem::path& path, int pages,
                          const std::string& hash = {}) {
    db::ExtractedFile file;
    file.path = platform::make_path_key(path);
    file.mtime_secs = 1'700'000'000;
    file.size_bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (int i = 1; i <= pages; ++i) {
      file.pages.push_back(
          {static_cast<std::uint32_t>(i), "page text " + std::to_string(i), false});
    }
    file.file_hash = hash;
    return query::testing::must(db::store_extracted_file(conn_, file, services_));
  }

  std::filesystem::path index_path_;
  db::Connection conn_;
  db::TextServices services_ = query::testing::make_services();
  std::unique_ptr<engine::ReadConnections> reads_;
  std::atomic<bool> fail_reads_{false};
  std::vector<std::pair<std::filesystem::path, int>> runtime_opened_;
};

TEST_F(LibraryFlowTest, PinToggleLimitOrderAndCompare) {
  const auto manual = pdf("manual.pdf", 5, {{"Introduction", 0}, {"Power", 1}});
  const auto other = pdf("other.pdf", 4);
  const std::int64_t manual_id = index_file(manual, 5);
  const std::int64_t other_id = index_file(other, 4);

  open_and_wait(0, request_for(manual, 2, manual_id));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));
  viewer_->pin_page(*viewer_->pane_request(0));
  EXPECT_EQ(window_.toasts.back(), "Pinned Power");  // the covering outline entry
  ASSERT_EQ(window_.pin_rows.size(), 1u);
  EXPECT_EQ(window_.pin_rows[0].shown_in, 0);
  EXPECT_TRUE(window_.pane(0).pinned);

  // Pinning a pinned page unpins it, silently.
  const std::size_t toasts = window_.toasts.size();
  viewer_->pin_page(*viewer_->pane_request(0));
  EXPECT_EQ(window_.toasts.size(), toasts);
  EXPECT_TRUE(window_.pin_rows.empty());
  EXPECT_FALSE(window_.pane(0).pinned);

  // Eight pins in pinning order; the ninth is refused and changes nothing.
  for (std::uint32_t page = 1; page <= 4; ++page) {
    viewer_->pin_page(request_for(other, page, other_id));
  }
  EXPECT_EQ(window_.toasts.back(), "Pinned other");  // no outline: the file stem
  for (std::uint32_t page = 1; page <= 4; ++page) {
    viewer_->pin_page(request_for(manual, page, manual_id));
  }
  ASSERT_EQ(window_.pin_rows.size(), 8u);
  EXPECT_EQ(window_.pin_rows[0].file_name, "other.pdf");
  EXPECT_EQ(window_.pin_rows[7].page, 4);
  EXPECT_EQ(window_.pin_rows[5].shown_in, 0);  // manual page 2 is on screen
  viewer_->pin_page(request_for(manual, 5, manual_id));
  EXPECT_EQ(window_.toasts.back(), "Up to 8 pages can be pinned \u2014 unpin one first");
  EXPECT_EQ(window_.pin_rows.size(), 8u);
  // Even with 8 pins a pinned page can be unpinned by pinning it.
  viewer_->pin_page(request_for(manual, 2, manual_id));
  EXPECT_EQ(window_.pin_rows.size(), 7u);

  // Compare opens the first pin that is not pane 0's page, in pane 1.
  viewer_->set_compare_view(true);
  wait_for_page(1, 1);
  EXPECT_EQ(window_.pane(1).file_id, other_id);
  // Opened from a pin whose label is only the file's stem: named as a result would name it.
  EXPECT_EQ(window_.pane(1).title, "other.pdf");
  EXPECT_EQ(window_.pin_rows[0].shown_in, 1);

  // Opening a pin on the left keeps the compare view; removing the last pin closes it.
  viewer_->open_pin(1, 0);
  wait_for_page(0, 2);
  EXPECT_TRUE(window_.compare_open());
  EXPECT_EQ(window_.active_pane(), 0);
  while (pins_->size() > 0) viewer_->unpin(0);
  EXPECT_FALSE(window_.compare_open());
  EXPECT_TRUE(window_.pin_rows.empty());
  viewer_->unpin(0);  // out of range: nothing
}

TEST_F(LibraryFlowTest, PinsSurviveIndexDeletionAndDatabaseErrors) {
  const auto manual = pdf("manual.pdf", 3);
  const std::int64_t id = index_file(manual, 3);
  config::AppFolders folders{dir_ / "config", dir_ / "data"};
  PinBook saved_book(
      {}, [&](const config::PinnedPages& pages) { return config::save_pins(folders, pages); },
      spawn_);
  saved_book.append({manual, "manual.pdf", "Intro", id, 1});
  saved_book.append({manual, "manual.pdf", "Specs", id, 3});
  saved_book.save_in_background();
  loop_.settle();
  saved_book.wait_for_saves();
  const config::PinnedPages stored = config::load_pins(folders);
  ASSERT_EQ(stored.pins.size(), 2u);
  EXPECT_EQ(stored.pins[1].label, "Specs");  // order kept

  auto lookups = make_index_lookups([this]() -> Result<db::Connection*> {
    if (fail_reads_) return make_error("database disk image is malformed");
    return reads_->for_this_thread();
  });
  FileLookup lookup = [&](const std::filesystem::path& path) { return lookups->find_file(path); };

  // A failing database: both pins kept, marked stale, and the file is not rewritten.
  fail_reads_ = true;
  auto pins = load_and_check_pins(stored, lookup);
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_TRUE(pins[0].stale);
  EXPECT_EQ(config::load_pins(folders), stored);

  // The index deleted and rebuilt empty: still kept, stale.
  fail_reads_ = false;
  reads_.reset();
  conn_ = db::Connection{};
  std::filesystem::remove_all(index_path_.parent_path());
  std::filesystem::create_directories(index_path_.parent_path());
  conn_ = query::testing::must(db::open_index_db(index_path_));
  reads_ = std::make_unique<engine::ReadConnections>(index_path_);
  pins = load_and_check_pins(stored, lookup);
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_TRUE(pins[1].stale);
  EXPECT_EQ(pins[1].label, "Specs");

  // Indexed again: the next check confirms them with the new id.
  const std::int64_t new_id = index_file(manual, 3);
  PinBook book(pins, nullptr, nullptr);
  book.recheck(lookup);
  EXPECT_FALSE(book.at(0)->stale);
  EXPECT_EQ(book.at(0)->file_id, new_id);
}

TEST_F(LibraryFlowTest, DeletingTheIndexKeepsPinsAndEmptiesThePanes) {
  const auto manual = pdf("manual.pdf", 3);
  const std::int64_t id = index_file(manual, 3);
  open_and_wait(0, request_for(manual, 2, id));
  viewer_->pin_page(*viewer_->pane_request(0));
  viewer_->set_compare_view(true);
  wait_for_page(1, 2);

  // What the delete-index handler does: reset both panes, rebuild, check the pins again.
  viewer_->reset_viewer();
  EXPECT_FALSE(window_.compare_open());
  EXPECT_EQ(window_.pane(0).file_id, -1);
  EXPECT_FALSE(viewer_->pane_request(0));
  fail_reads_ = true;  // the database is being rebuilt: lookups fail
  viewer_->recheck_pins();
  loop_.settle();
  ASSERT_EQ(pins_->size(), 1u);
  EXPECT_TRUE(pins_->at(0)->stale);
  ASSERT_EQ(window_.pin_rows.size(), 1u);
  EXPECT_EQ(window_.pin_rows[0].shown_in, -1);

  // A stale pin still opens its page by path.
  viewer_->open_pin(0, 0);
  wait_for_page(0, 2);
  EXPECT_TRUE(window_.pane(0).pinned);
  fail_reads_ = false;
  viewer_->recheck_pins();
  loop_.settle();
  EXPECT_FALSE(pins_->at(0)->stale);

  // Clearing the search keeps the page and drops only the find state.
  window_.pane(0).highlight_boxes = {QRectF(0.1, 0.1, 0.1, 0.1)};
  window_.pane(0).has_focus_box = true;
  viewer_->clear_find_state();
  EXPECT_TRUE(window_.pane(0).highlight_boxes.isEmpty());
  EXPECT_FALSE(window_.pane(0).has_focus_box);
  EXPECT_EQ(window_.pane(0).page, 2);
}

TEST_F(LibraryFlowTest, HistoryFavouritesAndLibraryEntries) {
  const auto manual = pdf("manual.pdf", 2);
  const auto gone = pdf("gone.pdf", 1);
  const std::int64_t id = index_file(manual, 2);

  viewer_->open_library_entry(gone, false);
  loop_.settle();
  EXPECT_EQ(window_.toasts.back(), "That PDF is no longer in the index");
  EXPECT_FALSE(viewer_->pane_request(0));

  viewer_->open_library_entry(manual, false);
  loop_.settle();
  ASSERT_TRUE(viewer_->pane_request(0));
  EXPECT_EQ(viewer_->pane_request(0)->file_id, id);
  ASSERT_EQ(window_.history_rows.size(), 1u);
  EXPECT_EQ(window_.history_rows[0].name, "manual.pdf");

  // "Open on the right" turns compare on, pane 1 active, before the page opens.
  viewer_->open_library_entry(manual, true);
  loop_.settle();
  EXPECT_TRUE(window_.compare_open());
  EXPECT_EQ(window_.active_pane(), 1);
  EXPECT_EQ(window_.pane(1).file_id, id);

  // Starring the PDF shown in both panes flags both.
  viewer_->toggle_favourite(manual);
  EXPECT_TRUE(window_.pane(0).favourite);
  EXPECT_TRUE(window_.pane(1).favourite);
  ASSERT_EQ(window_.favourite_rows.size(), 1u);
  EXPECT_TRUE(window_.history_rows[0].favourite);
  viewer_->toggle_favourite(manual);
  EXPECT_FALSE(window_.pane(1).favourite);
  EXPECT_TRUE(window_.favourite_rows.empty());

  viewer_->clear_history();
  EXPECT_EQ(window_.toasts.back(), "History cleared");
  EXPECT_TRUE(window_.history_rows.empty());
  const std::size_t toasts = window_.toasts.size();
  viewer_->clear_history();  // empty: no toast
  EXPECT_EQ(window_.toasts.size(), toasts);
}

TEST_F(LibraryFlowTest, OpeningOutsideWithCopies) {
  std::vector<std::pair<std::filesystem::path, int>> opened;
  std::vector<std::filesystem::path> revealed;
  std::mutex mutex;
  ViewerRuntime runtime;
  runtime.spawn = spawn_;
  runtime.post = [this](std::function<void()> fn) { loop_.post(std::move(fn)); };
  runtime.open_external = [&](const std::filesystem::path& path,
                              int page) -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    opened.emplace_back(path, page);
    return std::nullopt;
  };
  runtime.reveal_in_folder = [&](const std::filesystem::path&) -> std::optional<std::string> {
    return "no file manager";
  };
  viewer_ = std::make_unique<Viewer>(
      window_, runtime, pages_, make_index_lookups([this] { return reads_->for_this_thread(); }),
      *pins_, *library_);

  const auto single = pdf("single.pdf", 1);
  index_file(single, 1, "hash-single");
  std::filesystem::create_directories(dir_ / "copy");
  const auto first = pdf("twin.pdf", 2);
  const auto second = dir_ / "copy" / "twin.pdf";
  std::filesystem::copy_file(first, second);
  index_file(first, 2, "hash-twin");
  index_file(second, 2, "hash-twin");

  viewer_->show_duplicates_of_file(single, 0, false);  // page 0 opens page 1
  loop_.settle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(single, 1));
  EXPECT_EQ(window_.history_rows.size(), 1u);  // opened outside: recorded as recent

  viewer_->show_duplicates_of_file(first, 7, true);
  loop_.settle();
  ASSERT_EQ(window_.copy_choices.size(), 2u);
  EXPECT_EQ(window_.copy_page, 7);
  EXPECT_TRUE(window_.copy_reveal);
  EXPECT_EQ(window_.copy_choices[0].name, "twin.pdf");
  EXPECT_FALSE(window_.copy_choices[1].favourite);
  EXPECT_EQ(opened.size(), 1u);  // nothing opened before the user picks

  viewer_->open_pdf_externally(second, 3, true);
  loop_.settle();
  EXPECT_EQ(window_.toasts.back(), "Could not reveal file: no file manager");

  // Not indexed at all: opened directly.
  const auto loose = pdf("loose.pdf", 1);
  viewer_->show_duplicates_of_file(loose, 2, false);
  loop_.settle();
  EXPECT_EQ(opened.back(), std::make_pair(loose, 2));
}

TEST_F(LibraryFlowTest, DroppedPdfs) {
  const auto indexed = pdf("indexed.pdf", 1);
  const std::int64_t id = index_file(indexed, 1);
  const auto one = pdf("one.pdf", 1);
  std::filesystem::create_directories(dir_ / "b");
  const auto two = dir_ / "b" / "one.pdf";
  std::filesystem::copy_file(one, two);

  viewer_->open_dropped_file(indexed);  // the index's file name and id
  loop_.settle();
  wait_for_page(0, 1);
  EXPECT_EQ(window_.pane(0).file_id, id);
  EXPECT_EQ(window_.pane(0).title, "indexed.pdf");
  EXPECT_TRUE(window_.toasts.empty());

  // Two unindexed PDFs of the same name: a pin of one is not the other's page.
  viewer_->open_dropped_file(one);
  loop_.settle();
  EXPECT_EQ(window_.toasts.back(),
            "Opened one.pdf \u2014 drop its folder here to add it to your search index");
  wait_for_page(0, 1);
  viewer_->pin_page(*viewer_->pane_request(0));
  EXPECT_TRUE(window_.pane(0).pinned);
  viewer_->open_dropped_pdf(two, std::nullopt);
  wait_for_page(0, 1);
  EXPECT_EQ(window_.pane(0).source_path, QString::fromStdString(two.string()));
  EXPECT_FALSE(window_.pane(0).pinned);
  viewer_->pin_page(*viewer_->pane_request(0));
  EXPECT_EQ(pins_->size(), 2u);
}

}  // namespace
}  // namespace vorn::app
