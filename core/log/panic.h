#pragma once
// The process's last word on a fatal error: an exception that nothing catches, or a call of
// std::terminate, on any thread.
#include <string_view>

namespace vorn::log {

inline constexpr int kPanicExitCode = 101;

// The message when the exception carries no text.
inline constexpr std::string_view kNoTextPanicMessage = "Box<dyn Any>";

// Makes report_panic the terminate handler: every mode ends a fatal error the same way, whether or
// not it has set up logging. Call it first thing in main.
void install_panic_report();

// Makes log_panic the terminate handler of the process; calling it again changes nothing. Call it
// right after the log set-up, so that the record reaches the log.
void install_panic_hook();

// Makes a fatal signal (a crash: a bad memory access, an illegal instruction, an arithmetic
// fault, an abort) end the process the way log_panic does, with "fatal signal {name}
// ({meaning})" and the crash context as the message; the signal still ends the process. Call it
// right after the log set-up.
void install_crash_hook();

// What the process is busy with, for the message of a crash ("during the extract request of
// /a/b.pdf"); empty when idle. Set it from one thread only.
void set_crash_context(std::string_view context);

// Writes "panic at {location}: {message}" to standard error and ends the process with
// kPanicExitCode. The location is the source line of the program's code that threw or called
// std::terminate, as far as the executable's debug information tells.
[[noreturn]] void report_panic();

// First logs the same line and the backtrace of the failing thread at error level (target
// "vornpdf"), then does what report_panic does.
[[noreturn]] void log_panic();

}  // namespace vorn::log
