#include "app/controller/viewer/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::app {
namespace {

TEST(LibraryRows, FolderRelativeToHome) {
  const std::optional<std::filesystem::path> home("/home/me");
  EXPECT_EQ(display_folder("/home/me/Documents/Papers", home), "Documents \u203A Papers");
  EXPECT_EQ(display_folder("/home/me", home), "Home");
  EXPECT_EQ(display_folder("/srv/library", home), "srv \u203A library");
  EXPECT_EQ(display_folder("/home/meg/x", home), "home \u203A meg \u203A x");
  EXPECT_EQ(display_folder("/home/me/x", std::filesystem::path("/home/me/")), "x");
  EXPECT_EQ(display_folder("/srv/x", std::nullopt), "srv \u203A x");
}

TEST(LibraryRows, NamesAreShownWithoutDirectionOrControlCharactersAndThePathStaysTrue) {
  const std::optional<std::filesystem::path> home("/home/me");
  const std::string path = "/home/me/\u202Eb\x07in/\u202ERTL-fdp.exe.pdf";
  const LibraryRowData row = make_library_row(path, false, home);
  EXPECT_EQ(row.name.toStdString(), "RTL-fdp.exe.pdf");
  EXPECT_EQ(row.folder.toStdString(), "b in");
  EXPECT_EQ(row.path.toStdString(), path);
  const LibraryRowData cut = make_library_row("/home/me/new\nname.pdf", true, home);
  EXPECT_EQ(cut.name.toStdString(), "new name.pdf");
}

TEST(LibraryBook, HistoryNewestFirstAtMostAHundred) {
  int saves = 0;
  LibraryBook book(
      {},
      [&](const config::Library&) -> Result<void> {
        ++saves;
        return {};
      },
      nullptr);
  EXPECT_TRUE(book.note_recent("/docs/a.pdf"));
  EXPECT_FALSE(book.note_recent("/docs/a.pdf"));  // already first: no change, no save
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(book.note_recent("/docs/b.pdf"));
  EXPECT_TRUE(book.note_recent("/docs/a.pdf"));
  auto history = book.snapshot().history;
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0], "/docs/a.pdf");
  for (int i = 0; i < 120; ++i) book.note_recent("/docs/n" + std::to_string(i) + ".pdf");
  history = book.snapshot().history;
  EXPECT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front(), "/docs/n119.pdf");
  EXPECT_TRUE(book.remove_recent("/docs/n119.pdf"));
  EXPECT_FALSE(book.remove_recent("/docs/n119.pdf"));
  EXPECT_TRUE(book.clear_history());
  EXPECT_FALSE(book.clear_history());  // nothing to clear: no toast, no save
}

TEST(LibraryBook, FavouritesToggleAndRows) {
  LibraryBook book({}, nullptr, nullptr);
  EXPECT_TRUE(book.toggle_favourite("/docs/a.pdf"));
  EXPECT_TRUE(book.toggle_favourite("/docs/b.pdf"));
  EXPECT_TRUE(book.is_favourite("/docs/a.pdf"));
  EXPECT_FALSE(book.toggle_favourite("/docs/a.pdf"));
  EXPECT_FALSE(book.is_favourite("/docs/a.pdf"));
  EXPECT_TRUE(book.toggle_favourite("/docs/a.pdf"));
  book.note_recent("/home/me/Papers/c.pdf");
  book.note_recent("/docs/a.pdf");
  const auto home = std::optional<std::filesystem::path>("/home/me");
  const auto rows = book.history_rows(home);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "a.pdf");
  EXPECT_TRUE(rows[0].favourite);
  EXPECT_EQ(rows[1].folder, "Papers");
  EXPECT_FALSE(rows[1].favourite);
  const auto favourites = book.favourite_rows(home);
  ASSERT_EQ(favourites.size(), 2u);
  EXPECT_EQ(favourites[0].path, "/docs/a.pdf");  // starred again: first
}

}  // namespace
}  // namespace vorn::app
