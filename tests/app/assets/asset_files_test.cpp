// The committed UI images: mascot sheets, icons and shadows, read from the source tree the way the
// build packs them.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <array>
#include <string>

namespace {

constexpr int kCellWidth = 34;
constexpr int kCellHeight = 25;
// Frames per sprite row; the window's frame choice uses the same table (Theme.mascotFrames).
constexpr std::array<int, 16> kFrames = {48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16};

QString asset(const std::string& relative) {
  return QString::fromStdString(std::string(VORN_SOURCE_DIR) + "/app/ui/assets/" + relative);
}

QImage load(const std::string& relative) {
  QImage image(asset(relative));
  return image.convertToFormat(QImage::Format_ARGB32);
}

int opaque_pixels_in_cell(const QImage& sheet, int row, int frame) {
  int count = 0;
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) {
    for (int x = frame * kCellWidth; x < (frame + 1) * kCellWidth; ++x) {
      if (qAlpha(sheet.pixel(x, y)) != 0) ++count;
    }
  }
  return count;
}

TEST(MascotSheets, HaveTheCellGridAndFrameCounts) {
  for (const char* name : {"mascot/mole-dark.png", "mascot/mole-light.png"}) {
    SCOPED_TRACE(name);
    const QImage sheet = load(name);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 2448);
    EXPECT_EQ(sheet.height(), 400);
    for (int row = 0; row < static_cast<int>(kFrames.size()); ++row) {
      for (int frame = 0; frame < 72; ++frame) {
        const int opaque = opaque_pixels_in_cell(sheet, row, frame);
        if (frame < kFrames[row]) {
          EXPECT_GT(opaque, 0) << "row " << row << " frame " << frame << " is empty";
        } else {
          EXPECT_EQ(opaque, 0) << "row " << row << " frame " << frame << " beyond the row";
        }
      }
    }
  }
}

TEST(MascotSheets, ShareOneAlphaMaskAndUseOnlyWholePixels) {
  const QImage dark = load("mascot/mole-dark.png");
  const QImage light = load("mascot/mole-light.png");
  ASSERT_EQ(dark.size(), light.size());
  int differing = 0;
  int partial = 0;
  for (int y = 0; y < dark.height(); ++y) {
    for (int x = 0; x < dark.width(); ++x) {
      const int a = qAlpha(dark.pixel(x, y));
      if (a != qAlpha(light.pixel(x, y))) ++differing;
      if (a != 0 && a != 255) ++partial;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(partial, 0) << "pixel art is drawn without anti-aliasing";
}

TEST(AppIcons, EverySizeIsASquareTileWithTransparentCorners) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    const QImage icon = load("icons/vornpdf-" + std::to_string(size) + ".png");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), size);
    EXPECT_EQ(icon.height(), size);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 8)), 255);
  }
}

TEST(ShadowImages, AreNinePatchesFadingFromTheMiddle) {
  for (const char* name :
       {"shadow-modal-dark", "shadow-modal-light", "shadow-drop-dark", "shadow-drop-light",
        "shadow-toast-dark", "shadow-toast-light", "shadow-toolbar", "shadow-selection",
        "shadow-stepper", "shadow-indexpanel-dark", "shadow-indexpanel-light", "shadow-knob",
        "shadow-page"}) {
    SCOPED_TRACE(name);
    const QImage image = load(std::string("shadows/") + name + ".png");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), image.height());
    ASSERT_EQ(image.width() % 2, 1) << "one middle row and column stretch";
    const int mid = image.width() / 2;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(mid, mid)), 0);
    // Alpha never grows towards the edge along the middle row.
    for (int x = 1; x <= mid; ++x) {
      EXPECT_LE(qAlpha(image.pixel(x - 1, mid)), qAlpha(image.pixel(x, mid))) << "x " << x;
    }
  }
}

}  // namespace
