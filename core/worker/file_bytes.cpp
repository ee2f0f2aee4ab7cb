#include "core/worker/file_bytes.h"

#include <cerrno>
#include <system_error>

#include "core/platform/files.h"

namespace vorn::worker {

namespace fs = std::filesystem;

std::string io_error_text(const fs::path&) {
  const int e = errno;
  return e ? std::generic_category().message(e) : std::string("read error");
}

Result<std::optional<std::shared_ptr<const std::string>>> read_small_file(const fs::path& path,
                                                                          std::uintmax_t limit) {
  auto bytes = platform::read_regular_file_up_to(path, limit);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  return std::optional<std::shared_ptr<const std::string>>(
      std::make_shared<const std::string>(std::move(**bytes)));
}

}  // namespace vorn::worker
