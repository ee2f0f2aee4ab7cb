#pragma once
// The render request: one page as an RGBA bitmap for the viewer, with boxes around the places
// where the search terms occur on it.
#include "core/protocol/messages.h"
#include "core/worker/engines.h"

namespace vorn::worker {

// A box is dropped when its proportions do not fit the length of the text it covers, or when
// it is large next to the bitmap. On a page smaller than a letter page "large" is measured
// against a letter page at the same scale: the words of a card or a label are large next to the
// page and still words.
inline constexpr float kMinBoxAspectPerChar = 0.15f;
inline constexpr float kMaxBoxShareOfBitmap = 0.25f;
inline constexpr float kLetterShortSidePts = 612.0f;

protocol::WorkerResponse handle_render(WorkerEngines& engines,
                                       const protocol::request::Render& request);

// What a render that was given up answers; its caller asked for something newer meanwhile.
inline constexpr std::string_view kRenderAbandoned = "render abandoned";
// Makes the render that runs now, if any, stop early and answer kRenderAbandoned. Only sets a
// flag: safe in a signal handler. A call while no render runs does nothing.
void abandon_current_render() noexcept;

// The bitmap size for a page of w x h points at `dpi`, bounded by `max_side_px`.
std::pair<std::int32_t, std::int32_t> render_size(float w, float h, float dpi, float max_side_px);

// Whether a box of pw x ph pixels over `chars` characters survives the filters on a
// bw x bh bitmap of a page whose shorter side is `page_short_side_pts` points.
bool keep_highlight_box(double pw, double ph, std::size_t chars, double bw, double bh,
                        double page_short_side_pts);

}  // namespace vorn::worker
