#pragma once
// The compact record encoding of worker messages and of the index's word-box and region values:
// LEB128 varints, zigzag for signed values, raw little-endian floats, counted strings and lists,
// and file paths as their UTF-16 code units. No names, padding or terminators.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/protocol/records.h"

namespace vorn::protocol {

using Bytes = std::vector<std::uint8_t>;

// The decoder's error texts.
inline constexpr std::string_view kDecodeEndOfBuffer = "Hit the end of buffer, expected more data";
inline constexpr std::string_view kDecodeBadBool = "Found a bool that wasn't 0 or 1";
inline constexpr std::string_view kDecodeBadUtf8 = "Tried to parse invalid utf-8";
inline constexpr std::string_view kDecodeBadOption =
    "Found an Option discriminant that wasn't 0 or 1";
inline constexpr std::string_view kDecodeBadVarint = "Found a varint too long for its integer type";
inline constexpr std::string_view kDecodeUnknownTag = "Found an unknown variant tag";

// Appends values to one growing buffer.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(&out) {}

  void u8(std::uint8_t v) { out_->push_back(v); }
  void varint(std::uint64_t v);
  void zigzag(std::int64_t v);
  void f32(float v);
  void boolean(bool v) { u8(v ? 1 : 0); }
  // Text must be valid UTF-8; the writer records the first string that is not and
  // `error()` reports it, since a reader would refuse the whole message.
  void string(std::string_view s);
  void bytes(std::span<const std::uint8_t> b);
  void path(const std::filesystem::path& p);
  void tag(std::uint32_t t) { varint(t); }

  Bytes& buffer() { return *out_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  Bytes* out_;
  std::optional<std::string> error_;
};

// Reads values from a byte slice. The first failure sticks: later reads return zero values
// and `error()` holds the text of that first failure.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  explicit ByteReader(Bytes&&) = delete;  // the reader does not own its bytes

  std::uint8_t u8();
  std::uint16_t u16() { return static_cast<std::uint16_t>(varint_of_width(16)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(varint_of_width(32)); }
  std::uint64_t u64() { return varint_of_width(64); }
  std::int64_t zigzag();
  float f32();
  bool boolean();
  // Reads an optional's marker: true when a value follows.
  bool option();
  std::string string();
  Bytes bytes();
  std::filesystem::path path();
  std::uint32_t tag(std::uint32_t variant_count);
  // Reads a list count and says how many elements of `element_size` bytes may be reserved up
  // front: never more than 1 MiB, and nothing when the count exceeds the bytes left.
  std::uint64_t count(std::size_t element_size, std::size_t& reserve);

  void fail(std::string_view message);
  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  std::uint64_t varint_of_width(int bits);
  bool take(std::size_t n, const std::uint8_t*& at);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::optional<std::string> error_;
};

// Shared small records, written and read by the worker protocol and by the index.
void write_norm_rect(const NormRect& rect, Bytes& buffer);
void write_pdf_info(const PdfInfo& info, Bytes& buffer);
void write_outline_entries(const std::vector<OutlineEntry>& entries, Bytes& buffer);
Bytes encode_norm_rect_list(const std::vector<NormRect>& rects);
Bytes encode_word_box_list(const std::vector<OcrWordBox>& words);

// On success the reader stands after the list; trailing bytes are left unread.
Result<std::vector<NormRect>> read_norm_rect_list(ByteReader& reader);
Result<std::vector<OcrWordBox>> read_word_box_list(ByteReader& reader);
Result<PdfInfo> read_pdf_info(ByteReader& reader);
Result<std::vector<OutlineEntry>> read_outline_entries(ByteReader& reader);

}  // namespace vorn::protocol
