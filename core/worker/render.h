#pragma once
// The render request: one page as an RGBA bitmap for the viewer, with boxes around the places
// where the search terms occur on it.
#include "core/protocol/messages.h"
#include "core/worker/engines.h"

namespace vorn::worker {

protocol::WorkerResponse handle_render(WorkerEngines& engines,
                                       const protocol::request::Render& request);

// What a render that was given up answers; its caller asked for something newer meanwhile.
inline constexpr std::string_view kRenderAbandoned = "render abandoned";
// Makes the render that runs now, if any, stop early and answer kRenderAbandoned. Only sets a
// flag: safe in a signal handler. A call while no render runs does nothing.
void abandon_current_render() noexcept;

// The bitmap size for a page of w x h points at `dpi`, bounded by `max_side_px`.
std::pair<std::int32_t, std::int32_t> render_size(float w, float h, float dpi, float max_side_px);

}  // namespace vorn::worker
