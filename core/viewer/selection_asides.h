#pragma once
// The selection of a part of the page laid out story by story: the body, and the blocks drawn
// apart from it (a word processor's text box), each selected on its own.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/page_layout/stories.h"
#include "core/viewer/selection_in_layout.h"

namespace vorn::viewer::text_selection {

// The selection of a part whose asides stand apart from its body (positions of the part).
WordSet select_in_stories(const PartLayout& part, float start_x, float start_y, float end_x,
                          float end_y);

}  // namespace vorn::viewer::text_selection
