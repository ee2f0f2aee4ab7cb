#pragma once
// The words a drag selects in one layout: the points cut its reading order where they lie, and
// every line between them is taken whole.
#include <span>

#include "core/page_layout/page_layout.h"
#include "core/viewer/text_selection.h"

namespace vorn::viewer::text_selection {

// A drag is cut out of the page's layout.
using namespace page_layout;

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y);

}  // namespace vorn::viewer::text_selection
