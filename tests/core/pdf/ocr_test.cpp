// OCR start with its GPU attempt marker, and the OCR request, over a fake OCR engine: the
// engine of the OCR models is not part of these tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/config/app_folders.h"
#include "core/ocr/recognizer.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/ocr_request.h"
#include "core/worker/ocr_start.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace vorn::testing;

// What the fake engines did, shared by all engines one factory made.
struct FakeLog {
  std::vector<bool> builds;  // on_gpu of each build request
  std::vector<std::pair<std::uint32_t, std::uint32_t>> images;
  bool gpu_build_fails = false;
  bool cpu_build_fails = false;
  bool gpu_read_fails = false;
  std::vector<protocol::OcrWordBox> boxes = {{"Total", {0, 0, 0.5f, 0.5f}},
                                             {"12 V", {0.5f, 0.5f, 1, 1}}};
};

class FakeEngine : public ocr::OcrEngine {
 public:
  FakeEngine(std::shared_ptr<FakeLog> log, bool gpu) : log_(std::move(log)), gpu_(gpu) {}
  bool on_gpu() const override { return gpu_; }
  Result<std::vector<protocol::OcrWordBox>> read_image(const ocr::RgbImage& image) override {
    log_->images.emplace_back(image.width, image.height);
    if (gpu_ && log_->gpu_read_fails) return make_error("device lost");
    return log_->boxes;
  }

 private:
  std::shared_ptr<FakeLog> log_;
  bool gpu_;
};

ocr::OcrEngineFactory fake_factory(std::shared_ptr<FakeLog> log) {
  return [log](const fs::path&, bool gpu) -> Result<std::unique_ptr<ocr::OcrEngine>> {
    log->builds.push_back(gpu);
    if (gpu && log->gpu_build_fails) return make_error(std::string(kNoGpuAdapter));
    if (!gpu && log->cpu_build_fails) return make_error("cpu build failed");
    return std::make_unique<FakeEngine>(log, gpu);
  };
}

// A resource folder with (empty) OCR model files, a throw-away home for the marker, and no
// choice made through VORNPDF_OCR_GPU.
class OcrStart : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_ = vorn::testing::make_temp_folder("ocr-resources");
    fs::create_directories(resources_ / "models");
    for (auto f : {kDetectionModelFile, kRecognitionModelFile, kOcrDictionaryFile}) {
      std::ofstream(resources_ / "models" / std::string(f)) << "x";
    }
    env_.set("VORNPDF_RESOURCE_DIR", resources_.string());
    env_.set("VORNPDF_OCR_GPU", std::nullopt);
    engines_.create_ocr_engine = fake_factory(log_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(resources_, ec);
  }
  fs::path marker() { return *config::get_ocr_gpu_attempts_path(); }
  std::string marker_text() {
    std::ifstream in(marker());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write_marker(const std::string& text) { std::ofstream(marker()) << text; }

  TempHome home_;
  ScopedEnv env_;
  fs::path resources_;
  std::shared_ptr<FakeLog> log_ = std::make_shared<FakeLog>();
  WorkerEngines engines_;
};

TEST(OcrGpuAttempts, MarkerCountIsReadOnlyForTheSameStamp) {
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 1", "0.6.1-42"), 1u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42  1 ", "0.6.1-42"), 1u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 +2", "0.6.1-42"), 2u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-43 1", "0.6.1-42"), 0u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 x", "0.6.1-42"), 0u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 -1", "0.6.1-42"), 0u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 +", "0.6.1-42"), 0u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42", "0.6.1-42"), 0u);
  EXPECT_EQ(parse_ocr_gpu_attempts("0.6.1-42 99999999999", "0.6.1-42"), 0u);
}

TEST_F(OcrStart, TwoCountedGpuAttemptsThenTheCpu) {
  const std::string stamp = make_ocr_runtime_stamp();
  ASSERT_TRUE(ensure_ocr_engine(engines_));
  EXPECT_EQ(marker_text(), stamp + " 1");
  EXPECT_TRUE(engines_.ocr_engine->on_gpu());
  // A second start in the same worker does nothing.
  ASSERT_TRUE(ensure_ocr_engine(engines_));
  EXPECT_EQ(log_->builds.size(), 1u);

  // The next worker (its engine never read an image) counts again, the one after uses the CPU.
  WorkerEngines second;
  second.create_ocr_engine = fake_factory(log_);
  ASSERT_TRUE(ensure_ocr_engine(second));
  EXPECT_EQ(marker_text(), stamp + " 2");
  WorkerEngines third;
  third.create_ocr_engine = fake_factory(log_);
  ASSERT_TRUE(ensure_ocr_engine(third));
  EXPECT_FALSE(third.ocr_engine->on_gpu());
  EXPECT_EQ(marker_text(), stamp + " 2");

  // A marker of another runtime counts as 0.
  write_marker("0.0.1-1 5");
  WorkerEngines fourth;
  fourth.create_ocr_engine = fake_factory(log_);
  ASSERT_TRUE(ensure_ocr_engine(fourth));
  EXPECT_TRUE(fourth.ocr_engine->on_gpu());
}

TEST_F(OcrStart, GpuStartFailureFallsBackToTheCpuAndSetsTheMarkerToTheLimit) {
  log_->gpu_build_fails = true;
  ASSERT_TRUE(ensure_ocr_engine(engines_));
  EXPECT_FALSE(engines_.ocr_engine->on_gpu());
  EXPECT_EQ(log_->builds, (std::vector<bool>{true, false}));
  EXPECT_EQ(marker_text(), make_ocr_runtime_stamp() + " 2");
}

TEST_F(OcrStart, EnvironmentChoiceSkipsTheMarker) {
  env_.set("VORNPDF_OCR_GPU", "0");
  ASSERT_TRUE(ensure_ocr_engine(engines_));
  EXPECT_FALSE(engines_.ocr_engine->on_gpu());
  EXPECT_FALSE(fs::exists(marker()));
  for (const char* value : {"1", "yes", ""}) {
    env_.set("VORNPDF_OCR_GPU", value);
    WorkerEngines engines;
    engines.create_ocr_engine = fake_factory(log_);
    ASSERT_TRUE(ensure_ocr_engine(engines));
    EXPECT_TRUE(engines.ocr_engine->on_gpu()) << value;
    EXPECT_FALSE(fs::exists(marker()));
  }
}

TEST_F(OcrStart, MissingModelFileFailsForTheWholeWorker) {
  fs::remove(resources_ / "models" / std::string(kOcrDictionaryFile));
  auto first = ensure_ocr_engine(engines_);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "OCR models not found in " + (resources_ / "models").string() +
                                       ". Run fetch-runtime first.");
  EXPECT_EQ(ensure_ocr_engine(engines_).error().message, "OCR initialization previously failed");
  EXPECT_TRUE(log_->builds.empty());
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(OcrStart, ThisPlatformHasNoGpuAdapter) {
  auto gpu = create_model_ocr_engine(resources_ / "models", true);
  ASSERT_FALSE(gpu);
  EXPECT_EQ(gpu.error().message, "no hardware GPU adapter");
}

TEST(OcrGeometry, WholePageSizesFollowDpiUpTo2200Pixels) {
  using P = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(whole_page_ocr_size(612, 792, 150), (P{1275, 1650}));
  EXPECT_EQ(whole_page_ocr_size(612, 792, 300), (P{1700, 2200}));
  EXPECT_EQ(whole_page_ocr_size(842, 595, 300), (P{2200, 1555}));
}

class OcrRequest : public OcrStart {
 protected:
  void SetUp() override {
    OcrStart::SetUp();
    env_.set("VORNPDF_OCR_GPU", "0");
    path_ = write_temp_file("three.pdf", build_pdf(outline_cycle_document()));
  }
  protocol::response::OcrDone ocr(std::vector<std::uint32_t> pages, float dpi,
                                  std::vector<protocol::NormRect> regions = {}) {
    protocol::WorkerResponse r =
        handle_ocr(engines_, protocol::request::Ocr{path_, pages, dpi, regions});
    if (auto* e = std::get_if<protocol::response::Error>(&r)) ADD_FAILURE() << e->message;
    return std::holds_alternative<protocol::response::OcrDone>(r)
               ? std::get<protocol::response::OcrDone>(r)
               : protocol::response::OcrDone{};
  }
  fs::path path_;
};

TEST_F(OcrRequest, PagesOutOfRangeAreLeftOutAndRepeatsKept) {
  EXPECT_TRUE(ocr({0, 5}, 150).pages.empty());
  EXPECT_TRUE(ocr({}, 150).pages.empty());
  const auto out = ocr({2, 2}, 150);
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.pages[0].page_num, 2u);
  EXPECT_EQ(out.pages[0].text, "Total 12 V");
  ASSERT_EQ(out.pages[0].words.size(), 2u);
  EXPECT_EQ(out.pages[0].words[1].rect, (protocol::NormRect{0.5f, 0.5f, 1, 1}));
}

// The recognizer writes fullwidth brackets and colons on Latin lines; recognised text is stored
// in the form of page texts, so "Beispiel (Example" reads as the page shows it.
TEST_F(OcrRequest, FullwidthFormsOfTheRecognizerBecomeTheirPlainForms) {
  log_->boxes = {{"Beispiel\uFF08Example", {0, 0, 0.5f, 0.1f}},
                 {"Note\uFF1A\uFF11", {0, 0.2f, 0.5f, 0.3f}}};
  const auto out = ocr({1}, 150);
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].text, "Beispiel(Example Note:1");
  EXPECT_EQ(out.pages[0].words[0].text, "Beispiel(Example");
}

TEST_F(OcrRequest, DpiIsHeldBetweenOneAndThreeHundred) {
  ocr({1}, 600);
  ocr({1}, 50);
  ocr({1}, 150);
  using P = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(log_->images, (std::vector<P>{{1700, 2200}, {850, 1100}, {1275, 1650}}));
}

TEST_F(OcrRequest, RegionsAreReadAsCropsPlacedOnThePage) {
  const auto out =
      ocr({1}, 150,
          {protocol::NormRect{0.1f, 0.2f, 0.6f, 0.5f}, protocol::NormRect{0, 0, 0.001f, 0.001f}});
  // The second region is too small to read; the first would need 376 dpi for 1600 pixels and
  // is held at 300 dpi: half of a 2550-pixel page.
  ASSERT_EQ(log_->images.size(), 1u);
  EXPECT_NEAR(log_->images[0].first, 1275, 1);
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_NEAR(out.pages[0].words[0].rect.x0, 0.1, 0.01);
  EXPECT_NEAR(out.pages[0].words[0].rect.x1, 0.35, 0.01);
  EXPECT_NEAR(out.pages[0].words[1].rect.y1, 0.5, 0.01);
}

TEST_F(OcrRequest, GpuReadFailureMovesTheWorkerToTheCpu) {
  env_.set("VORNPDF_OCR_GPU", "1");
  log_->gpu_read_fails = true;
  auto out = ocr({3}, 150);
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].page_num, 3u);
  EXPECT_FALSE(engines_.ocr_engine->on_gpu());
  EXPECT_EQ(marker_text(), make_ocr_runtime_stamp() + " 2");
  ocr({1}, 150);
  EXPECT_EQ(log_->builds, (std::vector<bool>{true, false}));
}

TEST_F(OcrRequest, WithoutACpuEngineTheGpuStaysAndThePageIsLeftOut) {
  env_.set("VORNPDF_OCR_GPU", "1");
  log_->gpu_read_fails = true;
  log_->cpu_build_fails = true;
  EXPECT_TRUE(ocr({3, 1}, 150).pages.empty());
  EXPECT_TRUE(engines_.ocr_engine->on_gpu());
  EXPECT_EQ(log_->builds, (std::vector<bool>{true, false, false}));
}

TEST_F(OcrRequest, RequestLevelFailures) {
  WorkerEngines no_models;
  fs::remove_all(resources_ / "models");
  protocol::WorkerResponse r = handle_ocr(no_models, protocol::request::Ocr{path_, {1}, 150, {}});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r));
  EXPECT_TRUE(
      std::get<protocol::response::Error>(r).message.starts_with("OCR unavailable: OCR models"));
  EXPECT_TRUE(std::get<protocol::response::Error>(r).transient);

  r = handle_ocr(engines_, protocol::request::Ocr{"/nonexistent/a.pdf", {1}, 150, {}});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r));
  // The engine was started before the file was tried; the models folder is gone now.
  EXPECT_TRUE(
      std::get<protocol::response::Error>(r).message.starts_with("OCR unavailable: ") ||
      std::get<protocol::response::Error>(r).message.starts_with("Failed to open file for OCR: "));
}

}  // namespace
}  // namespace vorn::worker
