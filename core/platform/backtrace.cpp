#include "core/platform/backtrace.h"

// GCC's own libbacktrace reads the DWARF line tables of the running executable, and its symbol
// tables where the build carries no debug information.
#include <backtrace.h>
#include <cxxabi.h>

#include <cstdlib>

namespace vorn::platform {
namespace {

void ignore_error(void*, const char*, int) {}

backtrace_state* shared_state() {
  // One state per process, safe to use from several threads at once.
  static backtrace_state* state = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return state;
}

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (plain == nullptr) return name;
  std::string out(plain);
  std::free(plain);
  return out;
}

void take_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = demangle(symbol);
}

int add_frame(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
  // libbacktrace ends a stack with a frame at pc -1.
  if (pc == static_cast<std::uintptr_t>(-1)) return 0;
  auto* frames = static_cast<std::vector<StackFrame>*>(data);
  std::string name = demangle(function);
  // Without line tables (a Release build) the function is still named by the symbol table (the
  // pc given here already points into the call, not past it).
  if (name.empty()) backtrace_syminfo(shared_state(), pc, take_symbol, ignore_error, &name);
  frames->push_back(StackFrame{pc, std::move(name), file ? file : "", line});
  return 0;
}

}  // namespace

std::vector<StackFrame> capture_backtrace() {
  std::vector<StackFrame> frames;
  if (backtrace_state* state = shared_state()) {
    backtrace_full(state, 1, add_frame, ignore_error, &frames);
  }
  return frames;
}

void prepare_backtrace() { shared_state(); }

}  // namespace vorn::platform
