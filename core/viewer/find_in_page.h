#pragma once
// Find in page: the passage of a page's words that a find text names, matched word by word for
// scripts with spaces and by character pairs for CJK text.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/page_layout/word_lines.h"

namespace vorn::viewer {

// The viewer works on the words of the page's layout.
using namespace page_layout;

// The letters and digits of the text, each lower-cased by the full mapping, less what search
// folds inside a word (Arabic vowels, Hebrew points).
std::string normalize_match_word(std::string_view text);
// The box covering one passage of the page that matches the find text; none when no window
// of words qualifies.
std::optional<NormRect> find_text_in_page_words(std::span<const OcrWordBox> words,
                                                std::string_view find_text);

}  // namespace vorn::viewer
