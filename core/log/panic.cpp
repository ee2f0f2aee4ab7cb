#include "core/log/panic.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/platform/backtrace.h"

namespace vorn::log {
namespace {

using platform::StackFrame;

std::string current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return std::string(kNoTextPanicMessage);
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? text : std::string(kNoTextPanicMessage);
  } catch (...) {
  }
  return std::string(kNoTextPanicMessage);
}

// Frames of the C++ runtime that throws, unwinds and terminates (its inline parts included), and of
// sanitizer interceptors. Told by the function's name, and by the source file where the build
// carries line tables.
bool is_runtime_frame(const StackFrame& frame) {
  const std::string_view fn = frame.function;
  for (std::string_view prefix : {"std::terminate", "__cxa", "__cxxabiv1", "_Unwind", "__gxx_",
                                  "__interceptor", "__asan", "__sanitizer"}) {
    if (fn.starts_with(prefix)) return true;
  }
  const std::string_view file = frame.file;
  return file.find("libsupc++") != std::string_view::npos ||
         file.find("libgcc") != std::string_view::npos ||
         (file.find("/include/") != std::string_view::npos &&
          file.find("/c++/") != std::string_view::npos) ||
         file.find("sanitizer") != std::string_view::npos;
}

// A frame neither the line tables nor the symbol tables know.
bool is_unknown_frame(const StackFrame& frame) {
  return frame.file.empty() && frame.function.empty();
}

// Where the fatal error arose: the handler runs on top of the throwing (or terminating) frame,
// because an exception that nothing catches is not unwound first. Skip this handler's own
// frames, then the runtime's, and take the first frame of the program's code: its file and line,
// or, in a build without line tables, its function.
std::string failure_location(const std::vector<StackFrame>& frames) {
  std::size_t i = 0;
  while (i < frames.size() && !is_runtime_frame(frames[i])) ++i;
  while (i < frames.size() && (is_runtime_frame(frames[i]) || is_unknown_frame(frames[i]))) ++i;
  if (i == frames.size()) return "<unknown>";
  if (frames[i].file.empty()) return frames[i].function;
  return frames[i].file + ":" + std::to_string(frames[i].line);
}

std::string format_backtrace(const std::vector<StackFrame>& frames) {
  std::string out = "stack backtrace:";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const StackFrame& f = frames[i];
    fmt::format_to(std::back_inserter(out), "\n{}: {}", i,
                   f.function.empty() ? "<unknown>" : f.function);
    if (!f.file.empty())
      fmt::format_to(std::back_inserter(out), "\n      at {}:{}", f.file, f.line);
  }
  return out;
}

thread_local bool in_panic = false;

[[noreturn]] void end_with_panic(bool log_it) {
  // A fatal error inside this handler must not loop back into it.
  if (in_panic) std::_Exit(kPanicExitCode);
  in_panic = true;
  // Another thread failing at the same time waits here until the first one ends the process.
  static std::mutex one_at_a_time;
  one_at_a_time.lock();

  const std::string message = current_exception_text();
  const std::vector<StackFrame> frames = platform::capture_backtrace();
  const std::string location = failure_location(frames);
  if (log_it) {
    try {
      get("vornpdf")->error("panic at {}: {}\n{}", location, message, format_backtrace(frames));
    } catch (...) {
    }
  }
  std::fprintf(stderr, "panic at %s: %s\n", location.c_str(), message.c_str());
  std::fflush(stderr);
  std::_Exit(kPanicExitCode);
}

}  // namespace

[[noreturn]] void report_panic() { end_with_panic(false); }

[[noreturn]] void log_panic() { end_with_panic(true); }

void install_panic_report() { std::set_terminate(report_panic); }

void install_panic_hook() {
  platform::prepare_backtrace();
  std::set_terminate(log_panic);
}

}  // namespace vorn::log
