#pragma once
// The log file writer: appends whole records to a live file and, once the file has reached its
// cap, moves it to the old name (dropping the generation before it) and starts a new file.
// The cap is checked before each record, never inside one, so a record is never split.
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/platform/raw_file.h"

namespace vorn::log {

inline constexpr std::uint64_t kLogFileCap = 10'485'760;  // 10 MiB

struct CappedLogWriter {
  std::optional<platform::RawFile> file;  // none after a failed reopen: records are dropped
  std::filesystem::path path;
  std::filesystem::path old_path;
  std::uint64_t cap = kLogFileCap;
  std::uint64_t written = 0;  // bytes in the live file as far as this writer knows
};

// append: keep the file's content and count from its size (workers share one file);
// otherwise empty the file. Nothing when the file cannot be opened.
std::optional<CappedLogWriter> open_capped_log_writer(const std::filesystem::path& path,
                                                      const std::filesystem::path& old_path,
                                                      bool append);

// Writes one formatted record whole. Write failures drop the record and still count as success;
// only a write that takes no bytes at all is an error.
Result<void> write_log_with_rotation(CappedLogWriter& writer, std::string_view bytes);

// The spdlog sink over one writer; spdlog holds the sink's mutex for each record.
class CappedLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CappedLogSink(CappedLogWriter writer) : writer_(std::move(writer)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  CappedLogWriter writer_;
};

}  // namespace vorn::log
