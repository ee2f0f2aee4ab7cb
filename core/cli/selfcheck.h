#pragma once
// The self-check mode: the whole indexing and search engine, without a window, in a scratch
// folder, fed one synthetic two-page PDF, and checked step by step on standard output. A failed
// check ends the process with the panic exit code; a failed engine call is returned.
#include <span>
#include <string>

#include "core/error.h"

namespace vorn::cli {

// True when some argument, the program path included, is exactly "--semantic".
bool has_semantic_flag(std::span<const std::string> args);

// Highlight markers U+E000 and U+E001 shown as « and ».
std::string console_snippet(std::string_view snippet);

Result<void> run_selfcheck(bool semantic);

}  // namespace vorn::cli
