#pragma once
// How a command-line mode stops at a failed check or an unexpected worker answer: the failing
// code throws StopRun, the mode's entry function catches it once everything it built has been
// released (the scratch folder removed, the workers stopped), writes the message to standard
// error and ends the process with the panic exit code. StopRun never leaves this module.
#include <string>

#include "core/protocol/messages.h"

namespace vorn::cli {

struct StopRun {
  std::string message;
  int exit_code = 101;  // the panic exit code unless the mode says otherwise
};

[[noreturn]] void stop_run(std::string message);

// Compares like an assertion: the message, then what was found and what was expected.
template <typename T, typename U>
void check_eq(const T& found, const U& expected, const std::string& message = {});

[[noreturn]] void end_stopped_run(const StopRun& stop);

// The debug form of a worker outcome in stop messages: the answer kind, and for an error its
// message and flags.
std::string describe_outcome(const Result<protocol::WorkerResponse>& outcome);
std::string describe_response(const protocol::WorkerResponse& response);

std::string describe_rect(const protocol::NormRect& rect);

}  // namespace vorn::cli

#include <fmt/format.h>

namespace vorn::cli {

template <typename T, typename U>
void check_eq(const T& found, const U& expected, const std::string& message) {
  if (found == expected) return;
  std::string text = message.empty() ? std::string("check failed") : message;
  text += fmt::format("\n  found: {}\n  expected: {}", found, expected);
  stop_run(std::move(text));
}

}  // namespace vorn::cli
