// The figures request over a small layout model written by the test with python3-onnx: the
// model answers a fixed set of rows, so the handler's pre-check, decoding, region text and
// region OCR can be checked exactly.
#include "core/worker/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/layout/detector.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/required_setup.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace vorn::testing;

// Rows in pixels of the 618 x 800 rendering of a US Letter page: class, score, box.
constexpr const char* kModelScript = R"(
import sys, numpy as np, onnx, onnx.helper as h
from onnx import TensorProto as T
rows = np.array([
    [1, 0.90, 61.8, 200, 556.2, 500],   # image, kept
    [1, 0.85, 70, 210, 556, 500],       # same image again: suppressed
    [2, 0.95, 0, 0, 618, 100],          # text: not a kept label
    [18, 0.30, 0, 0, 100, 100],         # chart below the score threshold
    [6, 0.70, 61.8, 510, 400, 530],     # figure_title, kept
    [18, 0.80, 300, 600, 600, 780],     # chart without text inside
], dtype=np.float32)
node = h.make_node('Constant', [], ['boxes'],
                   value=h.make_tensor('rows', T.FLOAT, rows.shape, rows.flatten()))
graph = h.make_graph([node], 'layout', [
    h.make_tensor_value_info('image', T.FLOAT, [1, 3, None, None]),
    h.make_tensor_value_info('im_shape', T.FLOAT, [1, 2]),
    h.make_tensor_value_info('scale_factor', T.FLOAT, [1, 2])],
    [h.make_tensor_value_info('boxes', T.FLOAT, [6, 6])])
model = h.make_model(graph, opset_imports=[h.make_opsetid('', 13)])
model.ir_version = 8
onnx.save(model, sys.argv[1])
)";

class FakeOcr : public ocr::OcrEngine {
 public:
  bool on_gpu() const override { return false; }
  Result<std::vector<protocol::OcrWordBox>> read_image(const ocr::RgbImage&) override {
    return std::vector<protocol::OcrWordBox>{{"Gain", {}}, {"vs", {}}, {"frequency", {}}};
  }
};

class Figures : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_ = vorn::testing::make_temp_folder("figures-resources");
    fs::create_directories(resources_ / "models");
    const fs::path runtime = fs::path(VORN_RESOURCE_DIR) / "libonnxruntime.so.1";
    if (fs::exists(runtime)) fs::create_symlink(runtime, resources_ / "libonnxruntime.so.1");
    for (const char* f :
         {"pp-ocrv6_small_det.onnx", "pp-ocrv6_small_rec.onnx", "ppocrv6_dict.txt"}) {
      std::ofstream(resources_ / "models" / f) << "x";
    }
    env_.set("VORNPDF_RESOURCE_DIR", resources_.string());
    env_.set("VORNPDF_OCR_GPU", "0");
    engines_.create_ocr_engine = [](const fs::path&,
                                    bool) -> Result<std::unique_ptr<ocr::OcrEngine>> {
      return std::make_unique<FakeOcr>();
    };
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(resources_, ec);
  }

  // Writes the model; false when this machine cannot (no python3-onnx or no runtime).
  bool install_model() {
    if (!fs::exists(resources_ / "libonnxruntime.so.1")) return false;
    const fs::path script = resources_ / "make_layout_model.py";
    std::ofstream(script) << kModelScript;
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" +
                            (resources_ / "models" / "pp-doclayout-s.onnx").string() + "'";
    return std::system(cmd.c_str()) == 0;
  }

  protocol::response::Figures figures(const fs::path& path,
                                      std::vector<protocol::FigurePageRequest> pages) {
    protocol::WorkerResponse r =
        detect_page_figures(engines_, protocol::request::DetectFigures{path, pages});
    if (auto* e = std::get_if<protocol::response::Error>(&r)) ADD_FAILURE() << e->message;
    return std::holds_alternative<protocol::response::Figures>(r)
               ? std::get<protocol::response::Figures>(r)
               : protocol::response::Figures{};
  }

  TempHome home_;
  ScopedEnv env_;
  fs::path resources_;
  WorkerEngines engines_;
};

protocol::FigurePageRequest wanted(std::uint32_t page, bool multiline = false, bool native = true) {
  return protocol::FigurePageRequest{page, multiline, native, {}};
}

// Page 1: a picture with a caption line inside the picture's region; page 2: text only;
// page 3: 39 paths; page 4: 40 paths; page 5: a picture of 1.9 % of the page; page 6: 2 %.
fs::path figure_document() {
  FixtureDocument doc;
  FixturePage picture;
  picture.images.push_back(FixtureImage{400, 300, 61.2f, 792 - 500 * 0.99f, 489.6f, 297});
  picture.content = text_at(100, 792 - 350 * 0.99f, 12, "Voltage over time");
  doc.pages.push_back(picture);
  FixturePage text;
  text.content = paragraph(72, 700, {"Only words on this page, nothing else to see here."});
  doc.pages.push_back(text);
  for (int paths : {39, 40}) {
    FixturePage p;
    for (int i = 0; i < paths; ++i) p.content += std::to_string(50 + i * 10) + " 100 5 5 re f\n";
    doc.pages.push_back(p);
  }
  const float area = 612.0f * 792.0f;
  for (float share : {0.019f, 0.0201f}) {
    FixturePage p;
    const float side = std::sqrt(share * area);
    p.images.push_back(FixtureImage{50, 50, 100, 100, side, side});
    doc.pages.push_back(p);
  }
  return write_temp_file("figures.pdf", build_pdf(doc));
}

TEST_F(Figures, MissingLayoutModelIsATransientError) {
  protocol::WorkerResponse r =
      detect_page_figures(engines_, protocol::request::DetectFigures{figure_document(), {}});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r));
  EXPECT_EQ(std::get<protocol::response::Error>(r).message, "layout model missing");
  EXPECT_TRUE(std::get<protocol::response::Error>(r).transient);
}

TEST_F(Figures, KeptRegionsWithTheirTextAndRecognisedCharts) {
  if (!install_model()) VORN_SKIP_UNLESS_CI() << "cannot write an ONNX model here";
  const fs::path path = figure_document();
  EXPECT_TRUE(figures(path, {}).pages.empty());
  auto out = figures(path, {wanted(1)});
  ASSERT_EQ(out.pages.size(), 1u);
  const auto& boxes = out.pages[0].boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].label, "image");
  EXPECT_FLOAT_EQ(boxes[0].score, 0.9f);
  EXPECT_NEAR(boxes[0].rect.x0, 0.1, 0.001);
  EXPECT_NEAR(boxes[0].rect.y0, 0.25, 0.001);
  EXPECT_NEAR(boxes[0].rect.x1, 0.9, 0.001);
  EXPECT_NEAR(boxes[0].rect.y1, 0.625, 0.001);
  // Three words of the text layer lie inside: no OCR of the picture.
  EXPECT_EQ(boxes[0].text, "Voltage over time");
  EXPECT_EQ(boxes[1].label, "chart");
  // The chart has no text inside: its crop is recognised.
  EXPECT_EQ(boxes[1].text, "Gain vs frequency");
  EXPECT_EQ(boxes[2].label, "figure_title");

  // Without a native text layer the chart keeps its (empty) text.
  out = figures(path, {wanted(1, false, false)});
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].boxes[1].text, "");
}

TEST_F(Figures, PagesWithNothingToFindAreNotAnalysed) {
  if (!install_model()) VORN_SKIP_UNLESS_CI() << "cannot write an ONNX model here";
  const fs::path path = figure_document();
  auto out = figures(path, {wanted(2), wanted(2, true), wanted(3), wanted(4), wanted(5), wanted(6),
                            wanted(0), wanted(12), wanted(4)});
  ASSERT_EQ(out.pages.size(), 7u);
  const std::vector<std::pair<std::uint32_t, bool>> expected = {
      {2, false}, {2, true}, {3, false}, {4, true}, {5, false}, {6, true}, {4, true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out.pages[i].page_num, expected[i].first) << i;
    EXPECT_EQ(!out.pages[i].boxes.empty(), expected[i].second) << i;
  }
}

TEST_F(Figures, DeletedModelIsMissingAgain) {
  if (!install_model()) VORN_SKIP_UNLESS_CI() << "cannot write an ONNX model here";
  const fs::path path = figure_document();
  EXPECT_EQ(figures(path, {wanted(1)}).pages.size(), 1u);
  fs::remove(resources_ / "models" / "pp-doclayout-s.onnx");
  protocol::WorkerResponse r =
      detect_page_figures(engines_, protocol::request::DetectFigures{path, {wanted(1)}});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r));
  EXPECT_EQ(std::get<protocol::response::Error>(r).message, "layout model missing");
}

TEST_F(Figures, BrokenModelAndBrokenFile) {
  std::ofstream(resources_ / "models" / "pp-doclayout-s.onnx") << "not a model";
  protocol::WorkerResponse r =
      detect_page_figures(engines_, protocol::request::DetectFigures{figure_document(), {}});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Error>(r));
  EXPECT_TRUE(std::get<protocol::response::Error>(r).message.starts_with(
      "Failed to load layout detector: "))
      << std::get<protocol::response::Error>(r).message;
  EXPECT_FALSE(engines_.layout_detector);
}

TEST(LayoutDetector, InputIsNormalisedChannelsFirst) {
  ocr::RgbImage white{4, 2, std::vector<std::uint8_t>(4 * 2 * 3, 255)};
  const layout::LayoutInput t = layout::make_layout_input(white, 8, 8);
  EXPECT_EQ(t.shape, (std::vector<std::int64_t>{1, 3, 8, 8}));
  ASSERT_EQ(t.data.size(), 3u * 64);
  EXPECT_NEAR(t.data[0], (1 - 0.485) / 0.229, 1e-4);
  EXPECT_NEAR(t.data[64], (1 - 0.456) / 0.224, 1e-4);
  EXPECT_NEAR(t.data[128 + 63], (1 - 0.406) / 0.225, 1e-4);
}

TEST(LayoutDetector, RowsAreThresholdedSuppressedAndLimited) {
  layout::LayoutSettings settings;
  std::vector<float> rows = {1, 0.9f,  0,  0,  10, 10, 1,  0.8f,  1, 1, 10, 10,  // overlap 0.81
                             8, 0.8f,  1,  1,  10, 10,                           // other label
                             1, 0.44f, 50, 50, 60, 60, 99, 0.99f, 0, 0, 1,  1};
  auto out = layout::decode_layout_rows(rows, settings);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].label, "image");
  EXPECT_EQ(out[1].label, "table");
  EXPECT_EQ(out[0].polygon.size(), 4u);
  rows.clear();
  for (int i = 0; i < 150; ++i) {
    rows.insert(rows.end(), {1, 0.5f, float(i * 20), 0, float(i * 20 + 10), 10});
  }
  EXPECT_EQ(layout::decode_layout_rows(rows, settings).size(), 100u);
}

}  // namespace
}  // namespace vorn::worker
