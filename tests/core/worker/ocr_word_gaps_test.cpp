// Spaces given back to a recognised line across the gaps of its picture.
#include "core/worker/ocr_word_gaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::worker {
namespace {

// A line read as `text`, each character centred at the matching fraction of `at`, in a picture
// 40 px high with an x-height of 20 px and the gaps `gaps` ({x0, x1, pixels}).
std::string spaced(const std::string& text, const std::vector<float>& at,
                   const std::vector<LineInk::Gap>& gaps) {
  ocr_rec::RecognizedLine line{text, 0.9f, {}};
  for (const float x : at) line.chars.push_back({x - 0.01f, x + 0.01f});
  space_wide_gaps(line, LineInk{gaps, 40, 20});
  std::size_t code_points = 0;
  for (std::size_t i = 0; i < line.text.size(); ++code_points) unicode::decode_utf8(line.text, i);
  EXPECT_EQ(line.chars.size(), code_points) << line.text;
  return line.text;
}

TEST(OcrWordGaps, ASpaceGoesBackOnlyWhereAGapOfItsOwnPartsTwoWords) {
  // Letters a pixel or two apart, one gap of 16 px.
  const std::vector<LineInk::Gap> letters = {
      {0.08f, 0.085f, 2}, {0.15f, 0.155f, 1}, {0.21f, 0.215f, 2}, {0.45f, 0.455f, 1}};
  auto with = [&](LineInk::Gap gap) {
    std::vector<LineInk::Gap> gaps = letters;
    gaps.push_back(gap);
    return gaps;
  };
  // Two words run together across the gap.
  EXPECT_EQ(spaced("ZPanie", {0.05f, 0.30f, 0.38f, 0.44f, 0.50f, 0.56f}, with({0.2f, 0.26f, 16})),
            "Z Panie");
  // The reading has the gap's space already, placed a step past it: no second one.
  EXPECT_EQ(spaced("will be", {0.05f, 0.12f, 0.18f, 0.30f, 0.36f, 0.42f, 0.50f},
                   with({0.24f, 0.32f, 16})),
            "will be");
  // Figures set on one width: a "1" stands as far from the "0" as words do.
  EXPECT_EQ(spaced("100", {0.05f, 0.30f, 0.38f}, with({0.2f, 0.26f, 16})), "100");
  // A letter-spaced heading: every gap alike, none wider than most.
  std::vector<LineInk::Gap> even;
  for (int k = 0; k < 5; ++k) even.push_back({0.1f + 0.2f * k, 0.15f + 0.2f * k, 14});
  EXPECT_EQ(spaced("UNIVE", {0.05f, 0.25f, 0.45f, 0.65f, 0.85f}, even), "UNIVE");
}

}  // namespace
}  // namespace vorn::worker
