#pragma once
// The skipped-PDFs list: the indexed files that failed or are encrypted, as the dialog lists
// them (encrypted first, then failed ones, each group by file name).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/db/stats.h"
#include "core/error.h"

namespace vorn::app {

inline constexpr std::uint64_t kSkippedFilesLimit = 200;
inline constexpr std::string_view kSkippedReadFailedToast = "Could not read skipped files: ";

// At most 200 rows in the index's order; the error is the toast's text.
Result<std::vector<db::ProblemFile>> read_skipped_files(db::Connection& conn);

// Why a file was skipped, in words a user can act on, from the error text the indexer stored
// (which holds the PDF library's own wording and stays in the diagnostics); "" when none was
// stored.
std::string plain_skip_reason(const db::ProblemFile& file);

}  // namespace vorn::app
