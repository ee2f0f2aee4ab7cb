#pragma once
// Word gaps the recogniser read past. On a short line batched with long ones the recogniser
// may read two words without the space between them ("SzanowniPanstwo,"), though the line's
// picture shows the gap plainly: its letters stand a few pixels apart, its words a third of an
// x-height and more. The gaps of a line's picture are measured before it is read, and a reading
// that runs two letters together across a wide one gets its space back.
#include <cstdint>
#include <vector>

#include "core/ocr/rgb_image.h"
#include "core/ocr_rec/text_recognizer.h"

namespace vorn::worker {

// The blank stretches between the ink of a line's picture, and the sizes its type is measured by.
struct LineInk {
  struct Gap {
    float x0 = 0, x1 = 0;  // fractions of the picture's width, x1 past x0
    std::uint32_t pixels = 0;
  };
  std::vector<Gap> gaps;     // inside the ink only, left to right
  std::uint32_t height = 0;  // the picture's
  std::uint32_t x_height = 0;
};

LineInk measure_line_ink(const ocr::RgbImage& line);

// Inserts a space (text and span) between two neighbouring letters or digits of `line` (not of
// CJK, Thai and the other scripts written without spaces) where the middle of a gap of `ink` wide
// for the line's type lies between them and the reading has none. The recogniser places a
// character within a step or so of its ink, often inside the gap beside it.
void space_wide_gaps(ocr_rec::RecognizedLine& line, const LineInk& ink);

}  // namespace vorn::worker
