#include "app/controller/skipped.h"

#include <string>
#include <string_view>

#include "core/worker_pool/client.h"
#include "core/worker_pool/pool.h"

namespace vorn::app {

Result<std::vector<db::ProblemFile>> read_skipped_files(db::Connection& conn) {
  auto rows = db::list_problem_files(conn, kSkippedFilesLimit);
  if (!rows) return make_error(std::string(kSkippedReadFailedToast) + rows.error().message);
  return std::move(*rows);
}

std::string plain_skip_reason(const db::ProblemFile& file) {
  if (file.encrypted) return "It is protected by a password, so its text cannot be read.";
  const std::string_view error = file.error_msg;
  if (error.empty()) return "";
  const auto starts = [&](std::string_view prefix) { return error.starts_with(prefix); };
  // After a few failures in a row the indexer waits for the file to change before it tries again.
  const std::string when = file.retried_at_next_scan ? "it is tried again at the next scan."
                                                     : "it is tried again when the file changes.";
  if (starts("Failed to open PDF file") || starts("Failed to read PDF file") ||
      starts("Failed to hash PDF file")) {
    return "The file could not be read from the disk; " + when;
  }
  // The reading itself went wrong (the worker could not start, crashed, timed out or answered
  // nonsense), which says nothing about the file.
  if (starts("Pdfium unavailable") || starts("OCR unavailable") || starts("Worker ") ||
      starts("Failed to spawn") || starts(worker::kSendFailed) || starts(worker::kRecvFailed) ||
      starts(worker::kUnexpectedResponse) || starts("Inspection failed")) {
    return (file.retried_at_next_scan ? "Reading it failed this time; " : "Reading it failed; ") +
           when;
  }
  return "The file is damaged or is not a PDF, so its text cannot be read.";
}

}  // namespace vorn::app
