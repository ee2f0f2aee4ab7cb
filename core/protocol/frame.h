#pragma once
// Frames of the worker protocol: a 4-byte little-endian body length, then the body. Both sides
// refuse a body above the limit before writing or allocating anything.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/protocol/codec.h"

namespace vorn::protocol {

inline constexpr std::uint64_t kMaxFrameBytes = 1073741824;
// The environment variable through which a worker learns the process it serves; it ends when
// that process is gone.
inline constexpr std::string_view kParentPidVariable = "VORNPDF_PARENT_PID";

enum class FrameErrorKind {
  kUnexpectedEnd,  // the stream ended before the length or the last body byte
  kInvalidData,    // a received length over the limit, or a body that does not decode
  kInvalidInput,   // a body to send that is over the limit
  kIo,             // the system refused the read or write
};

struct FrameError {
  FrameErrorKind kind;
  std::string message;
};

// "worker frame of {n} bytes exceeds 1073741824"
std::string frame_too_large_message(std::uint64_t n);

std::expected<void, FrameError> write_frame(int fd, std::span<const std::uint8_t> body);
std::expected<Bytes, FrameError> read_frame(int fd);

}  // namespace vorn::protocol
