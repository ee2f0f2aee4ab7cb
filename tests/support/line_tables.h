#pragma once
// Whether this build carries line tables: a panic line then names the file and line where the
// failure arose, and in a build without them (a plain Release build) the function.
#include "core/platform/backtrace.h"

namespace vorn::testing {

// The test executables and the programs they start are built with the same flags, so what holds
// for the caller holds for them.
inline bool build_has_line_tables() {
  const std::vector<platform::StackFrame> here = platform::capture_backtrace();
  return !here.empty() && !here.front().file.empty();
}

}  // namespace vorn::testing
