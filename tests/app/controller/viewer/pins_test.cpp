#include "app/controller/viewer/pins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/captured_log.h"
#include "tests/support/files.h"

namespace vorn::app {
namespace {

TEST(PinLabel, OutlineEntryOrFileStemCutAt32) {
  EXPECT_EQ(make_pin_label(nullptr, 3, "report.final.pdf"), "report.final");
  EXPECT_EQ(make_pin_label(nullptr, 3, ".profile"), ".profile");
  EXPECT_EQ(make_pin_label(nullptr, 3, "notes"), "notes");
  EXPECT_EQ(make_pin_label(nullptr, 3, ".."), "..");
  EXPECT_EQ(make_pin_label(nullptr, 3, ""), "");
  const std::vector<protocol::OutlineEntry> outline{
      {"Intro", 1, 0}, {"Motors", 5, 0}, {"Drivers", 5, 1}, {"Later", 9, 0}};
  EXPECT_EQ(make_pin_label(&outline, 7, "x.pdf"), "Drivers");
  const std::vector<protocol::OutlineEntry> late{{"Later", 9, 0}};
  EXPECT_EQ(make_pin_label(&late, 2, "x.pdf"), "x");
  // Past the end of an outline read only in part the page is named by its file.
  const std::vector<protocol::OutlineEntry> cut{{"Intro", 1, 0}, protocol::outline_end_mark(4)};
  EXPECT_EQ(make_pin_label(&cut, 3, "x.pdf"), "Intro");
  EXPECT_EQ(make_pin_label(&cut, 6, "x.pdf"), "x");
  const std::vector<protocol::OutlineEntry> long_title{{std::string(40, 'a'), 1, 0}};
  EXPECT_EQ(make_pin_label(&long_title, 1, "x.pdf"), std::string(32, 'a') + "\u2026");
  std::string wide;
  for (int i = 0; i < 33; ++i) wide += "\u00E9";
  const std::vector<protocol::OutlineEntry> accents{{wide, 1, 0}};
  EXPECT_EQ(make_pin_label(&accents, 1, "x.pdf"), wide.substr(0, 64) + "\u2026");
}

// A pane opened from a pin names the file as a pane opened from a result does, also where a
// section gave the pin its label: the header shows the section beside the name.
TEST(PinTitle, TheFileNameAsAPaneOpenedFromAResult) {
  EXPECT_EQ(pin_title({"/d/nssample.pdf", "nssample.pdf", "nssample", 3, 6}), "nssample.pdf");
  EXPECT_EQ(pin_title({"/d/nssample.pdf", "nssample.pdf", "Figures", 3, 6}), "nssample.pdf");
  const std::string long_name = std::string(40, 'n') + ".pdf";
  EXPECT_EQ(pin_title({"/d/" + long_name, long_name, std::string(32, 'n') + "\u2026", 3, 6}),
            long_name);
  EXPECT_EQ(pin_title({"/d/x.pdf", "", "x", -1, 1}), "x");  // no file name known
}

TEST(PinMatching, FileIdOrPathForUnindexedFiles) {
  PinEntry pin{"/drop/a.pdf", "a.pdf", "a", -1, 2};
  EXPECT_TRUE(pin_names_page(pin, -1, "/drop/a.pdf", 2));
  EXPECT_FALSE(pin_names_page(pin, -1, "/drop/b.pdf", 2));  // two dropped PDFs stay apart
  EXPECT_FALSE(pin_names_page(pin, -1, "/drop/a.pdf", 3));
  PinEntry indexed{"/docs/a.pdf", "a.pdf", "a", 5'000'000'000, 2};
  EXPECT_TRUE(pin_names_page(indexed, 5'000'000'000, "/elsewhere/a.pdf", 2));
  EXPECT_FALSE(pin_names_page(indexed, 705'032'704, "/docs/a.pdf", 2));  // low 32 bits only
  // A pin the index forgot names its page by path, whatever id the file has now.
  EXPECT_TRUE(pin_names_page(pin, 7, "/drop/a.pdf", 2));
  EXPECT_FALSE(pin_names_page(pin, 7, "/drop/b.pdf", 2));
}

config::PinnedPages stored_pins(int count, const std::filesystem::path& folder = "/docs") {
  config::PinnedPages pages;
  for (int i = 1; i <= count; ++i) {
    pages.pins.push_back({folder / ("f" + std::to_string(i) + ".pdf"),
                          static_cast<std::uint32_t>(i), "label " + std::to_string(i)});
  }
  return pages;
}

// The index confirms f1, f5 to f8 and f10; it does not hold f2 and f4, and f3's lookup fails.
Result<std::optional<std::pair<std::int64_t, std::string>>> lookup_f(
    const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "f3.pdf") return make_error("database is locked");
  if (name == "f2.pdf" || name == "f4.pdf") return std::nullopt;
  return std::make_pair(std::int64_t{100} + name[1] - '0', "Indexed " + name);
}

// A pin the index does not hold stays while its file is still there (the index is being
// rebuilt) or the lookup failed, marked stale; one whose file is gone takes none of the 8
// places. Only the first 8 records are read.
TEST(PinLoading, DropsPinsWhoseFileIsGoneAndKeepsThoseTheIndexCannotConfirm) {
  const std::filesystem::path folder = testing::make_temp_folder("pins");
  testing::write_file(folder / "f2.pdf", "%PDF-1.4\n");  // on disk, not (yet) indexed
  const auto pins = load_and_check_pins(stored_pins(10, folder), lookup_f);
  std::vector<std::string> names;
  for (const PinEntry& pin : pins) names.push_back(pin.path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"f1.pdf", "f2.pdf", "f3.pdf", "f5.pdf", "f6.pdf",
                                             "f7.pdf", "f8.pdf"}));
  ASSERT_EQ(pins.size(), 7u);
  EXPECT_FALSE(pins[0].stale);
  EXPECT_EQ(pins[0].file_id, 101);
  EXPECT_EQ(pins[0].file_name, "Indexed f1.pdf");
  EXPECT_TRUE(pins[1].stale);
  EXPECT_TRUE(pins[2].stale);
  EXPECT_EQ(pins[2].label, "label 3");
  EXPECT_FALSE(pins[3].stale);
  EXPECT_EQ(pins[6].page, 8u);
  std::filesystem::remove_all(folder);
}

// A path that holds a NUL names no file, however the index would read its text: the pin goes.
TEST(PinLoading, APathHoldingNulNamesNoFile) {
  const std::filesystem::path folder = testing::make_temp_folder("pins");
  testing::write_file(folder / "plain2.pdf", "%PDF-1.4\n");
  int lookups = 0;
  const FileLookup indexed = [&](const std::filesystem::path&)
      -> Result<std::optional<std::pair<std::int64_t, std::string>>> {
    ++lookups;
    return std::make_pair(std::int64_t{2}, std::string("plain2.pdf"));
  };
  config::PinnedPages stored;
  stored.pins.push_back({folder / std::string("plain2.pdf\0junk.pdf", 19), 1, "junk"});
  stored.pins.push_back({folder / "plain2.pdf", 2, "plain2"});
  const auto pins = load_and_check_pins(stored, indexed);
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].path, folder / "plain2.pdf");
  EXPECT_EQ(lookups, 1);
  std::filesystem::remove_all(folder);
}

TEST(PinBook, LimitOrderRemoveAndRecheck) {
  PinBook book({}, nullptr, nullptr);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_TRUE(book.append(
        {"/docs/f.pdf", "f.pdf", "p" + std::to_string(i), 7, static_cast<std::uint32_t>(i)}));
  }
  EXPECT_FALSE(book.append({"/docs/f.pdf", "f.pdf", "p9", 7, 9}));
  EXPECT_EQ(book.size(), 8u);
  EXPECT_EQ(book.find(7, "/docs/f.pdf", 3), 2u);
  EXPECT_FALSE(book.remove(-1));
  EXPECT_FALSE(book.remove(8));
  EXPECT_TRUE(book.remove(0));
  EXPECT_EQ(book.at(0)->label, "p2");
  EXPECT_EQ(book.size(), 7u);

  // The index is deleted: every pin stays, stale; the rebuilt index confirms them again.
  book.recheck(
      [](const std::filesystem::path&)
          -> Result<std::optional<std::pair<std::int64_t, std::string>>> { return std::nullopt; });
  ASSERT_EQ(book.size(), 7u);
  EXPECT_TRUE(book.at(0)->stale);
  EXPECT_EQ(book.at(0)->file_id, -1);  // the old id may name another file after the rebuild
  EXPECT_TRUE(book.find(9, book.at(0)->path, book.at(0)->page).has_value());
  book.recheck([](const std::filesystem::path&)
                   -> Result<std::optional<std::pair<std::int64_t, std::string>>> {
    return std::make_pair(std::int64_t{42}, std::string("f.pdf"));
  });
  EXPECT_FALSE(book.at(6)->stale);
  EXPECT_EQ(book.at(6)->file_id, 42);
}

TEST(PinBook, AnOlderSaveNeverLandsLast) {
  // Saves run on threads that start in the reverse order of issue: the first save (one pin)
  // runs last and must not overwrite the second (two pins).
  std::vector<std::function<void()>> jobs;
  std::vector<std::size_t> written;
  std::mutex written_mutex;
  PinBook book(
      {},
      [&](const config::PinnedPages& pages) -> Result<void> {
        std::lock_guard lock(written_mutex);
        written.push_back(pages.pins.size());
        return {};
      },
      [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  book.append({"/docs/a.pdf", "a.pdf", "a", 1, 1});
  book.save_in_background();
  book.append({"/docs/b.pdf", "b.pdf", "b", 2, 1});
  book.save_in_background();
  ASSERT_EQ(jobs.size(), 2u);
  jobs[1]();
  jobs[0]();
  book.wait_for_saves();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written.back(), 2u);
}

TEST(PinBook, AFailedSaveKeepsThePinsAndTheNextSaveWrites) {
  int calls = 0;
  PinBook book(
      {},
      [&](const config::PinnedPages&) -> Result<void> {
        if (++calls == 1) return make_error("disk full");
        return {};
      },
      nullptr);
  book.append({"/docs/a.pdf", "a.pdf", "a", 1, 1});
  book.save_in_background();
  EXPECT_EQ(book.size(), 1u);
  book.append({"/docs/b.pdf", "b.pdf", "b", 2, 1});
  book.save_in_background();
  EXPECT_EQ(calls, 2);
}

// A file that cannot be written is told once when its saves start failing, not at every retry
// (a retry runs every 10 s while the window is open); once it failed again after a success, it
// is told again.
TEST(OrderedSaves, AFailingFileIsLoggedOnceWhenItStartsFailing) {
  const testing::CapturedLog log("vornpdf::controller");
  const auto told = [&] {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line == "Could not save pins: pins.json: disk full";
    });
  };
  bool full = true;
  OrderedSaves<int> saves(
      [&](const int&) -> Result<void> {
        if (full) return make_error("pins.json: disk full");
        return {};
      },
      nullptr, "Could not save pins");
  saves.save(1);
  for (int retry = 0; retry < 5; ++retry) saves.save_again_if_failed(1);
  saves.save(2);
  saves.save_if_due(2);
  EXPECT_EQ(told(), 1);
  EXPECT_TRUE(saves.due());
  full = false;
  saves.save_again_if_failed(2);
  EXPECT_FALSE(saves.due());
  full = true;
  saves.save(3);
  saves.save_again_if_failed(3);
  EXPECT_EQ(told(), 2);
}

}  // namespace
}  // namespace vorn::app
