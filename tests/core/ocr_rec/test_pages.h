#pragma once
// Pages with known text for the OCR tests: a one-page PDF written here, rendered through the
// PDF engine into the RGB picture the OCR reads. Also the shared set-up of the runtime.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ocr/rgb_image.h"
#include "core/pdf/engine.h"

namespace vorn::testing {

// One line of Helvetica text. Positions in points from the page's top-left corner: `x` is
// where the line's letters start on the left, `top` where they start at the top. A `turned`
// line is rotated 90 degrees counter-clockwise: it reads upwards, starting at the bottom of a
// column whose left edge is `x` and whose bottom is `top` (for turned lines `top` is the
// baseline's start).
struct PageText {
  float x = 72;
  float top = 72;
  float size = 24;
  std::string text;
  bool turned = false;
};

std::string make_text_pdf(float width, float height, const std::vector<PageText>& lines);

// The first page of the PDF rendered at `dpi`.
ocr::RgbImage render_pdf_page(const std::string& pdf, float dpi);

std::filesystem::path resource_dir();
std::filesystem::path models_dir();

// Loads ONNX Runtime from the resource folder (once per process).
void init_test_runtime();

}  // namespace vorn::testing
