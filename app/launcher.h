#pragma once
// The GUI process: from the mode choice to the end of the event loop.
#include "core/error.h"

namespace vorn::app {

// The whole life of the GUI process; returns the process's exit code. A start-up failure is
// reported as "startup failed: {error}" on standard error (and in a message box when a display
// exists) and ends with 1.
int run_gui_app(int argc, char** argv);

}  // namespace vorn::app
