#pragma once
// The layout detector: finds figures, tables, formulas, captions and the like on a page image
// with a PP-DocLayout model on ONNX Runtime.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/ort/session.h"

namespace vorn::layout {

inline constexpr std::string_view kLayoutModelFile = "pp-doclayout-s.onnx";

// The layout model in the runtime resource folder, and whether it is there.
std::filesystem::path layout_model_path();
bool check_layout_model_present();

struct LayoutSettings {
  std::string model_name = "pp-doclayout-s";
  float score_threshold = 0.45f;
  bool nms = true;
  float nms_overlap = 0.5f;
  int max_elements = 100;
  int threads = 1;
};

struct Detection {
  std::vector<std::pair<float, float>> polygon;  // image pixels
  std::string label;
  float score = 0;
};

// The class labels of the PP-DocLayout models, by class index.
const std::vector<std::string>& layout_labels();

class LayoutDetector {
 public:
  static Result<LayoutDetector> build(const std::filesystem::path& model,
                                      const LayoutSettings& settings);
  // Detections per image, best first, after the score threshold, the overlap suppression
  // (per label) and the element limit.
  Result<std::vector<std::vector<Detection>>> detect(
      const std::vector<ocr::RgbImage>& images) const;

 private:
  LayoutDetector(ort::Session session, LayoutSettings settings)
      : session_(std::move(session)), settings_(std::move(settings)) {}
  Result<std::vector<Detection>> detect_one(const ocr::RgbImage& image) const;
  ort::Session session_;
  LayoutSettings settings_;
};

struct LayoutInput {
  std::vector<std::int64_t> shape;
  std::vector<float> data;
};

// The model's input: the image resized to `width` x `height` (bilinear), scaled to 0..1 and
// normalised with the ImageNet mean and deviation, channels first.
LayoutInput make_layout_input(const ocr::RgbImage& image, int width, int height);

// Raw model rows (class, score, x0, y0, x1, y1 in image pixels) to detections.
std::vector<Detection> decode_layout_rows(const std::vector<float>& rows,
                                          const LayoutSettings& settings);

}  // namespace vorn::layout
