// The system's folder dialog as the settings and the setup open it: in the home folder at
// first, never in the process's working folder, then where the user chose a folder last.
#include "app/controller/pickers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <filesystem>
#include <optional>

#include "app/controller/context.h"
#include "tests/support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

QFileDialog* open_dialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// The working folder for the test's span, then back.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : was_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(was_); }

 private:
  fs::path was_;
};

TEST(FolderPicker, OpensInTheHomeFolderThenWhereAFolderWasChosenLast) {
  testing::TempHome home;
  const fs::path elsewhere = home.path() / "elsewhere";
  const fs::path papers = home.path() / "Papers";
  fs::create_directories(elsewhere);
  fs::create_directories(papers);
  const WorkingFolder working(elsewhere);
  Controller controller;

  std::optional<fs::path> answer;
  int answers = 0;
  const auto ask = [&] {
    pickers(controller)
        .choose_folder(QString::fromLatin1(kAddFolderTitle), [&](std::optional<fs::path> folder) {
          answer = std::move(folder);
          ++answers;
        });
  };

  ask();
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = open_dialog()) != nullptr; }, 10'000));
  EXPECT_EQ(dialog->directory().absolutePath(),
            QDir(QString::fromStdString(home.path())).absolutePath());
  dialog->setDirectory(QString::fromStdString(papers.string()));
  dialog->selectFile(QString::fromStdString(papers.string()));
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 10'000));
  ASSERT_TRUE(answer);
  EXPECT_EQ(fs::path(*answer), papers);

  // Cancelled, the dialog forgets nothing.
  for (int round = 0; round < 2; ++round) {
    ask();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = open_dialog()) != nullptr; }, 10'000));
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(papers.string()));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2 + round; }, 10'000));
    EXPECT_FALSE(answer);
  }

  // A folder chosen last that has gone since: the home folder again.
  fs::remove(papers);
  ask();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = open_dialog()) != nullptr; }, 10'000));
  EXPECT_EQ(dialog->directory().absolutePath(),
            QDir(QString::fromStdString(home.path())).absolutePath());
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 4; }, 10'000));
}

}  // namespace
}  // namespace vorn::app
