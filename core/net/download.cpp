#include "core/net/download.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include "core/platform/output_file.h"

namespace vorn::net {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPieceSize = 65536;
constexpr std::size_t kChannelCapacity = 4;
constexpr std::uint64_t kProgressStep = 1048576;
constexpr int kAttemptsPerAddress = 3;

bool same_digest(std::string_view actual_hex, std::string_view expected_hex) {
  if (expected_hex.empty()) return true;  // not pinned yet: the size was all there was to check
  if (actual_hex.size() != expected_hex.size()) return false;
  for (std::size_t i = 0; i < actual_hex.size(); ++i) {
    char c = expected_hex[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != actual_hex[i]) return false;
  }
  return true;
}

std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

struct DownloadStream::Channel {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<std::variant<std::string, Error>> queue;
  bool sender_done = false;
  std::atomic<bool> receiver_closed{false};

  // Waits while the channel is full; false once nobody will read any more.
  bool send(std::variant<std::string, Error> message) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return queue.size() < kChannelCapacity || receiver_closed; });
    if (receiver_closed) return false;
    queue.push_back(std::move(message));
    changed.notify_all();
    return true;
  }

  void close_receiver() {
    std::lock_guard lock(mutex);
    receiver_closed = true;
    changed.notify_all();
  }
};

namespace {

// The reader thread: moves the body into the channel piece by piece until the body ends, fails
// or nobody listens any more.
void pump_download_body(std::unique_ptr<HttpBody> body,
                        std::shared_ptr<DownloadStream::Channel> channel) {
  body->set_abandoned_check([c = channel.get()] { return c->receiver_closed.load(); });
  std::string buffer(kPieceSize, '\0');
  for (;;) {
    auto n = body->read(buffer.data(), buffer.size());
    if (!n) {
      channel->send(n.error());
      break;
    }
    if (*n == 0) break;
    if (!channel->send(std::string(buffer.data(), *n))) break;
  }
  body.reset();
  std::lock_guard lock(channel->mutex);
  channel->sender_done = true;
  channel->changed.notify_all();
}

}  // namespace

DownloadStream::DownloadStream(std::unique_ptr<HttpBody> body, std::chrono::milliseconds wait,
                               std::stop_token stop)
    : channel_(std::make_shared<Channel>()), wait_(wait), stop_(std::move(stop)) {
  thread_ = std::thread(pump_download_body, std::move(body), channel_);
}

DownloadStream::~DownloadStream() {
  channel_->close_receiver();
  thread_.join();
}

Result<std::size_t> read_download_channel(DownloadStream& stream, char* out, std::size_t size) {
  auto serve = [&]() -> std::size_t {
    const std::size_t n = std::min(size, stream.current_.size() - stream.pos_);
    std::memcpy(out, stream.current_.data() + stream.pos_, n);
    stream.pos_ += n;
    return n;
  };
  if (stream.pos_ < stream.current_.size()) return serve();
  if (stream.closed_) return 0;

  auto& channel = *stream.channel_;
  std::unique_lock lock(channel.mutex);
  const bool ready = channel.changed.wait_for(lock, stream.stop_, stream.wait_, [&] {
    return !channel.queue.empty() || channel.sender_done;
  });
  if (ready && !channel.queue.empty()) {
    auto message = std::move(channel.queue.front());
    channel.queue.pop_front();
    channel.changed.notify_all();
    lock.unlock();
    if (auto* error = std::get_if<Error>(&message)) return std::unexpected(std::move(*error));
    stream.current_ = std::move(std::get<std::string>(message));
    stream.pos_ = 0;
    return serve();
  }
  stream.closed_ = true;
  channel.receiver_closed = true;
  channel.changed.notify_all();
  if (ready) return 0;  // the reader thread has stopped: the body is complete
  if (stream.stop_.stop_requested()) return make_error(std::string(kDownloadCancelled));
  return make_error(
      fmt::format("download stalled for {}s",
                  std::chrono::duration_cast<std::chrono::seconds>(stream.wait_).count()));
}

Result<std::pair<hash::Sha256, std::uint64_t>> hash_file_sha256(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return make_error(std::system_category().message(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  hash::Sha256 sha;
  std::uint64_t count = 0;
  std::string buffer(kPieceSize, '\0');
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n > 0) {
      sha.update(buffer.data(), n);
      count += n;
    }
    if (n < buffer.size()) {
      if (std::ferror(file)) return make_error(std::system_category().message(errno));
      break;
    }
  }
  return std::pair{std::move(sha), count};
}

namespace {

enum class Next { Attempt, Address };

struct Outcome {
  // Set when the call ends here, with success or an error.
  std::optional<Result<std::string>> final;
  Next next = Next::Attempt;
};

// Reads one response body into the open part file.
Outcome stream_body(const DownloadClient& client, std::unique_ptr<HttpBody> body,
                    platform::OutputFile& file, hash::Sha256& sha, std::uint64_t count,
                    const fs::path& part_path, std::uint64_t expected_size,
                    std::string_view expected_sha256,
                    const std::function<void(std::uint64_t)>& on_progress, std::string& last_error,
                    const std::stop_token& stop) {
  DownloadStream stream(std::move(body), client.timeouts().stall, stop);
  std::string buffer(kPieceSize, '\0');
  std::uint64_t mark = count;
  for (;;) {
    if (stop.stop_requested()) {
      file.close();
      return {make_error(std::string(kDownloadCancelled))};
    }
    auto n = read_download_channel(stream, buffer.data(), buffer.size());
    if (!n && is_download_cancelled(n.error())) {
      file.close();
      return {std::unexpected(n.error())};
    }
    if (!n) {
      last_error = n.error().message;
      file.close();
      return {};
    }
    if (*n == 0) break;
    count += *n;
    if (count > expected_size) {
      file.close();
      remove_quietly(part_path);
      return {make_error("the download is larger than expected")};
    }
    sha.update(buffer.data(), *n);
    if (auto written = file.write(buffer.data(), *n); !written) {
      return {std::unexpected(written.error())};
    }
    if (count - mark >= kProgressStep) {
      on_progress(count);
      mark = count;
    }
  }
  if (count < expected_size) {
    last_error = fmt::format("the download was cut short ({} of {} bytes)", count, expected_size);
    file.close();
    return {};
  }
  if (auto synced = file.sync(); !synced) return {std::unexpected(synced.error())};
  std::string hex = hash::to_hex(sha.finish());
  file.close();
  if (same_digest(hex, expected_sha256)) {
    on_progress(count);
    return {std::move(hex)};
  }
  remove_quietly(part_path);
  last_error = "the download does not match its SHA-256 checksum";
  return {std::nullopt, Next::Address};
}

}  // namespace

Result<std::string> download_file_resumable(const DownloadClient& client,
                                            std::span<const std::string> addresses,
                                            const fs::path& part_path, std::uint64_t expected_size,
                                            std::string_view expected_sha256,
                                            const std::function<void(std::uint64_t)>& on_progress,
                                            std::stop_token stop) {
  if (const auto size = file_size_of(part_path)) {
    if (*size == expected_size) {
      if (auto hashed = hash_file_sha256(part_path); hashed && hashed->second == expected_size) {
        std::string hex = hash::to_hex(hashed->first.finish());
        if (same_digest(hex, expected_sha256)) {
          on_progress(expected_size);
          return hex;
        }
      }
      remove_quietly(part_path);
    } else if (*size > expected_size) {
      remove_quietly(part_path);
    }
  }

  std::string last_error = "download failed";
  for (const std::string& address : addresses) {
    for (int attempt = 0; attempt < kAttemptsPerAddress; ++attempt) {
      if (stop.stop_requested()) return make_error(std::string(kDownloadCancelled));
      const std::uint64_t offset = file_size_of(part_path).value_or(0);
      std::vector<std::string> headers;
      if (offset > 0) headers.push_back(fmt::format("Range: bytes={}-", offset));
      auto response = client.get(address, headers, stop);
      if (!response && is_download_cancelled(response.error())) {
        return std::unexpected(response.error());
      }
      if (!response) {
        last_error = response.error().message;
        continue;
      }

      platform::OutputFile file;
      hash::Sha256 sha;
      std::uint64_t count = 0;
      const long status = response->status;
      if (status == 200) {
        // A whole body: either nothing was asked to be skipped, or the server ignored the range.
        auto opened = platform::OutputFile::open(part_path, platform::OutputFile::Mode::Truncate);
        if (!opened) return std::unexpected(opened.error());
        file = std::move(*opened);
      } else if (status == 416) {
        remove_quietly(part_path);
        last_error = "HTTP 416 range not satisfiable";
        continue;
      } else if (status == 206 && offset > 0) {
        auto hashed = hash_file_sha256(part_path);
        if (!hashed || hashed->second != offset) {
          // The part file changed under us; start it over rather than trust either copy.
          remove_quietly(part_path);
          continue;
        }
        auto opened = platform::OutputFile::open(part_path, platform::OutputFile::Mode::Append);
        if (!opened) return std::unexpected(opened.error());
        file = std::move(*opened);
        sha = std::move(hashed->first);
        count = hashed->second;
        on_progress(count);
      } else {
        last_error = fmt::format("HTTP {}", status);
        if (status == 403 || status == 404 || status == 410 || status == 451) break;
        continue;
      }

      Outcome outcome = stream_body(client, std::move(response->body), file, sha, count, part_path,
                                    expected_size, expected_sha256, on_progress, last_error, stop);
      if (outcome.final) return std::move(*outcome.final);
      if (outcome.next == Next::Address) break;
    }
  }
  return make_error(last_error);
}

}  // namespace vorn::net
