#pragma once
// Evidence for and against English in a document's text, from which the index records whether
// a PDF is English. Only counts; the verdict is the caller's.
#include <cstdint>
#include <string_view>

namespace vorn::embed {

struct EnglishCounts {
  std::uint32_t english = 0;
  std::uint32_t non_english = 0;
  friend bool operator==(const EnglishCounts&, const EnglishCounts&) = default;
};

EnglishCounts detect_english_text(std::string_view text);

}  // namespace vorn::embed
