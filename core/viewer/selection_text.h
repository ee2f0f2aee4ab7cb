#pragma once
// The boxes a selection shows, in one layout and in a part laid out story by story.
#include <cstddef>
#include <span>
#include <vector>

#include "core/viewer/selection_asides.h"

namespace vorn::viewer::text_selection {

// One box per stretch of consecutive selected words on one line of one column of the layout.
std::vector<NormRect> boxes_in_layout(const PageLayout& page,
                                      std::span<const std::size_t> selected);
// The boxes of `selected` (positions of the part, in reading order), story by story.
std::vector<NormRect> boxes_in_part(const PartLayout& part, std::span<const std::size_t> selected);

}  // namespace vorn::viewer::text_selection
