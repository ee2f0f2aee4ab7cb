#pragma once
// Copying and floating a selected area: its picture cut out of the page's bitmap, the resolution
// to render it at, and the label the selection shows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/viewer/word_table.h"

namespace vorn::viewer {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
// Cuts the area out of an RGBA bitmap; at least one pixel wide and high. Error "empty page"
// when the bitmap has no pixels or fewer bytes than its size says.
Result<Picture> crop_area(std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba, const NormRect& area);

// dpi for copying an area as an image: its longer side near 3000 pixels, at most 300 dpi.
float image_copy_dpi(const NormRect& area, float page_width_pts, float page_height_pts);
// dpi for floating an area: twice what the screen shows, 72..600.
float float_dpi(const NormRect& area, float page_width_pts, float box_width, double device_scale);

// "1 word", "<n> words", "<rows>×<columns>" for a table, "Area" without words.
std::string selection_label(std::size_t items, const std::optional<Table>& table);

}  // namespace vorn::viewer
