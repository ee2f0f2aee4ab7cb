// Paths dropped onto the real window, through its drop handler: what a file manager hands over
// when the user lets go of a folder, a link or a file over the window.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <vector>

#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

class DroppedPaths : public testing::WindowHarness {
 protected:
  // A drop of `paths` in the middle of the window, as the window system delivers it.
  void drop(const std::vector<fs::path>& paths) {
    QList<QUrl> urls;
    for (const fs::path& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF centre(window().width() / 2.0, window().height() / 2.0);
    QDropEvent event(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &event);
  }

  // The next toast's text after `serial`.
  QString toast_after(int serial) {
    (void)QTest::qWaitFor([&] { return state().toast_serial() != serial; }, 20'000);
    return state().toast_serial() != serial ? state().toast_text() : QString();
  }
};

// ~/Documents a link to a folder on another disk, as many Linux homes have it: dropped, it is
// added as "Add folder" adds it (under the name the user sees) and its PDFs are indexed. A link
// that leads nowhere is refused like any other path that is neither a folder nor a PDF.
TEST_F(DroppedPaths, ALinkToAFolderIsAddedAsTheFolder) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("ampere.pdf", {"Ampere turns in a coil"});
  const fs::path target = home() / "data" / "Documents";
  fs::create_directories(target);
  fs::rename(pdfs() / "ampere.pdf", target / "ampere.pdf");
  const fs::path link = home() / "Documents";
  fs::create_directory_symlink(target, link);
  const fs::path broken = home() / "Old";
  fs::create_directory_symlink(home() / "gone", broken);
  start();
  ASSERT_TRUE(wait_until_idle(1));

  int serial = state().toast_serial();
  drop({link});
  EXPECT_EQ(toast_after(serial).toStdString(), "Indexing Documents");
  WAIT_TRUE(state().indexed_folders().contains(QString::fromStdString(link.string())));
  ASSERT_TRUE(wait_until_idle(2));

  serial = state().toast_serial();
  drop({broken});
  EXPECT_EQ(toast_after(serial).toStdString(), "Drop a folder or PDF file");
  EXPECT_FALSE(state().indexed_folders().contains(QString::fromStdString(broken.string())));
}

}  // namespace
}  // namespace vorn::app
