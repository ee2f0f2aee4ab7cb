#include "app/controller/viewer/clips_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::app {
namespace {

TEST(ClipSizes, NeverSmallerThanTheSelectionNor132By56) {
  EXPECT_EQ(grown_clip_size(40, 20), (ClipRect{0, 0, 132, 66}));
  EXPECT_EQ(grown_clip_size(400, 300), (ClipRect{0, 0, 400, 300}));
  EXPECT_EQ(grown_clip_size(10, 10), (ClipRect{0, 0, 132, 132}));
  EXPECT_EQ(grown_clip_size(264, 28), (ClipRect{0, 0, 528, 56}));
  EXPECT_EQ(grown_clip_size(0, -5), (ClipRect{0, 0, 132, 132}));
}

class RecordingClipsWindow final : public ClipsWindow {
 public:
  void insert_clip(int index, const QImage&, const QString& label, const ClipRect& rect) override {
    labels.insert(labels.begin() + index, label.toStdString());
    rects.insert(rects.begin() + index, rect);
  }
  void remove_clip(int index) override {
    labels.erase(labels.begin() + index);
    rects.erase(rects.begin() + index);
  }
  void set_clip_rect(int index, const ClipRect& rect) override { rects[index] = rect; }
  void resize(int w, int h) override {
    width = w;
    height = h;
  }
  void move_by(float dx, float dy) override {
    x += dx;
    y += dy;
  }
  void show_over(float px, float py) override {
    shown = true;
    x = px;
    y = py;
  }
  void hide() override { shown = false; }

  std::vector<std::string> labels;
  std::vector<ClipRect> rects;
  int width = 0, height = 0;
  float x = 0, y = 0;
  bool shown = false;
};

PreviewRequest page_of(std::uint32_t page) {
  PreviewRequest request;
  request.path = "/docs/report.pdf";
  request.file_name = "report.pdf";
  request.page = page;
  return request;
}

TEST(ClipBoard, CardsStackRightAlignedAndTheWindowFitsThem) {
  RecordingClipsWindow window;
  ClipBoard clip_board(window);
  clip_board.add(page_of(12), QImage(), 100, 50, 40, 20);
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.labels[0], "report.pdf, page 12");
  EXPECT_EQ(window.rects[0], (ClipRect{0, 0, 132, 66}));
  EXPECT_EQ(window.width, 132);
  // A second card 200 wide starts at x = -68: both shift right, the window moves left by 68.
  clip_board.add(page_of(3), QImage(), 0, 0, 200, 100);
  EXPECT_EQ(window.rects[0], (ClipRect{68, 0, 132, 66}));
  EXPECT_EQ(window.rects[1], (ClipRect{0, 66, 200, 100}));
  EXPECT_FLOAT_EQ(window.x, 100 - 68);
  EXPECT_EQ(window.width, 200);
  EXPECT_EQ(window.height, 166);
  EXPECT_EQ(clip_board.request(1)->page, 3u);

  // Closing every card hides the window; the next float shows it again over its selection.
  clip_board.remove(5);
  clip_board.remove(0);
  EXPECT_TRUE(window.shown);
  clip_board.remove(0);
  EXPECT_FALSE(window.shown);
  clip_board.add(page_of(4), QImage(), 300, 200, 150, 80);
  EXPECT_TRUE(window.shown);
  EXPECT_FLOAT_EQ(window.x, 300);
}

TEST(ClipBoard, MovesSnapWithinTwentyFourPixels) {
  RecordingClipsWindow window;
  ClipBoard clip_board(window);
  clip_board.add(page_of(1), QImage(), 0, 0, 200, 100);
  clip_board.move(0, 37, 12);  // a single card keeps the proposed place (then refits to 0, 0)
  EXPECT_EQ(window.rects[0], (ClipRect{0, 0, 200, 100}));
  clip_board.add(page_of(2), QImage(), 0, 0, 200, 100);  // below, at (0, 100)
  clip_board.move(1, 215, 10);  // near the first card's right edge (200) and top (0)
  EXPECT_EQ(window.rects[1].x, 200);
  EXPECT_EQ(window.rects[1].y, 0);
  EXPECT_EQ(window.width, 400);
  clip_board.move(1, 300, 300);  // far away: kept as proposed
  EXPECT_EQ(window.rects[1].x, 300);
  clip_board.resize(0, 10, 10);
  EXPECT_EQ(window.rects[0].width, 132);
  EXPECT_EQ(window.rects[0].height, 132);
}

}  // namespace
}  // namespace vorn::app
