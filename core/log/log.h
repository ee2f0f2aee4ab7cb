#pragma once
// Named loggers. Every module logs through the logger of its target ("vornpdf",
// "vornpdf::config", ...); the process's set-up decides where the records go.
#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace vorn::log {

// The logger for `target`, created on first use with the process's current sinks and level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace vorn::log
