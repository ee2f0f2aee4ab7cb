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

}  // namespace vorn::platform
