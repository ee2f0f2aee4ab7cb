#pragma once
// The text detector: runs a differentiable-binarisation detection model on one image and
// turns its probability map into text boxes in the image's pixels.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/ocr_rec/db_postprocess.h"
#include "core/ort/session.h"

namespace vorn::ocr_rec {

// The length, in points, that the detector's side limit is made for: an A4 page's longer side.
// A page image is detected at the scale that gives such a page `side_limit` pixels, so print of
// one size is detected at one size whatever the page it stands on.
inline constexpr float kDetectionFrameSidePoints = 842;

struct DetectorSettings {
  std::uint32_t side_limit = 960;  // the longer side is scaled down to this
  std::uint32_t max_side = 4000;   // no side of the model input beyond this
  float mean[3] = {0.485f, 0.456f, 0.406f};
  float std[3] = {0.229f, 0.224f, 0.225f};
  DetectionSettings boxes;

  // Pixels of the model input per point of a page.
  float pixels_per_point() const {
    return static_cast<float>(side_limit) / kDetectionFrameSidePoints;
  }
  // The shortest side, in model input pixels, of a box the detector keeps.
  float smallest_box() const { return boxes.min_box_side + 2; }
};

// The model input size for an image: the longer side limited to `side_limit`, or, for an image
// of a page drawn at `pixels_per_point` (above 0), scaled as an A4 page at that resolution is
// (never up); both sides rounded to a multiple of 32 (at least 32) and kept within `max_side`.
std::pair<std::uint32_t, std::uint32_t> detection_input_size(std::uint32_t width,
                                                             std::uint32_t height,
                                                             const DetectorSettings& settings,
                                                             float pixels_per_point = 0);

class TextDetector {
 public:
  static Result<TextDetector> create(const std::filesystem::path& model,
                                     const ort::SessionOptions& options,
                                     const DetectorSettings& settings);

  const DetectorSettings& settings() const { return settings_; }

  // The image's text boxes in its pixels, in raster order of the text regions. An image of a
  // page, or of a band of one, drawn at `pixels_per_point` is detected at the scale of an A4
  // page: small print on a small page is not detected larger than on A4, where its boxes fit
  // the line tighter than the recogniser reads well and part at its word gaps.
  Result<std::vector<DetectedBox>> detect(const ocr::RgbImage& image,
                                          float pixels_per_point = 0) const;

 private:
  ort::Session session_;
  std::string input_name_;
  std::string output_name_;
  DetectorSettings settings_;
};

}  // namespace vorn::ocr_rec
