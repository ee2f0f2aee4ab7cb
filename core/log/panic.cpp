#include "core/log/panic.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/platform/backtrace.h"
#include "core/platform/process.h"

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

// Where a fatal signal arose: the frame the signal interrupted, below the platform's signal
// handler and the C library's return from it to the kernel, past the raise and abort of a signal
// that was sent. Where the handler cannot be told, where a fatal error arose.
std::string signal_location(const std::vector<StackFrame>& frames) {
  std::size_t i = frames.size();
  while (i > 0 && frames[i - 1].function.find("run_fatal_report") == std::string::npos) --i;
  if (i == 0) return failure_location(frames);
  // The C library's return to the kernel may carry a source line but no name; its own calls
  // may carry the prefix of its internal aliases.
  const auto delivering = [](const StackFrame& frame) {
    std::string_view fn = frame.function;
    if (fn.empty()) return true;
    if (fn.starts_with("__GI_")) fn.remove_prefix(5);
    for (std::string_view name : {"__restore_rt", "raise", "abort", "gsignal", "pthread_kill"}) {
      if (fn == name) return true;
    }
    return fn.starts_with("__pthread_kill") || is_runtime_frame(frame);
  };
  while (i < frames.size() && delivering(frames[i])) ++i;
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

// Another thread failing at the same time waits in here until the first one ends the process.
void tell_panic(const std::string& message, bool log_it, bool from_signal = false) {
  static std::mutex one_at_a_time;
  one_at_a_time.lock();
  const std::vector<StackFrame> frames = platform::capture_backtrace();
  const std::string location = from_signal ? signal_location(frames) : failure_location(frames);
  if (log_it) {
    try {
      get("vornpdf")->error("panic at {}: {}\n{}", location, message, format_backtrace(frames));
      get("vornpdf")->flush();
    } catch (...) {
    }
  }
  std::fprintf(stderr, "panic at %s: %s\n", location.c_str(), message.c_str());
  std::fflush(stderr);
}

[[noreturn]] void end_with_panic(bool log_it) {
  // A fatal error inside this handler must not loop back into it.
  if (in_panic) std::_Exit(kPanicExitCode);
  in_panic = true;
  tell_panic(current_exception_text(), log_it);
  std::_Exit(kPanicExitCode);
}

// The crash context in two buffers: the setter fills the one not shown, then shows it, so a
// crash on another thread reads a whole text.
constexpr std::size_t kCrashContextBytes = 512;
char crash_contexts[2][kCrashContextBytes] = {};
std::atomic<int> shown_crash_context{0};

void report_fatal_signal(const char* name, const char* meaning) noexcept {
  if (in_panic) return;
  in_panic = true;
  try {
    std::string message = fmt::format("fatal signal {} ({})", name, meaning);
    const char* context = crash_contexts[shown_crash_context.load()];
    if (context[0] != '\0') message += fmt::format(" {}", context);
    tell_panic(message, true, true);
  } catch (...) {
  }
}

}  // namespace

[[noreturn]] void report_panic() { end_with_panic(false); }

[[noreturn]] void log_panic() { end_with_panic(true); }

void install_panic_report() { std::set_terminate(report_panic); }

void install_panic_hook() {
  platform::prepare_backtrace();
  std::set_terminate(log_panic);
}

void install_crash_hook() {
  platform::prepare_backtrace();
  platform::on_fatal_signal(report_fatal_signal);
}

void set_crash_context(std::string_view context) {
  const int next = 1 - shown_crash_context.load();
  const std::size_t n = std::min(context.size(), kCrashContextBytes - 1);
  if (n > 0) std::memcpy(crash_contexts[next], context.data(), n);
  crash_contexts[next][n] = '\0';
  shown_crash_context.store(next);
}

}  // namespace vorn::log
