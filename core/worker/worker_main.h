#pragma once
// The life of a worker process after its start-up (log file and filter set up by the caller):
// serve request frames on standard input with response frames on standard output, one at a
// time, until the input ends, and end at once when the parent process named by
// VORNPDF_PARENT_PID is gone.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/protocol/frame.h"
#include "core/worker/dispatch.h"

namespace vorn::worker {

// Serves with this build's handlers. Returns 0, the process's exit code, when the loop ends;
// a request handler that throws ends the process with code 101 and no response.
int run_worker_main();
int run_worker_main(RequestHandlers handlers);

// Tells the process this worker serves that the part of the request it begins now may take up
// to `seconds` (its deadline is moved, never brought closer). Does nothing outside a request
// served by run_worker_main.
void tell_still_working(std::uint32_t seconds);

// The memory bounds a worker reads pages under (memory_plan.h): the ceiling of all its PDF
// engines and a page draw's bound, which an extraction replaces with its own while it runs. The
// developer tools that read pages as a worker does set them too.
void bound_pdf_engine_memory();

// The parent's id from the variable's text: decimal digits with an optional leading "+",
// within 32 bits (0 included: it names no parent, so the worker ends). Anything else means there
// is no parent to watch.
std::optional<std::uint32_t> parse_parent_pid(std::string_view text);

}  // namespace vorn::worker
