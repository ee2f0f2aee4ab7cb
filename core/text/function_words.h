#pragma once
// The common function words of English and of the other languages written in Latin letters that
// the index meets most (several of them both with and without their diacritics), lower-cased:
// the evidence a document's language is told from, and the small words of a long form that give
// its acronym no letter.
#include <span>
#include <string_view>

namespace vorn::text {

// No word is longer than 16 bytes.
std::span<const std::string_view> english_function_words();
std::span<const std::string_view> other_function_words();

}  // namespace vorn::text
