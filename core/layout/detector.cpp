#include "core/layout/detector.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/ort/runtime_folder.h"

namespace vorn::layout {

std::filesystem::path layout_model_path() {
  return ort::locate_runtime_resources() / ort::kModelsFolder / kLayoutModelFile;
}

bool check_layout_model_present() {
  std::error_code ec;
  (void)std::filesystem::status(layout_model_path(), ec);
  return !ec && std::filesystem::exists(layout_model_path(), ec);
}

namespace {

// Used when the model leaves its input size free.
constexpr int kDefaultInputSide = 800;
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};

struct Box {
  float x0, y0, x1, y1;
};

float overlap(const Box& a, const Box& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const float inter = w * h;
  const float uni = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter;
  return uni > 0 ? inter / uni : 0;
}

}  // namespace

const std::vector<std::string>& layout_labels() {
  static const std::vector<std::string> labels = {
      "paragraph_title", "image",        "text",        "number", "abstract",
      "content",         "figure_title", "formula",     "table",  "table_title",
      "reference",       "doc_title",    "footnote",    "header", "algorithm",
      "footer",          "seal",         "chart_title", "chart",  "formula_number",
      "header_image",    "footer_image", "aside_text"};
  return labels;
}

LayoutInput make_layout_input(const ocr::RgbImage& image, int width, int height) {
  LayoutInput t;
  t.shape = {1, 3, height, width};
  t.data.assign(static_cast<std::size_t>(3) * width * height, 0.0f);
  if (image.width == 0 || image.height == 0) return t;
  const float sx = static_cast<float>(image.width) / static_cast<float>(width);
  const float sy = static_cast<float>(image.height) / static_cast<float>(height);
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  for (int y = 0; y < height; ++y) {
    const float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, float(image.height - 1));
    const auto y0 = static_cast<std::uint32_t>(fy);
    const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
    const float wy = fy - static_cast<float>(y0);
    for (int x = 0; x < width; ++x) {
      const float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, float(image.width - 1));
      const auto x0 = static_cast<std::uint32_t>(fx);
      const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
      const float wx = fx - static_cast<float>(x0);
      for (int c = 0; c < 3; ++c) {
        auto px = [&](std::uint32_t xx, std::uint32_t yy) {
          return static_cast<float>(
              image.pixels[(static_cast<std::size_t>(yy) * image.width + xx) * 3 + c]);
        };
        const float v = (px(x0, y0) * (1 - wx) + px(x1, y0) * wx) * (1 - wy) +
                        (px(x0, y1) * (1 - wx) + px(x1, y1) * wx) * wy;
        t.data[c * plane + static_cast<std::size_t>(y) * width + x] =
            (v / 255.0f - kMean[c]) / kStd[c];
      }
    }
  }
  return t;
}

std::vector<Detection> decode_layout_rows(const std::vector<float>& rows,
                                          const LayoutSettings& settings) {
  struct Candidate {
    int label;
    float score;
    Box box;
  };
  std::vector<Candidate> candidates;
  const auto& labels = layout_labels();
  for (std::size_t i = 0; i + 6 <= rows.size(); i += 6) {
    const float cls = rows[i];
    const float score = rows[i + 1];
    if (!(score >= settings.score_threshold) || !std::isfinite(cls) || cls < 0 ||
        cls >= static_cast<float>(labels.size())) {
      continue;
    }
    Box b{std::min(rows[i + 2], rows[i + 4]), std::min(rows[i + 3], rows[i + 5]),
          std::max(rows[i + 2], rows[i + 4]), std::max(rows[i + 3], rows[i + 5])};
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
        !std::isfinite(b.y1)) {
      continue;
    }
    candidates.push_back({static_cast<int>(cls), score, b});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Candidate> kept;
  for (const Candidate& c : candidates) {
    if (static_cast<int>(kept.size()) >= settings.max_elements) break;
    const bool suppressed =
        settings.nms && std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
          return k.label == c.label && overlap(k.box, c.box) > settings.nms_overlap;
        });
    if (!suppressed) kept.push_back(c);
  }
  std::vector<Detection> out;
  for (const Candidate& c : kept) {
    out.push_back(Detection{
        {{c.box.x0, c.box.y0}, {c.box.x1, c.box.y0}, {c.box.x1, c.box.y1}, {c.box.x0, c.box.y1}},
        labels[static_cast<std::size_t>(c.label)],
        c.score});
  }
  return out;
}

Result<LayoutDetector> LayoutDetector::build(const std::filesystem::path& model,
                                             const LayoutSettings& settings) {
  ort::SessionOptions options;
  options.intra_op_threads = settings.threads;
  auto session = ort::Session::from_file(model, options);
  if (!session) return std::unexpected(session.error());
  if (session->input_names().empty() || session->output_names().empty()) {
    return make_error("the layout model has no input or no output");
  }
  return LayoutDetector(std::move(*session), settings);
}

Result<std::vector<Detection>> LayoutDetector::detect_one(const ocr::RgbImage& image) const {
  // The page image goes in at the size the model declares, or at a fixed size where it leaves
  // the size free; PaddleDetection exports take the resized size ("im_shape") and the scale from
  // the original ("scale_factor") beside it and answer rows in the original image's pixels.
  const auto& names = session_.input_names();
  const auto& shapes = session_.input_shapes();
  int width = kDefaultInputSide, height = kDefaultInputSide;
  bool have_image = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "im_shape" || names[i] == "scale_factor") continue;
    if (have_image) return make_error("the layout model has an unknown input \"" + names[i] + "\"");
    have_image = true;
    if (i < shapes.size() && shapes[i].size() == 4) {
      if (shapes[i][2] > 0) height = static_cast<int>(shapes[i][2]);
      if (shapes[i][3] > 0) width = static_cast<int>(shapes[i][3]);
    }
  }
  const LayoutInput pixels = make_layout_input(image, width, height);
  const std::vector<float> im_shape = {float(height), float(width)};
  const std::vector<float> scale = {float(height) / float(std::max(image.height, 1u)),
                                    float(width) / float(std::max(image.width, 1u))};
  std::vector<ort::TensorInput> inputs;
  for (const std::string& name : names) {
    if (name == "im_shape") {
      inputs.push_back(ort::TensorInput::floats(name, {1, 2}, im_shape));
    } else if (name == "scale_factor") {
      inputs.push_back(ort::TensorInput::floats(name, {1, 2}, scale));
    } else {
      inputs.push_back(ort::TensorInput::floats(name, pixels.shape, pixels.data));
    }
  }
  const std::vector<std::string> outputs = {session_.output_names().front()};
  auto result = session_.run(inputs, outputs);
  if (!result) return std::unexpected(result.error());
  if (result->empty()) return make_error("the layout model gave no output");
  const auto rows = (*result)[0].floats();
  return decode_layout_rows(std::vector<float>(rows.begin(), rows.end()), settings_);
}

Result<std::vector<std::vector<Detection>>> LayoutDetector::detect(
    const std::vector<ocr::RgbImage>& images) const {
  std::vector<std::vector<Detection>> all;
  for (const ocr::RgbImage& image : images) {
    auto one = detect_one(image);
    if (!one) return std::unexpected(one.error());
    all.push_back(std::move(*one));
  }
  return all;
}

}  // namespace vorn::layout
