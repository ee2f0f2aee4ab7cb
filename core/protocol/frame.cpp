#include "core/protocol/frame.h"

#include <algorithm>

#include "core/platform/process.h"

namespace vorn::protocol {

namespace {

constexpr std::size_t kFirstReadBytes = 64 * 1024;

FrameError from_io(const platform::IoError& e) {
  return {e.end_of_input ? FrameErrorKind::kUnexpectedEnd : FrameErrorKind::kIo, e.message};
}

}  // namespace

std::string frame_too_large_message(std::uint64_t n) {
  return "worker frame of " + std::to_string(n) + " bytes exceeds " +
         std::to_string(kMaxFrameBytes);
}

std::expected<void, FrameError> write_frame(int fd, std::span<const std::uint8_t> body) {
  if (body.size() > kMaxFrameBytes) {
    return std::unexpected(
        FrameError{FrameErrorKind::kInvalidInput, frame_too_large_message(body.size())});
  }
  const auto n = static_cast<std::uint32_t>(body.size());
  const std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 24)};
  if (auto written = platform::write_all(fd, head, body); !written) {
    return std::unexpected(from_io(written.error()));
  }
  return {};
}

std::expected<Bytes, FrameError> read_frame(int fd) {
  std::uint8_t head[4];
  if (auto got = platform::read_exact(fd, head); !got) return std::unexpected(from_io(got.error()));
  const std::uint32_t n = std::uint32_t{head[0]} | std::uint32_t{head[1]} << 8 |
                          std::uint32_t{head[2]} << 16 | std::uint32_t{head[3]} << 24;
  if (n > kMaxFrameBytes) {
    return std::unexpected(FrameError{FrameErrorKind::kInvalidData, frame_too_large_message(n)});
  }
  // The buffer grows with the bytes that arrive: a length announced by a broken or hostile
  // peer costs no more memory than the bytes it really sends.
  Bytes body;
  std::size_t filled = 0;
  while (filled < n) {
    const std::size_t size =
        std::min<std::size_t>(n, std::max<std::size_t>(kFirstReadBytes, filled * 2));
    body.resize(size);
    const std::span<std::uint8_t> rest(body.data() + filled, size - filled);
    if (auto got = platform::read_exact(fd, rest); !got) {
      return std::unexpected(from_io(got.error()));
    }
    filled = size;
  }
  return body;
}

}  // namespace vorn::protocol
