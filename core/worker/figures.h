#pragma once
// The figures request: finds figures, tables, formulas, algorithms and their captions on pages
// with the layout model, with the text inside each region.
#include <string_view>

#include "core/protocol/messages.h"
#include "core/worker/engines.h"

namespace vorn::worker {

inline constexpr std::size_t kMaxFigureTextChars = 1500;

protocol::WorkerResponse detect_page_figures(WorkerEngines& engines,
                                             const protocol::request::DetectFigures& request);

// The labels of the regions the index keeps.
bool is_kept_layout_label(std::string_view label);

}  // namespace vorn::worker
