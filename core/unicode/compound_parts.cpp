#include "core/unicode/compound_parts.h"

#include <unicode/bytestrie.h>
#include <unicode/udata.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "core/unicode/unicode.h"

namespace vorn::unicode {

namespace {

// The word lists are the ones ICU's word break reads: its data holds one per script, a byte trie
// over each character's distance from the script's first one. The header words name where the
// trie starts, its kind and that distance.
constexpr std::int32_t kTrieOffsetIndex = 0;
constexpr std::int32_t kTotalSizeIndex = 3;
constexpr std::int32_t kTrieTypeIndex = 4;
constexpr std::int32_t kTransformIndex = 5;
constexpr std::int32_t kHeaderWords = 8;
constexpr std::int32_t kTrieTypeMask = 7;
constexpr std::int32_t kBytesTrie = 0;
constexpr std::int32_t kTransformTypeMask = 0x7f000000;
constexpr std::int32_t kTransformOffset = 0x1000000;
constexpr std::int32_t kTransformOffsetMask = 0x1fffff;

// Longer runs are no words (a run of one letter repeated, a line of dots).
constexpr std::size_t kMaxWordChars = 48;
// The shortest word a compound is cut into, in chars (marks count): the words of one letter and
// a vowel or tone mark ("ทำ", "มา") are too short to stand for themselves inside a compound.
constexpr std::size_t kMinPartChars = 3;

struct WordList {
  UDataMemory* data = nullptr;  // held open, with the trie inside it, for the program's life
  const std::uint8_t* trie = nullptr;
  char32_t first = 0;  // the script's first character, byte 0 of the trie
};

std::optional<WordList> open_word_list(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened once for the program's life: the lists are read by every index write and query.
  UDataMemory* data =
      udata_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "brkitr", "dict", name, &status);
  if (U_FAILURE(status) || !data) return std::nullopt;
  const auto* header = static_cast<const std::int32_t*>(udata_getMemory(data));
  if (!header) {
    udata_close(data);
    return std::nullopt;
  }
  const std::int32_t offset = header[kTrieOffsetIndex];
  const bool sound = offset >= kHeaderWords * 4 && offset < header[kTotalSizeIndex] &&
                     (header[kTrieTypeIndex] & kTrieTypeMask) == kBytesTrie &&
                     (header[kTransformIndex] & kTransformTypeMask) == kTransformOffset;
  if (!sound) {
    udata_close(data);
    return std::nullopt;
  }
  return WordList{data, reinterpret_cast<const std::uint8_t*>(header) + offset,
                  static_cast<char32_t>(header[kTransformIndex] & kTransformOffsetMask)};
}

const WordList* word_list_for(char32_t c) {
  static const std::optional<WordList> thai = open_word_list("thaidict");
  static const std::optional<WordList> lao = open_word_list("laodict");
  static const std::optional<WordList> khmer = open_word_list("khmerdict");
  static const std::optional<WordList> burmese = open_word_list("burmesedict");
  const std::optional<WordList>* list = nullptr;
  if (c >= 0x0E00 && c <= 0x0E7F) {
    list = &thai;
  } else if (c >= 0x0E80 && c <= 0x0EFF) {
    list = &lao;
  } else if ((c >= 0x1780 && c <= 0x17FF) || (c >= 0x19E0 && c <= 0x19FF)) {
    list = &khmer;
  } else if ((c >= 0x1000 && c <= 0x109F) || (c >= 0xA9E0 && c <= 0xA9FF) ||
             (c >= 0xAA60 && c <= 0xAA7F)) {
    list = &burmese;
  }
  return list && *list ? &**list : nullptr;
}

// The byte of `c` in the list's trie, or none for a character outside its script.
std::optional<std::int32_t> trie_byte(const WordList& list, char32_t c) {
  if (c == 0x200D) return 0xFF;
  if (c == 0x200C) return 0xFE;
  if (c < list.first || c - list.first > 0xFD) return std::nullopt;
  return static_cast<std::int32_t>(c - list.first);
}

// A word may not begin with a mark of the letter before it, nor after a virama or coeng that
// stacks the next consonant under that letter.
bool may_cut_before(const std::u32string& chars, std::size_t at) {
  if (at == 0 || at >= chars.size()) return true;
  const char32_t prev = chars[at - 1];
  return !continues_grapheme(chars[at]) && prev != 0x17D2 && prev != 0x1039 && prev != 0x1A60;
}

// Cuts chars[from, to) into the fewest words of the list (none of them the whole stretch), each
// cut in turn; appends the cuts, as char indexes, in order. Whether it found such words.
bool cut_into_words(const WordList& list, const std::u32string& chars, std::size_t from,
                    std::size_t to, std::vector<std::size_t>& cuts, int depth) {
  const std::size_t n = to - from;
  if (n < 2 * kMinPartChars || depth > 8) return false;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> fewest(n + 1, kNone), before(n + 1, kNone);
  fewest[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (fewest[i] == kNone || !may_cut_before(chars, from + i)) continue;
    icu::BytesTrie trie(list.trie);
    for (std::size_t j = i; j < n; ++j) {
      const auto byte = trie_byte(list, chars[from + j]);
      if (!byte) break;
      const UStringTrieResult step = j == i ? trie.first(*byte) : trie.next(*byte);
      const std::size_t len = j + 1 - i;
      const bool whole = i == 0 && len == n;
      if (USTRINGTRIE_HAS_VALUE(step) && len >= kMinPartChars && !whole &&
          may_cut_before(chars, from + j + 1) && fewest[i] + 1 < fewest[j + 1]) {
        fewest[j + 1] = fewest[i] + 1;
        before[j + 1] = i;
      }
      if (!USTRINGTRIE_HAS_NEXT(step)) break;
    }
  }
  if (fewest[n] == kNone) return false;
  std::vector<std::size_t> ends;
  for (std::size_t end = n; end > 0; end = before[end]) ends.push_back(end);
  std::size_t start = 0;
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    // Each word is cut in turn, so that a word of the compound found alone is cut alike.
    cut_into_words(list, chars, from + start, from + *it, cuts, depth + 1);
    if (*it < n) cuts.push_back(from + *it);
    start = *it;
  }
  return true;
}

}  // namespace

std::vector<std::size_t> compound_part_breaks(std::string_view word) {
  std::vector<std::size_t> breaks;
  std::u32string chars;
  std::vector<std::size_t> offsets;  // byte offset of each char, and the end
  for (std::size_t i = 0; i < word.size();) {
    offsets.push_back(i);
    chars.push_back(decode_utf8(word, i));
    if (chars.size() > kMaxWordChars) return breaks;
  }
  offsets.push_back(word.size());
  if (chars.size() < 2 * kMinPartChars) return breaks;
  const WordList* list = word_list_for(chars.front());
  if (!list) return breaks;
  std::vector<std::size_t> cuts;
  cut_into_words(*list, chars, 0, chars.size(), cuts, 0);
  for (const std::size_t cut : cuts) breaks.push_back(offsets[cut]);
  return breaks;
}

}  // namespace vorn::unicode
