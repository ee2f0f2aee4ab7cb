#include "core/protocol/codec.h"

#include <bit>
#include <cstring>

#include "core/platform/path_text.h"
#include "core/protocol/wire.h"
#include "core/unicode/unicode.h"

namespace vorn::protocol {

namespace {

// The reservation cap of the list decoder: a forged count never reserves more than this.
constexpr std::size_t kMaxListReserveBytes = 1 << 20;

}  // namespace

void ByteWriter::varint(std::uint64_t v) {
  while (v >= 0x80) {
    out_->push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out_->push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::zigzag(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  varint((u << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

void ByteWriter::f32(float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out_->push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::string(std::string_view s) {
  if (!error_ && !unicode::is_valid_utf8(s)) error_ = "a text field is not valid UTF-8";
  varint(s.size());
  out_->insert(out_->end(), s.begin(), s.end());
}

void ByteWriter::bytes(std::span<const std::uint8_t> b) {
  varint(b.size());
  out_->insert(out_->end(), b.begin(), b.end());
}

void ByteWriter::path(const std::filesystem::path& p) {
  const std::u16string units = platform::path_to_utf16(p);
  varint(units.size());
  for (char16_t u : units) varint(u);
}

void ByteReader::fail(std::string_view message) {
  if (!error_) error_ = std::string(message);
}

bool ByteReader::take(std::size_t n, const std::uint8_t*& at) {
  if (error_) return false;
  if (remaining() < n) {
    fail(kDecodeEndOfBuffer);
    return false;
  }
  at = data_.data() + pos_;
  pos_ += n;
  return true;
}

std::uint8_t ByteReader::u8() {
  const std::uint8_t* at = nullptr;
  return take(1, at) ? *at : 0;
}

std::uint64_t ByteReader::varint_of_width(int bits) {
  const int max_bytes = (bits + 6) / 7;
  const unsigned last_max = (1u << (bits - 7 * (max_bytes - 1))) - 1;
  std::uint64_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    const std::uint8_t* at = nullptr;
    if (!take(1, at)) return 0;
    const std::uint8_t b = *at;
    if (i == max_bytes - 1 && b > last_max) {
      fail(kDecodeBadVarint);
      return 0;
    }
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return value;  // unreachable: the last byte either ended the value or failed above
}

std::int64_t ByteReader::zigzag() {
  const std::uint64_t u = u64();
  return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
}

float ByteReader::f32() {
  const std::uint8_t* at = nullptr;
  if (!take(4, at)) return 0;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return std::bit_cast<float>(bits);
}

bool ByteReader::boolean() {
  const std::uint8_t b = u8();
  if (b > 1) fail(kDecodeBadBool);
  return b == 1;
}

bool ByteReader::option() {
  const std::uint8_t b = u8();
  if (b > 1) fail(kDecodeBadOption);
  return ok() && b == 1;
}

std::string ByteReader::string() {
  const std::uint64_t n = u64();
  const std::uint8_t* at = nullptr;
  if (!ok() || n > remaining()) {
    fail(kDecodeEndOfBuffer);
    return {};
  }
  take(n, at);
  std::string s(reinterpret_cast<const char*>(at), n);
  if (!unicode::is_valid_utf8(s)) {
    fail(kDecodeBadUtf8);
    return {};
  }
  return s;
}

Bytes ByteReader::bytes() {
  const std::uint64_t n = u64();
  const std::uint8_t* at = nullptr;
  if (!ok() || n > remaining()) {
    fail(kDecodeEndOfBuffer);
    return {};
  }
  take(n, at);
  return Bytes(at, at + n);
}

std::filesystem::path ByteReader::path() {
  std::size_t reserve = 0;
  const std::uint64_t n = count(sizeof(char16_t), reserve);
  std::u16string units;
  units.reserve(reserve);
  for (std::uint64_t i = 0; i < n && ok(); ++i) units.push_back(static_cast<char16_t>(u16()));
  if (!ok()) return {};
  return platform::path_from_utf16(units);
}

std::uint32_t ByteReader::tag(std::uint32_t variant_count) {
  const std::uint32_t t = u32();
  if (ok() && t >= variant_count) fail(kDecodeUnknownTag);
  return ok() ? t : 0;
}

std::uint64_t ByteReader::count(std::size_t element_size, std::size_t& reserve) {
  const std::uint64_t n = u64();
  reserve = 0;
  if (ok() && n <= remaining()) {
    const std::uint64_t cap = kMaxListReserveBytes / std::max<std::size_t>(element_size, 1);
    reserve = static_cast<std::size_t>(std::min<std::uint64_t>(n, cap));
  }
  return ok() ? n : 0;
}

void write_norm_rect(const NormRect& rect, Bytes& buffer) {
  ByteWriter w(buffer);
  wire::put(w, rect);
}

void write_pdf_info(const PdfInfo& info, Bytes& buffer) {
  ByteWriter w(buffer);
  wire::put(w, info);
}

void write_outline_entries(const std::vector<OutlineEntry>& entries, Bytes& buffer) {
  ByteWriter w(buffer);
  wire::put(w, entries);
}

Bytes encode_norm_rect_list(const std::vector<NormRect>& rects) {
  Bytes out;
  out.reserve(1 + 16 * rects.size() + 9);
  ByteWriter w(out);
  wire::put(w, rects);
  return out;
}

Bytes encode_word_box_list(const std::vector<OcrWordBox>& words) {
  Bytes out;
  ByteWriter w(out);
  wire::put(w, words);
  return out;
}

Result<std::vector<NormRect>> read_norm_rect_list(ByteReader& reader) {
  return wire::read_value<std::vector<NormRect>>(reader);
}

Result<std::vector<OcrWordBox>> read_word_box_list(ByteReader& reader) {
  return wire::read_value<std::vector<OcrWordBox>>(reader);
}

Result<PdfInfo> read_pdf_info(ByteReader& reader) { return wire::read_value<PdfInfo>(reader); }

Result<std::vector<OutlineEntry>> read_outline_entries(ByteReader& reader) {
  return wire::read_value<std::vector<OutlineEntry>>(reader);
}

}  // namespace vorn::protocol
