#pragma once
// The figures request: finds figures, tables, formulas, algorithms and their captions on pages
// with the layout model, with the text inside each region.
#include <string_view>

#include "core/worker/engines.h"
#include "core/worker/messages.h"

namespace vorn::worker {

inline constexpr std::string_view kLayoutModelFile = "pp-doclayout-s.onnx";
inline constexpr std::size_t kMaxFigureTextChars = 1500;

// Whether the layout model file exists in the resource folder's models.
bool check_layout_model_present();

WorkerResponse detect_page_figures(WorkerEngines& engines, const request::DetectFigures& request);

// The labels of the regions the index keeps.
bool is_kept_layout_label(std::string_view label);

}  // namespace vorn::worker
