// The figure-layout step over a real index and the program's own worker running the generated
// layout model: what is stored follows the pictures on the pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/indexer/background.h"
#include "core/indexer/index_files.h"
#include "core/indexer/layout_step.h"
#include "core/platform/path_key.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/layout_model.h"
#include "tests/support/required_setup.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using vorn::testing::ColourPage;

class LayoutPassTest : public testing::IndexerTest {
 protected:
  void SetUp() override {
    auto resources =
        vorn::testing::make_layout_resources(VORN_RESOURCE_DIR, tree_.path() / "resources");
    if (!resources) VORN_SKIP_UNLESS_CI() << "cannot write or run an ONNX model here";
    env_.set("VORNPDF_RESOURCE_DIR", resources->string());
    env_.set("VORNPDF_OCR_GPU", "0");
    IndexerTest::SetUp();
  }

  void index(const fs::path& path, const std::vector<ColourPage>& pages) {
    index(path, vorn::testing::make_colour_pdf(pages));
  }
  void index(const fs::path& path, const std::string& pdf) {
    testing::write_file(path, pdf);
    ASSERT_TRUE(index_pdf_files(
        *handle_, {ScannedFile{platform::make_path_key(path), 1, fs::file_size(path), 0}}));
  }

  void exec(const std::string& sql) {
    auto writer = db_->lock();
    auto r = writer.conn().exec_batch(sql);
    if (!r) ADD_FAILURE() << sql << ": " << r.error().message;
  }

  void index_picture_and_text_pages();
  std::int64_t waiting() { return query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"); }

  struct Figure {
    std::int64_t page;
    std::string label;
    double x0, y0, x1, y1;
  };
  std::vector<Figure> figures() {
    auto writer = db_->lock();
    auto stmt = writer.conn().prepare(
        "SELECT page_num, label, x0, y0, x1, y1 FROM figures ORDER BY page_num, id");
    std::vector<Figure> out;
    if (!stmt) return out;
    while (stmt->step().value_or(false)) {
      out.push_back({stmt->get_int64(0).value_or(0), stmt->get_text(1).value_or(""),
                     stmt->get_double(2).value_or(-1), stmt->get_double(3).value_or(-1),
                     stmt->get_double(4).value_or(-1), stmt->get_double(5).value_or(-1)});
    }
    return out;
  }

  vorn::testing::ScopedEnv env_;  // restored after the pool is gone
};

ColourPage text_page(std::vector<std::string> lines) { return ColourPage{612, 792, lines, {}, ""}; }

// A page with a blue picture and a page of text, both waiting for layout.
void LayoutPassTest::index_picture_and_text_pages() {
  index(docs_ / "report.pdf",
        {ColourPage{612,
                    792,
                    {"Figure 1 shows the blue picture above"},
                    vorn::testing::solid_picture(vorn::testing::kBlue, 153, 396, 306, 198),
                    ""},
         text_page({"Plain words on a page of text only", "and a second line of them"})});
}

TEST_F(LayoutPassTest, FiguresFoundOnTheRenderedPagesAreStoredAndEveryPageEndsDone) {
  auto& handle = start();
  index(docs_ / "report.pdf",
        {
            ColourPage{612,
                       792,
                       {"Figure 1 shows the blue picture above"},
                       vorn::testing::solid_picture(vorn::testing::kBlue, 153, 396, 306, 198),
                       "Blue test picture"},
            // Two lines of text: the page is rendered and analysed, and the model finds nothing.
            text_page({"Plain words on a page of text only", "and a second line of them"}),
            ColourPage{612,
                       792,
                       {"A grey picture of the same size"},
                       vorn::testing::solid_picture(vorn::testing::kGrey, 153, 396, 306, 198),
                       ""},
            text_page({}),  // blank: never sent to the worker
            text_page({"Fifth page of running text"}),
            text_page({"Sixth page of running text"}),
            text_page({"Seventh page of running text"}),
            ColourPage{612,
                       792,
                       {"Table 1 lists the red values"},
                       vorn::testing::solid_picture(vorn::testing::kRed, 72, 72, 468, 144),
                       ""},
        });
  // The blank page holds nothing for OCR to read, so it is not queued either.
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 0);
  // ...and nothing on it waits for layout: seven pages do.
  ASSERT_EQ(waiting(), 7);
  drain_events();

  handle.set_pending(Pass::Layout, true);
  std::vector<std::uint64_t> reported;
  int steps = 0;
  while (run_layout_step(handle)) {
    ++steps;
    for (const auto& e : drain_events()) {
      if (const auto* p = std::get_if<event::LayoutPending>(&e)) reported.push_back(p->pages);
    }
  }
  // Six pages a batch, the blank one left out: pages 1-7, then page 8.
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(waiting(), 0);
  EXPECT_FALSE(handle.is_pending(Pass::Layout));

  const auto found = figures();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].page, 1);
  EXPECT_EQ(found[0].label, "image");
  EXPECT_NEAR(found[0].x0, 0.25, 0.01);
  EXPECT_NEAR(found[0].y0, 0.25, 0.01);
  EXPECT_NEAR(found[0].x1, 0.75, 0.01);
  EXPECT_NEAR(found[0].y1, 0.5, 0.01);
  EXPECT_EQ(found[1].page, 8);
  EXPECT_EQ(found[1].label, "table");
  EXPECT_NEAR(found[1].x0, 72.0 / 612, 0.01);
  EXPECT_NEAR(found[1].y0, (792.0 - 216) / 792, 0.01);
  EXPECT_NEAR(found[1].x1, 540.0 / 612, 0.01);
  EXPECT_NEAR(found[1].y1, (792.0 - 72) / 792, 0.01);
  EXPECT_EQ(text_of("SELECT text FROM figures WHERE page_num = 1"), "Blue test picture");
  // The search words of each label reach the page's tags.
  auto tags = [&](int page) {
    return text_of(
        "SELECT p.tags FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid WHERE m.page_num "
        "= " +
        std::to_string(page));
  };
  EXPECT_NE(tags(1).find("picture"), std::string::npos) << tags(1);
  EXPECT_NE(tags(8).find("table"), std::string::npos) << tags(8);
  EXPECT_EQ(tags(2).find("picture"), std::string::npos) << tags(2);
}

TEST_F(LayoutPassTest, FigureOnAScannedPageTakesItsTextFromTheRecognisedWords) {
  auto& handle = start();
  auto picture = vorn::testing::blue_picture_with_words("Gain curve", 306, 198);
  ASSERT_TRUE(picture);
  picture->x = 153, picture->y = 396;
  auto scan = vorn::testing::scanned_copy(vorn::testing::make_colour_pdf(
      {ColourPage{612, 792, {"Quarterly report of the gains"}, *picture, ""}}));
  ASSERT_TRUE(scan);
  index(docs_ / "scan.pdf", *scan);
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1);
  handle.set_pending(Pass::Ocr, true);
  ASSERT_TRUE(run_background_step(handle, BackgroundWorkKind::Ocr));
  const std::string body = text_of("SELECT lower(body) FROM pages_fts");
  ASSERT_NE(body.find("curve"), std::string::npos) << "the OCR did not read the picture: " << body;
  ASSERT_TRUE(handle.is_pending(Pass::Layout));

  ASSERT_TRUE(run_layout_step(handle));
  EXPECT_EQ(waiting(), 0);
  const auto found = figures();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].label, "image");
  EXPECT_NEAR(found[0].x0, 0.25, 0.01);
  EXPECT_NEAR(found[0].y0, 0.25, 0.01);
  EXPECT_NEAR(found[0].x1, 0.75, 0.01);
  EXPECT_NEAR(found[0].y1, 0.5, 0.01);
  // The recognised words inside the picture, and none of the line above it.
  const std::string text = text_of("SELECT lower(text) FROM figures");
  EXPECT_NE(text.find("curve"), std::string::npos) << text;
  EXPECT_EQ(text.find("quarterly"), std::string::npos) << text;
}

TEST_F(LayoutPassTest, QuittingBeforeTheAnswerLeavesEveryPageWaiting) {
  auto& handle = start();
  index_picture_and_text_pages();
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 0);
  signal_indexer_shutdown(handle);
  worker::shut_down_worker_pool(*pool_);
  handle.set_pending(Pass::Layout, true);
  EXPECT_FALSE(run_layout_step(handle));
  EXPECT_EQ(waiting(), 2);
  EXPECT_TRUE(figures().empty());
}

TEST_F(LayoutPassTest, QuittingWhileTheWorkerDetectsLeavesEveryPageWaiting) {
  auto stalling = vorn::testing::make_layout_resources(VORN_RESOURCE_DIR, tree_.path() / "stalling",
                                                       {.input_size = std::nullopt, .stall = true});
  ASSERT_TRUE(stalling);
  env_.set("VORNPDF_RESOURCE_DIR", stalling->string());
  auto& handle = start();
  index_picture_and_text_pages();
  handle.set_pending(Pass::Layout, true);
  std::atomic<bool> stepped = false;
  bool handled = true;
  std::thread step([&] {
    handled = run_layout_step(handle);
    stepped = true;
  });
  // Until the request has reached the worker, whose stalling model keeps it there.
  ASSERT_TRUE(vorn::testing::wait_until(
      [&] { return pool_->worker_busy(worker::WorkerRole::Background) || stepped.load(); }));
  EXPECT_FALSE(stepped.load());
  signal_indexer_shutdown(handle);
  worker::shut_down_worker_pool(*pool_);
  step.join();
  EXPECT_FALSE(handled);
  EXPECT_EQ(waiting(), 2);
  EXPECT_TRUE(figures().empty());
}

}  // namespace
}  // namespace vorn::indexer
