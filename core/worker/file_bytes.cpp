#include "core/worker/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vorn::worker {

namespace fs = std::filesystem;

std::string io_error_text(const fs::path&) {
  const int e = errno;
  return e ? std::generic_category().message(e) : std::string("read error");
}

Result<std::optional<std::shared_ptr<const std::string>>> read_small_file(const fs::path& path,
                                                                          std::uintmax_t limit) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return make_error(ec.message());
  if (!fs::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return make_error(ec.message());
  if (size > limit) return std::nullopt;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(io_error_text(path));
  auto bytes = std::make_shared<std::string>();
  // One byte past the size tells a file that grew since its size was read; it is streamed.
  bytes->resize(static_cast<std::size_t>(size) + 1);
  in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  if (in.bad()) return make_error(io_error_text(path));
  const auto got = static_cast<std::uintmax_t>(in.gcount());
  if (got > size) return std::nullopt;
  bytes->resize(static_cast<std::size_t>(got));
  return std::optional<std::shared_ptr<const std::string>>(std::move(bytes));
}

}  // namespace vorn::worker
