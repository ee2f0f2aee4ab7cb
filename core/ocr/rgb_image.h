#pragma once
// The picture form the on-device models read: 8-bit RGB, 3 bytes a pixel, rows from the top.
#include <cstdint>
#include <vector>

namespace vorn::ocr {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3 bytes
};

}  // namespace vorn::ocr
