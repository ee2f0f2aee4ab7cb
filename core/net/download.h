#pragma once
// One file of known size and SHA-256, fetched into a part file that survives interruptions and
// is resumed with a range request, verified before the caller moves it into place.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/net/http_client.h"

namespace vorn::net {

// The unfinished SHA-256 of a whole file (to be finished or fed further) and its byte count.
Result<std::pair<hash::Sha256, std::uint64_t>> hash_file_sha256(const std::filesystem::path& path);

// The receiving side of a response body that a thread of its own reads from the network, so a
// silent connection is noticed after the stall wait (or a stop request) and never blocks the
// downloader.
class DownloadStream {
 public:
  DownloadStream(std::unique_ptr<HttpBody> body, std::chrono::milliseconds wait,
                 std::stop_token stop = {});
  // Waits for the reader thread, which gives up its network read within one poll of the
  // transfer once nobody listens: no thread outlives the stream.
  ~DownloadStream();
  DownloadStream(const DownloadStream&) = delete;
  DownloadStream& operator=(const DownloadStream&) = delete;

  struct Channel;

 private:
  friend Result<std::size_t> read_download_channel(DownloadStream& stream, char* out,
                                                   std::size_t size);
  std::shared_ptr<Channel> channel_;
  std::chrono::milliseconds wait_;
  std::stop_token stop_;
  std::string current_;
  std::size_t pos_ = 0;
  bool closed_ = false;
  std::thread thread_;
};

// Up to `size` bytes of the body; 0 at its end; the body's error, "download stalled for <n>s"
// when nothing came within the stream's wait, or kDownloadCancelled on a stop request. After
// the end, a stall or a stop, always 0.
Result<std::size_t> read_download_channel(DownloadStream& stream, char* out, std::size_t size);

// Brings `part_path` to exactly `expected_size` bytes whose SHA-256 equals `expected_sha256`
// (hex, any case), trying `addresses` in order with three attempts each and resuming what an
// earlier attempt or call left. An empty `expected_sha256` means the digest is not known yet:
// only the size is verified. Returns the file's SHA-256 as lower-case hex. `on_progress`
// receives the part file's byte count now and then. A stop request ends the call between two
// pieces of the body (or while it waits for one) with kDownloadCancelled; the part file keeps
// what arrived, to be resumed like after any other interruption.
Result<std::string> download_file_resumable(const DownloadClient& client,
                                            std::span<const std::string> addresses,
                                            const std::filesystem::path& part_path,
                                            std::uint64_t expected_size,
                                            std::string_view expected_sha256,
                                            const std::function<void(std::uint64_t)>& on_progress,
                                            std::stop_token stop = {});

}  // namespace vorn::net
