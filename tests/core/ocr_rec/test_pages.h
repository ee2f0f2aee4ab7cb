#pragma once
// Pages with known text for the OCR tests: a one-page PDF written here, rendered through the
// PDF engine into the RGB picture the OCR reads. Also the shared set-up of the runtime.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ocr/rgb_image.h"
#include "core/pdf/engine.h"
#include "core/protocol/messages.h"

namespace vorn::testing {

// One line of Helvetica (or Courier) text. Positions in points from the page's top-left corner: `x` is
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
  float spacing = 0;  // added after each letter, in points, as a letter-spaced heading sets it
  bool monospaced = false;  // Courier in place of Helvetica
};

std::string make_text_pdf(float width, float height, const std::vector<PageText>& lines);

// The first page of the PDF rendered at `dpi`.
ocr::RgbImage render_pdf_page(const std::string& pdf, float dpi);

// A grey picture of a page: a byte a pixel, rows from the top.
struct GreyImage {
  std::uint32_t width = 0, height = 0;
  std::string pixels;
};

// The grey image of a page drawn at some resolution.
GreyImage grey_of(const ocr::RgbImage& page);

// The image turned clockwise by `degrees` about its centre, as a scanner's feed turns a sheet:
// same size, bilinear, white where nothing of the page falls.
GreyImage turn_page(const ocr::RgbImage& page, float degrees);

// The image turned clockwise by a number of quarter turns, as a sheet fed in sideways or upside
// down is scanned.
GreyImage quarter_turns(const GreyImage& image, int turns);

// A page of a scan: its picture at `dpi`, and the text layer a scanner's OCR drew over it
// (content-stream text operators in the page's points, drawn invisibly in Helvetica /F1, or in
// /F2, whose glyphs 1 to 3 read as characters of private use), if any.
struct ScanPage {
  GreyImage image;
  float dpi = 200;
  std::string layer;
  int rotate = 0;  // the page's /Rotate
  // The layer is drawn before the picture, which covers it, in place of invisibly over it.
  bool layer_under_picture = false;
  // The page's size in points where the picture is stretched over a page of another size.
  std::optional<std::pair<float, float>> size;
};

// A PDF of the scanned pages, each page showing only its picture (and its hidden layer).
std::string scanned_pdf(const std::vector<ScanPage>& pages);

// One page showing only `image`, drawn at `dpi`, the way a scanner writes it, or stretched over
// a page of `size` points.
std::string image_only_pdf(const GreyImage& image, float dpi,
                           std::optional<std::pair<float, float>> size = std::nullopt);

std::filesystem::path resource_dir();
std::filesystem::path models_dir();

// Loads ONNX Runtime from the resource folder (once per process).
void init_test_runtime();

}  // namespace vorn::testing
