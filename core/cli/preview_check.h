#pragma once
// The self-check's proof that a highlighted preview is what the viewer relies on: a bitmap of
// the advertised size, and highlight boxes that lie inside it and sit on ink.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::cli {

// The failed check's message on failure.
using CheckResult = std::expected<void, std::string>;

// Average of 0.299 R + 0.587 G + 0.114 B over the pixels from (left, top) to (right, bottom),
// both corners included; NaN for an empty rectangle. A pixel outside the buffer fails.
std::expected<float, std::string> mean_luminance(std::span<const std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t left,
                                                 std::uint32_t top, std::uint32_t right,
                                                 std::uint32_t bottom);

// A box passes when it maps inside the bitmap with an area and its pixels are more than 10
// luminance levels darker than the page as a whole.
CheckResult verify_preview_geometry(std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> rgba,
                                    const std::vector<protocol::NormRect>& boxes);

}  // namespace vorn::cli
