#include "core/text/list_steps.h"

#include <algorithm>

#include "core/text/text_functions.h"
#include "core/unicode/cjk.h"

namespace vorn::text {

namespace {

constexpr std::size_t kMinPassageSpaces = 3;
constexpr std::size_t kMinPassageCjkBeyond = 5;
constexpr std::size_t kMinBoxAlnum = 3;
constexpr std::size_t kMinWordChars = 2;

// Runs of letters or digits of at least two characters, lower-cased.
template <typename Visit>
void for_each_word(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!unicode::is_letter_or_digit(unicode::decode_utf8(text, next))) {
      i = next;
      continue;
    }
    const std::size_t start = i;
    std::size_t chars = 1;
    std::size_t end = next;
    while (end < text.size()) {
      std::size_t after = end;
      if (!unicode::is_letter_or_digit(unicode::decode_utf8(text, after))) break;
      end = after;
      ++chars;
    }
    if (chars >= kMinWordChars) visit(unicode::to_lower(text.substr(start, end - start)));
    i = end;
  }
}

}  // namespace

std::vector<std::string> join_word_groups(std::span<const std::vector<std::string>> groups) {
  std::vector<std::string> phrases;
  phrases.reserve(groups.size());
  for (const auto& group : groups) {
    std::string phrase = "\"";
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) phrase += ' ';
      for (char c : group[i]) {
        phrase += c;
        if (c == '"') phrase += '"';
      }
    }
    phrase += '"';
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

std::optional<std::string> next_rerank_sentence(RerankSentenceCursor& cursor) {
  if (cursor.remaining == 0) return std::nullopt;
  --cursor.remaining;
  while (cursor.position < cursor.sentences.size()) {
    const std::string_view sentence = cursor.sentences[cursor.position++];
    std::string passage = collapse_whitespace(unicode::strip_zero_width_spaces(sentence));
    if (static_cast<std::size_t>(std::count(passage.begin(), passage.end(), ' ')) >=
        kMinPassageSpaces) {
      return passage;
    }
    std::size_t cjk = 0, i = 0;
    while (i < passage.size())
      cjk += unicode::is_cjk_char(unicode::decode_utf8(passage, i)) ? 1 : 0;
    if (cjk > kMinPassageCjkBeyond) return passage;
  }
  return std::nullopt;
}

void add_known_words(std::string_view text, KnownWords& known) {
  for_each_word(text, [&](std::string word) { known.insert(std::move(word)); });
}

std::optional<protocol::OcrWordBox> next_new_word_box(WordBoxCursor& cursor,
                                                      const KnownWords& known) {
  while (cursor.position < cursor.boxes.size()) {
    const protocol::OcrWordBox& box = cursor.boxes[cursor.position++];
    std::size_t alnum = 0, i = 0;
    while (i < box.text.size())
      alnum += unicode::is_letter_or_digit(unicode::decode_utf8(box.text, i)) ? 1 : 0;
    if (alnum < kMinBoxAlnum) continue;
    std::size_t counted = 0, found = 0;
    for_each_word(box.text, [&](const std::string& word) {
      ++counted;
      found += known.contains(word) ? 1 : 0;
    });
    if (counted == 0 || 5 * found >= 4 * counted) continue;
    return box;
  }
  return std::nullopt;
}

}  // namespace vorn::text
