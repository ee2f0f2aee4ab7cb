// Pins made while pins.json is still being read join the stored pins instead of replacing them.
#include <gtest/gtest.h>

#include <QTest>

#include "app/controller/context.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/viewer/pins.h"
#include "app/controller/viewer/viewer.h"
#include "core/config/lists.h"
#include "support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> stored_labels(const config::AppFolders& folders) {
  std::vector<std::string> labels;
  for (const config::PinRef& pin : config::load_pins(folders).pins) labels.push_back(pin.label);
  return labels;
}

TEST(PinsWhileLoading, APinMadeBeforeTheLoadEndsKeepsTheStoredPins) {
  testing::TempHome home;
  const config::AppFolders folders{home.path() / "config", home.path() / "data"};
  ASSERT_TRUE(config::save_pins(
      folders, {{{"/docs/a.pdf", 2, "stored a"}, {"/docs/b.pdf", 5, "stored b"}}}));

  Controller c;
  c.set_folders(folders);
  install_callbacks(c);
  // The stored pins are read on the pool and handed to the GUI thread, which has not run yet:
  // this pin comes first.
  PreviewRequest request;
  request.path = "/docs/new.pdf";
  request.file_name = "new.pdf";
  request.page = 3;
  controller_viewer(c).pin_page(request);
  // Pinning a stored page again before the load ends counts once.
  PreviewRequest again;
  again.path = "/docs/b.pdf";
  again.file_name = "b.pdf";
  again.page = 5;
  controller_viewer(c).pin_page(again);

  const std::vector<std::string> expected = {"stored a", "stored b", "new"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return c.state().pin_rows()->count() == 3; }, 20'000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored_labels(folders) == expected; }, 20'000))
      << stored_labels(folders).size() << " pins stored";
  ASSERT_EQ(c.state().pin_rows()->count(), 3);
  EXPECT_EQ(c.state().pin_rows()->rows()[2].label, QStringLiteral("new"));
}

TEST(PinsWhileLoading, NothingChangedMeansNothingSavedAndAChangeIsSavedOnce) {
  int saves = 0;
  PinBook book(
      {},
      [&](const config::PinnedPages&) -> Result<void> {
        ++saves;
        return {};
      },
      nullptr);
  book.begin_loading();
  book.finish_loading({{"/docs/a.pdf", "a.pdf", "a", 1, 1}});
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(book.size(), 1u);

  book.begin_loading();
  book.append({"/docs/b.pdf", "b.pdf", "b", 2, 4});
  book.save_in_background();
  book.save_in_background();
  EXPECT_EQ(saves, 0);
  std::vector<PinEntry> stored;
  for (int i = 0; i < 8; ++i) {
    stored.push_back({"/docs/s" + std::to_string(i) + ".pdf", "s.pdf", "s", 10 + i, 1});
  }
  book.finish_loading(stored);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(book.size(), 8u);  // at most 8: the stored ones come first
  EXPECT_EQ(book.at(0)->label, "s");
}

}  // namespace
}  // namespace vorn::app
