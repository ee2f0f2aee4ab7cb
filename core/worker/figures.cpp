#include "core/worker/figures.h"

#include <system_error>

#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

fs::path layout_model_path() {
  return locate_runtime_resources() / kModelsFolder / kLayoutModelFile;
}

}  // namespace

bool check_layout_model_present() {
  std::error_code ec;
  (void)fs::status(layout_model_path(), ec);
  return !ec && fs::exists(layout_model_path(), ec);
}

}  // namespace vorn::worker
