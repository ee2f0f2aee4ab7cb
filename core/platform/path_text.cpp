#include "core/platform/path_text.h"

#include "core/unicode/unicode.h"

namespace vorn::platform {

std::u16string bytes_to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    char32_t c = unicode::decode_utf8(bytes, i);
    if (c == unicode::kReplacementChar && i - start == 1) {
      c = 0xDC00 + static_cast<unsigned char>(bytes[start]);
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16_to_bytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      unicode::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out.push_back(static_cast<char>(u - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      unicode::append_utf8(out, unicode::kReplacementChar);
    } else {
      unicode::append_utf8(out, u);
    }
  }
  return out;
}

std::u16string path_to_utf16(const std::filesystem::path& path) {
  return bytes_to_utf16(path.native());
}

std::filesystem::path path_from_utf16(std::u16string_view text) {
  return std::filesystem::path(utf16_to_bytes(text));
}

std::string escape_path_bytes(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string& bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    const char32_t c = unicode::decode_utf8(bytes, i);
    if (c == '%' || (c == unicode::kReplacementChar && i - start == 1)) {
      const auto byte = static_cast<unsigned char>(bytes[start]);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out.append(bytes, start, i - start);
    }
  }
  return out;
}

std::optional<std::filesystem::path> unescape_path_bytes(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int h = hex(text[i + 1]);
    const int l = hex(text[i + 2]);
    if (h < 0 || l < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(h * 16 + l));
    i += 2;
  }
  return std::filesystem::path(std::move(bytes));
}

}  // namespace vorn::platform
