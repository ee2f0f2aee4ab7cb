#include "core/query/words.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

bool is_diacritic_mark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// General category Mn, Mc or Me.
bool is_mark(char32_t c) {
  return c >= 0x0300 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool is_latin_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c <= 0x017F) ||
         (c >= 0x1E00 && c <= 0x1EFF);
}

// Eight bytes at a time, and 64-byte blocks for longer texts: folding runs for every compared
// name and term, and most of them are plain ASCII.
bool is_ascii_text(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* p = s.data();
  std::size_t n = s.size();
  if (n > 63) {
    while (n >= 64) {
      std::uint64_t acc = 0;
      for (int k = 0; k < 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        acc |= w;
      }
      if (acc & kHighBits) return false;
      p += 64;
      n -= 64;
    }
  }
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & kHighBits) return false;
    p += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

// Full lower-case mapping of one character without context: the only unconditional mapping
// that is longer than one character is U+0130.
void append_lower(std::string& out, char32_t c) {
  if (c == 0x0130) {
    out.push_back('i');
    unicode::append_utf8(out, 0x0307);
    return;
  }
  char32_t lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  switch (lower) {
    case 0x00B5:
      lower = 0x03BC;
      break;
    case 0x017F:
      lower = U's';
      break;
    case 0x03C2:
      lower = 0x03C3;
      break;
    default:
      break;
  }
  unicode::append_utf8(out, lower);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string cat(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

// Pushes the stem without its last letter when the stem ends in a doubled consonant that
// English doubles before -ing and -ed ("runn" -> "run", but "fall" and "pass" stay).
void push_undoubled(std::string_view word, std::vector<std::string>& out, std::string_view stem) {
  if (stem.size() < 4) return;
  const char last = stem.back();
  if (stem[stem.size() - 2] != last) return;
  if (std::string_view("aefilosuz").find(last) != std::string_view::npos) return;
  push_term_variant(word, out, std::string(stem.substr(0, stem.size() - 1)));
}

}  // namespace

bool is_index_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return is_diacritic_mark(c) || unicode::is_alphanumeric(c) || is_mark(c) ||
         unicode::is_folded_for_search(c);
}

std::optional<std::string> next_index_token(IndexTokenizer& state) {
  const std::string_view text = state.text;
  while (!state.finished) {
    if (state.pos >= text.size()) {
      state.finished = true;
      break;
    }
    std::size_t next = state.pos;
    if (!is_index_word_char(unicode::decode_utf8(text, next))) {
      state.pos = next;
      continue;
    }
    const std::size_t start = state.pos;
    std::size_t end = next;
    while (end < text.size()) {
      std::size_t after = end;
      if (!is_index_word_char(unicode::decode_utf8(text, after))) break;
      end = after;
    }
    state.pos = end;
    return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

std::vector<std::string> tokenize_for_fts(std::string_view text) {
  const std::string spaced = unicode::split_cjk_for_fts(text);
  std::vector<std::string> tokens;
  tokens.reserve(4);
  IndexTokenizer state{spaced};
  while (auto token = next_index_token(state)) tokens.push_back(std::move(*token));
  return tokens;
}

std::vector<std::vector<std::string>> split_on_whitespace(std::string_view text) {
  const std::string normalized = unicode::normalize_nfkc(text);
  const std::string_view s = normalized;
  std::vector<std::vector<std::string>> groups;
  std::size_t piece_start = 0;
  auto flush = [&](std::size_t piece_end) {
    if (piece_end > piece_start) {
      auto tokens = tokenize_for_fts(s.substr(piece_start, piece_end - piece_start));
      if (!tokens.empty()) groups.push_back(std::move(tokens));
    }
  };
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (unicode::is_white_space(unicode::decode_utf8(s, i))) {
      flush(start);
      piece_start = i;
    }
  }
  flush(s.size());
  return groups;
}

std::string fold_case_and_diacritics(std::string_view text) {
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (U_SUCCESS(status)) decomposed = nfd->normalize(decomposed, status);
  if (U_FAILURE(status)) return unicode::to_lower(text);

  std::string out;
  out.reserve(text.size() + 8);
  bool latin = false;
  bool kept_mark = false;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const char32_t c = static_cast<char32_t>(decomposed.char32At(i));
    i = decomposed.moveIndex32(i, 1);
    if (unicode::is_folded_for_search(c)) continue;
    if (is_diacritic_mark(c)) {
      if (!latin) {
        unicode::append_utf8(out, c);
        kept_mark = true;
      }
      continue;
    }
    latin = is_latin_letter(c);
    if (c == 0x0130) kept_mark = true;
    append_lower(out, c);
  }
  if (kept_mark) return unicode::normalize_nfc(out);
  return out;
}

void push_term_variant(std::string_view word, std::vector<std::string>& variants,
                       std::string candidate) {
  if (candidate.size() < 3 || candidate == word) return;
  for (const auto& v : variants) {
    if (v == candidate) return;
  }
  variants.push_back(std::move(candidate));
}

std::vector<std::string> make_term_variants(std::string_view word) {
  const std::string folded = fold_case_and_diacritics(word);
  std::vector<std::string> out;
  if (folded.size() < 4) return out;
  for (const char c : folded) {
    if (c < 'a' || c > 'z') return out;  // also rules out every CJK character
  }
  const std::string_view w = folded;
  const std::size_t len = w.size();
  auto stem = [&](std::size_t suffix_len) { return w.substr(0, len - suffix_len); };
  auto push = [&](std::string candidate) { push_term_variant(w, out, std::move(candidate)); };

  if (len >= 5 && ends_with(w, "ies")) push(cat(stem(3), "y"));
  if (len >= 5 && ends_with(w, "ied")) push(cat(stem(3), "y"));
  if (len >= 5 && ends_with(w, "ves")) {
    push(cat(stem(3), "fe"));
    push(cat(stem(3), "f"));
  }
  if (len >= 6 && ends_with(w, "ices")) {
    push(cat(stem(4), "ix"));
    push(cat(stem(4), "ex"));
  }
  if (len >= 5 && (ends_with(w, "oes") || ends_with(w, "aes"))) {
    // Portuguese -ões and -ães fold to -oes and -aes; both come from -ão.
    push(cat(stem(3), "ao"));
  }
  if (len >= 5) {
    for (const std::string_view suffix : {"ais", "eis", "ois"}) {
      if (ends_with(w, suffix)) push(cat(stem(3), cat(suffix.substr(0, 1), "l")));
    }
  }
  if (len >= 5 && ends_with(w, "aux")) {
    push(cat(stem(3), "al"));
    push(std::string(stem(1)));
  }
  bool sibilant_plural = false;
  if (len >= 5) {
    for (const std::string_view suffix : {"ses", "xes", "zes", "ches", "shes"}) {
      sibilant_plural = sibilant_plural || ends_with(w, suffix);
    }
    if (sibilant_plural) {
      push(std::string(stem(2)));
      push(std::string(stem(1)));
    }
  }
  if (!sibilant_plural && ends_with(w, "s") && !ends_with(w, "ss") && !ends_with(w, "us") &&
      !ends_with(w, "is")) {
    push(std::string(stem(1)));
  }
  if (len >= 6 && ends_with(w, "ing")) {
    push(std::string(stem(3)));
    push(cat(stem(3), "e"));
    push_undoubled(w, out, stem(3));
  }
  if (len >= 5 && ends_with(w, "ed")) {
    push(std::string(stem(2)));
    push(cat(stem(2), "e"));
    push_undoubled(w, out, stem(2));
  }
  if (len >= 7 && ends_with(w, "tion")) {
    push(cat(stem(4), "e"));
    push(std::string(stem(4)));
  }
  if (len >= 6 && ends_with(w, "en")) {
    push(std::string(stem(2)));
    push(std::string(stem(1)));
  }
  return out;
}

bool is_whole_index_word(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (!unicode::is_cjk_char(c) && !unicode::is_word_break_script_char(c)) return false;
  }
  return true;
}

// The marks of U+0300..U+0331 that the tokenizer's diacritic folding removes; the others (the
// overline, the slashes, the Greek breathings) stay in their token.
constexpr char32_t kIndexFoldedMarks[] = {
    0x300, 0x301, 0x302, 0x303, 0x304, 0x306, 0x307, 0x308, 0x309, 0x30A, 0x30B, 0x30C, 0x30F,
    0x311, 0x31B, 0x323, 0x324, 0x325, 0x326, 0x327, 0x328, 0x32D, 0x32E, 0x330, 0x331};

constexpr std::uint64_t index_folded_mask() {
  std::uint64_t mask = 0;
  for (const char32_t c : kIndexFoldedMarks) mask |= 1ULL << (c - 0x300);
  return mask;
}

bool is_index_folded_mark(char32_t c) {
  return c >= 0x0300 && c <= 0x033F && ((index_folded_mask() >> (c - 0x0300)) & 1) != 0;
}

std::optional<std::string> without_index_folded_marks(std::string_view folded) {
  std::optional<std::string> out;
  for (std::size_t i = 0; i < folded.size();) {
    // Every character below U+0300 has a lead (or continuation) byte below 0xCC.
    if (static_cast<unsigned char>(folded[i]) < 0xCC) {
      if (out) out->push_back(folded[i]);
      ++i;
      continue;
    }
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(folded, i);
    if (!is_index_folded_mark(c)) {
      if (out) out->append(folded.substr(at, i - at));
      continue;
    }
    if (!out) out.emplace(folded.substr(0, at));
  }
  return out;
}

bool is_all_cjk(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size();) {
    if (!unicode::is_cjk_char(unicode::decode_utf8(text, i))) return false;
  }
  return true;
}

}  // namespace vorn::query
