#include "core/ocr_rec/text_detector.h"

#include <algorithm>
#include <cmath>

namespace vorn::ocr_rec {

namespace {

std::uint32_t round_to_32(float side) {
  const long rounded = std::lround(side / 32.0f) * 32;
  return static_cast<std::uint32_t>(std::max(32L, rounded));
}

// Bilinear resize (sample centres aligned) of the RGB image into the model's planes in
// blue, green, red order, each sample normalised with its channel's mean and deviation.
void fill_input(const ocr::RgbImage& image, std::uint32_t out_w, std::uint32_t out_h,
                const DetectorSettings& s, std::vector<float>& data) {
  const std::size_t plane = static_cast<std::size_t>(out_w) * out_h;
  data.assign(plane * 3, 0.0f);
  // Sample value v of channel c (in model order) becomes v * scale[c] + offset[c].
  float scale[3], offset[3];
  for (int c = 0; c < 3; ++c) {
    scale[c] = 1.0f / (255.0f * s.std[c]);
    offset[c] = -s.mean[c] / s.std[c];
  }
  const float sx = static_cast<float>(image.width) / static_cast<float>(out_w);
  const float sy = static_cast<float>(image.height) / static_cast<float>(out_h);
  std::vector<std::uint32_t> x0(out_w), x1(out_w);
  std::vector<float> fx(out_w);
  for (std::uint32_t x = 0; x < out_w; ++x) {
    const float src = std::max(0.0f, (static_cast<float>(x) + 0.5f) * sx - 0.5f);
    x0[x] = std::min(static_cast<std::uint32_t>(src), image.width - 1);
    x1[x] = std::min(x0[x] + 1, image.width - 1);
    fx[x] = src - static_cast<float>(x0[x]);
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  for (std::uint32_t y = 0; y < out_h; ++y) {
    const float src = std::max(0.0f, (static_cast<float>(y) + 0.5f) * sy - 0.5f);
    const std::uint32_t y0 = std::min(static_cast<std::uint32_t>(src), image.height - 1);
    const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
    const float fy = src - static_cast<float>(y0);
    const std::uint8_t* row0 = image.pixels.data() + y0 * stride;
    const std::uint8_t* row1 = image.pixels.data() + y1 * stride;
    const std::size_t base = static_cast<std::size_t>(y) * out_w;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint8_t* a = row0 + x0[x] * 3;
      const std::uint8_t* b = row0 + x1[x] * 3;
      const std::uint8_t* c = row1 + x0[x] * 3;
      const std::uint8_t* d = row1 + x1[x] * 3;
      for (int ch = 0; ch < 3; ++ch) {
        const float top = a[ch] + (b[ch] - a[ch]) * fx[x];
        const float low = c[ch] + (d[ch] - c[ch]) * fx[x];
        const float v = top + (low - top) * fy;
        const int model_channel = 2 - ch;  // R, G, B samples go to planes 2, 1, 0
        data[model_channel * plane + base + x] = v * scale[model_channel] + offset[model_channel];
      }
    }
  }
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> detection_input_size(std::uint32_t width,
                                                             std::uint32_t height,
                                                             const DetectorSettings& settings,
                                                             float pixels_per_point) {
  const std::uint32_t longer = std::max(width, height);
  float ratio = 1.0f;
  if (pixels_per_point > 0) {
    ratio = std::min(1.0f, settings.pixels_per_point() / pixels_per_point);
  } else if (longer > settings.side_limit) {
    ratio = static_cast<float>(settings.side_limit) / static_cast<float>(longer);
  }
  float w = static_cast<float>(width) * ratio;
  float h = static_cast<float>(height) * ratio;
  const float cap = static_cast<float>(settings.max_side);
  if (std::max(w, h) > cap) {
    const float shrink = cap / std::max(w, h);
    w *= shrink;
    h *= shrink;
  }
  return {std::min(round_to_32(w), settings.max_side / 32 * 32),
          std::min(round_to_32(h), settings.max_side / 32 * 32)};
}

Result<TextDetector> TextDetector::create(const std::filesystem::path& model,
                                          const ort::SessionOptions& options,
                                          const DetectorSettings& settings) {
  auto session = ort::Session::from_file(model, options);
  if (!session) return std::unexpected(session.error());
  if (session->input_names().empty() || session->output_names().empty()) {
    return make_error("detection model has no input or no output");
  }
  TextDetector detector;
  detector.input_name_ = session->input_names().front();
  detector.output_name_ = session->output_names().front();
  detector.session_ = std::move(*session);
  detector.settings_ = settings;
  return detector;
}

Result<std::vector<DetectedBox>> TextDetector::detect(const ocr::RgbImage& image,
                                                      float pixels_per_point) const {
  if (image.width == 0 || image.height == 0) return make_error("the image has no pixels");
  if (image.pixels.size() / 3 / image.width < image.height) {
    return make_error("the image holds fewer pixels than its size");
  }
  const auto [in_w, in_h] =
      detection_input_size(image.width, image.height, settings_, pixels_per_point);
  std::vector<float> data;
  fill_input(image, in_w, in_h, settings_, data);
  const ort::TensorInput input = ort::TensorInput::floats(input_name_, {1, 3, in_h, in_w}, data);
  auto outputs = session_.run(std::span(&input, 1), std::span(&output_name_, 1));
  if (!outputs) return std::unexpected(outputs.error());
  const ort::Tensor& map = outputs->front();
  const auto& shape = map.shape();
  if (shape.size() != 4 || shape[0] != 1 || shape[1] != 1 || map.floats().empty()) {
    return make_error("unexpected detection output");
  }
  return boxes_from_probability_map(map.floats(), static_cast<std::uint32_t>(shape[3]),
                                    static_cast<std::uint32_t>(shape[2]), settings_.boxes,
                                    image.width, image.height);
}

}  // namespace vorn::ocr_rec
