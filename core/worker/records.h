#pragma once
// Geometry records shared by the worker protocol, the index and the viewer.
#include <string>

namespace vorn::worker {

// A rectangle as fractions of the page's width and height: origin at the top-left corner,
// y growing downwards, each coordinate within 0..1.
struct NormRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const NormRect&, const NormRect&) = default;
};

// One word, recognised by OCR or read from a PDF's text layer, with its place on the page.
struct OcrWordBox {
  std::string text;
  NormRect rect;
  friend bool operator==(const OcrWordBox&, const OcrWordBox&) = default;
};

}  // namespace vorn::worker
