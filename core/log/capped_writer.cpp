#include "core/log/capped_writer.h"

#include <limits>
#include <system_error>

namespace vorn::log {
namespace {

using platform::RawFile;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

void rotate(CappedLogWriter& writer) {
  writer.file.reset();
  std::error_code ignored;
  std::filesystem::remove(writer.old_path, ignored);
  std::error_code rename_failed;
  std::filesystem::rename(writer.path, writer.old_path, rename_failed);
  if (!rename_failed) {
    auto fresh = RawFile::open(writer.path, RawFile::Mode::kTruncate);
    if (fresh) writer.file = std::move(*fresh);
    writer.written = 0;
    return;
  }
  // The live file stays; the count is still at the cap, so the next record tries again.
  auto same = RawFile::open(writer.path, RawFile::Mode::kAppend);
  if (!same) return;
  if (auto size = same->size()) writer.written = *size;
  writer.file = std::move(*same);
}

}  // namespace

std::optional<CappedLogWriter> open_capped_log_writer(const std::filesystem::path& path,
                                                      const std::filesystem::path& old_path,
                                                      bool append) {
  auto file = RawFile::open(path, append ? RawFile::Mode::kAppend : RawFile::Mode::kTruncate);
  if (!file) return std::nullopt;
  CappedLogWriter writer;
  writer.path = path;
  writer.old_path = old_path;
  writer.written = append ? file->size().value_or(0) : 0;
  writer.file = std::move(*file);
  return writer;
}

Result<void> write_log_with_rotation(CappedLogWriter& writer, std::string_view bytes) {
  if (bytes.empty()) return {};
  // Checked once per record: a short write must not move the rest of a record to another file.
  if (writer.written >= writer.cap) rotate(writer);
  while (!bytes.empty()) {
    if (!writer.file) return {};
    auto n = writer.file->write_some(bytes);
    if (!n) return {};
    if (*n == 0) return make_error("failed to write whole buffer");
    writer.written = saturating_add(writer.written, *n);
    bytes.remove_prefix(*n);
  }
  return {};
}

void CappedLogSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  // A failed record is dropped; logging never stops the process.
  (void)write_log_with_rotation(writer_, std::string_view(line.data(), line.size()));
}

}  // namespace vorn::log
