#include "core/viewer/find_in_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

float pick_min(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

float pick_max(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// The box of words i..j: a single word keeps its own box, a run is ordered and kept on the page.
NormRect covering_box(std::span<const OcrWordBox> words, std::size_t i, std::size_t j) {
  NormRect box = words[i].rect;
  for (std::size_t k = i + 1; k <= j; ++k) {
    const NormRect& r = words[k].rect;
    box.x0 = pick_min(box.x0, r.x0);
    box.y0 = pick_min(box.y0, r.y0);
    box.x1 = pick_max(box.x1, r.x1);
    box.y1 = pick_max(box.y1, r.y1);
    if (box.x1 < box.x0) std::swap(box.x0, box.x1);
    if (box.y1 < box.y0) std::swap(box.y0, box.y1);
    box.x0 = std::clamp(box.x0, 0.0f, 1.0f);
    box.y0 = std::clamp(box.y0, 0.0f, 1.0f);
    box.x1 = std::clamp(box.x1, 0.0f, 1.0f);
    box.y1 = std::clamp(box.y1, 0.0f, 1.0f);
  }
  return box;
}

std::vector<std::string> code_points(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    unicode::decode_utf8(s, i);
    out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<NormRect> match_word_runs(std::span<const OcrWordBox> words,
                                        std::string_view find_text) {
  std::vector<std::string> tokens;
  for (std::string_view piece : text::split_white_space(find_text)) {
    std::string token = normalize_match_word(piece);
    if (unicode::count_code_points(token) >= 2) tokens.push_back(std::move(token));
  }
  if (tokens.size() < 2) return std::nullopt;
  std::vector<std::string> normalized;
  normalized.reserve(words.size());
  for (const OcrWordBox& word : words) normalized.push_back(normalize_match_word(word.text));
  const std::size_t n = words.size();
  const std::size_t t = tokens.size();
  const std::size_t width = std::min({2 * t, n, std::size_t{16}});
  const std::size_t needed = t <= 3 ? 2 : 3;
  // How many tokens occur among the words first..last.
  auto matched_in = [&](std::size_t first, std::size_t last) {
    std::size_t matched = 0;
    for (const std::string& token : tokens) {
      for (std::size_t k = first; k <= last; ++k) {
        if (normalized[k] == token) {
          ++matched;
          break;
        }
      }
    }
    return matched;
  };
  struct Best {
    std::size_t start = 0, count = 0;
  };
  std::optional<Best> best;
  for (std::size_t s = 0; s + width <= n; ++s) {
    const std::size_t matched = matched_in(s, s + width - 1);
    if (matched >= needed && (!best || matched > best->count)) best = Best{s, matched};
  }
  if (!best) return std::nullopt;
  // The passage is the shortest stretch of the window that holds as many tokens: a token's
  // first place in the window can be a nearby line that shares a word with the passage.
  for (std::size_t length = 1; length <= width; ++length) {
    for (std::size_t first = best->start; first + length <= best->start + width; ++first) {
      if (matched_in(first, first + length - 1) == best->count) {
        return covering_box(words, first, first + length - 1);
      }
    }
  }
  return std::nullopt;
}

std::optional<NormRect> match_character_pairs(std::span<const OcrWordBox> words,
                                              std::string_view find_text) {
  const std::vector<std::string> chars = code_points(find_text);
  if (chars.size() < 4) return std::nullopt;
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    std::string pair = chars[i] + chars[i + 1];
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }
  std::vector<std::string> cjk_parts;
  cjk_parts.reserve(words.size());
  for (const OcrWordBox& word : words) {
    std::string part;
    std::size_t i = 0;
    while (i < word.text.size()) {
      const std::size_t start = i;
      const char32_t c = unicode::decode_utf8(word.text, i);
      if (unicode::is_cjk_char(c)) part.append(word.text, start, i - start);
    }
    cjk_parts.push_back(std::move(part));
  }
  const std::size_t n = words.size();
  const std::size_t width = std::min({2 * chars.size(), n, std::size_t{24}});
  const std::size_t needed = std::min<std::size_t>(4, std::max<std::size_t>(2, pairs.size() / 2));
  struct Best {
    std::size_t first = 0, last = 0, count = 0;
  };
  std::optional<Best> best;
  for (std::size_t s = 0; s + width <= n; ++s) {
    std::string joined;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t start = joined.size();
      joined += cjk_parts[s + k];
      ranges.emplace_back(start, joined.size());
    }
    if (joined.empty()) continue;
    std::size_t count = 0;
    std::size_t lo = std::numeric_limits<std::size_t>::max();
    std::size_t hi = 0;
    for (const std::string& pair : pairs) {
      const auto at = joined.find(pair);
      if (at == std::string::npos) continue;
      ++count;
      lo = std::min(lo, at);
      hi = std::max(hi, at + pair.size());
    }
    if (count < needed || (best && count <= best->count)) continue;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const auto [start, end] = ranges[k];
      if (start == end || !(start < hi && end > lo)) continue;
      if (!first) first = s + k;
      last = s + k;
    }
    if (first) best = Best{*first, last, count};
  }
  if (!best) return std::nullopt;
  return covering_box(words, best->first, best->last);
}

}  // namespace

std::string normalize_match_word(std::string_view text) {
  std::string kept;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::is_alphanumeric(c) && !unicode::is_folded_for_search(c)) {
      unicode::append_utf8(kept, c);
    }
  }
  return unicode::to_lower(kept);
}

std::optional<NormRect> find_text_in_page_words(std::span<const OcrWordBox> words,
                                                std::string_view find_text) {
  if (words.empty()) return std::nullopt;
  if (auto box = match_word_runs(words, find_text)) return box;
  return match_character_pairs(words, find_text);
}

}  // namespace vorn::viewer
