#pragma once
// The process's last word on a fatal error: an exception that nothing catches, or a call of
// std::terminate, on any thread.
#include <string_view>

namespace vorn::log {

inline constexpr int kPanicExitCode = 101;

// The message when the exception carries no text.
inline constexpr std::string_view kNoTextPanicMessage = "Box<dyn Any>";

// Makes log_panic the terminate handler of the process; calling it again changes nothing. Call it
// right after the log set-up, so that the record reaches the log.
void install_panic_hook();

// The terminate handler: logs "panic at {location}: {message}" and the backtrace of the failing
// thread at error level (target "vornpdf"), writes the same first line to standard error, and ends
// the process with kPanicExitCode.
[[noreturn]] void log_panic();

}  // namespace vorn::log
