#pragma once
// The memory report of the worker and the GUI process: the process's private bytes under a
// label, written only when they moved by 8 MiB or more since the last report.
#include <cstdint>
#include <string_view>

namespace vorn::mem {

// Never fails; when the figure cannot be read nothing happens.
void log_memory_use(std::string_view label);

// The step behind `log_memory_use` for a given figure. Moves the process-wide reference and
// logs "rss {label}: {MiB} MB" when the figure differs from it by 8 MiB or more; returns
// whether it did.
bool report_memory_figure(std::string_view label, std::uint64_t private_bytes);

}  // namespace vorn::mem
