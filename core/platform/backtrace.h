#pragma once
// The call stack of the calling thread, with function names and source lines where the executable
// carries debug information. Used to report a fatal error where it happened.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::platform {

struct StackFrame {
  std::uintptr_t pc = 0;
  std::string function;  // demangled; empty when unknown
  std::string file;      // empty when unknown
  int line = 0;
};

// Innermost frame first, starting with the caller of this function.
std::vector<StackFrame> capture_backtrace();

// Loads what the capture needs ahead of time, so that a capture during a fatal error does less
// work.
void prepare_backtrace();

}  // namespace vorn::platform
