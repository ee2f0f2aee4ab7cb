#include "core/platform/path_key.h"

namespace vorn::platform {

std::string path_key_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace vorn::platform
