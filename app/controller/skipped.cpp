#include "app/controller/skipped.h"

#include <string>

namespace vorn::app {

Result<std::vector<db::ProblemFile>> read_skipped_files(db::Connection& conn) {
  auto rows = db::list_problem_files(conn, kSkippedFilesLimit);
  if (!rows) return make_error(std::string(kSkippedReadFailedToast) + rows.error().message);
  return std::move(*rows);
}

}  // namespace vorn::app
