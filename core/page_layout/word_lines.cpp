#include "core/page_layout/word_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_set>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::page_layout {

namespace detail {

namespace {

// Maps a float to an integer whose signed order is the IEEE total order of the float.
std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

}  // namespace

bool total_less(float a, float b) { return total_key(a) < total_key(b); }

const OcrWordBox& word_at(std::span<const OcrWordBox> words, std::size_t pos) {
  if (pos >= words.size()) {
    std::fprintf(stderr, "word position %zu is beyond the word list of %zu words\n", pos,
                 words.size());
    std::abort();
  }
  return words[pos];
}

}  // namespace detail

namespace {

using detail::word_at;

float centre_y(const NormRect& r) { return (r.y0 + r.y1) * 0.5f; }

}  // namespace

std::optional<float> weighted_median(std::span<WeightedValue> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end(), [](const WeightedValue& a, const WeightedValue& b) {
    return detail::total_less(a.value, b.value);
  });
  double total = 0;
  for (const WeightedValue& v : values) total += v.weight;
  double below = 0;
  for (const WeightedValue& v : values) {
    below += v.weight;
    if (below * 2 >= total) return v.value;
  }
  return values.back().value;
}

float median_word_height(std::span<const OcrWordBox> words, std::span<const std::size_t> set) {
  if (set.empty()) return 0.0f;
  std::vector<float> heights;
  heights.reserve(set.size());
  for (std::size_t pos : set) {
    const NormRect& r = word_at(words, pos).rect;
    heights.push_back(r.y1 - r.y0);
  }
  std::sort(heights.begin(), heights.end(), detail::total_less);
  return heights[heights.size() / 2];
}

namespace {

float centre_x(const NormRect& r) { return (r.x0 + r.x1) * 0.5f; }

// The direction of the first letter of a strong direction.
unicode::StrongDirection word_direction(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = unicode::strong_direction(unicode::decode_utf8(text, i));
    if (d != unicode::StrongDirection::none) return d;
  }
  return unicode::StrongDirection::none;
}

bool line_reads_right_to_left(std::span<const OcrWordBox> words, const WordLine& line) {
  std::size_t rtl = 0, ltr = 0;
  for (std::size_t pos : line) {
    const auto d = word_direction(words[pos].text);
    if (d == unicode::StrongDirection::right_to_left) ++rtl;
    if (d == unicode::StrongDirection::left_to_right) ++ltr;
  }
  return rtl > ltr;
}

// Lines of words along `across` (of a word's position: the centre or the baseline that words of
// one line share), the first line opened at the smallest `across` (or the largest with
// `descending`); a word joins the line opened last while its `across` stays within half a median
// word thickness of that line's mean.
template <typename Across, typename Thickness>
std::vector<WordLine> group_along(std::span<const OcrWordBox> words,
                                  std::span<const std::size_t> set, Across across,
                                  Thickness thickness, bool descending) {
  float tolerance = 0.0f;
  if (!set.empty()) {
    std::vector<float> sizes;
    sizes.reserve(set.size());
    for (std::size_t pos : set) sizes.push_back(thickness(word_at(words, pos).rect));
    std::sort(sizes.begin(), sizes.end(), detail::total_less);
    tolerance = 0.5f * sizes[sizes.size() / 2];
  }
  WordSet sorted(set.begin(), set.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    const float ka = across(a), kb = across(b);
    return descending ? detail::total_less(kb, ka) : detail::total_less(ka, kb);
  });

  std::vector<WordLine> lines;
  // Only the line opened last can be joined; its mean centre drifts as words join it.
  float sum = 0.0f;
  float count = 0.0f;
  for (std::size_t pos : sorted) {
    const float c = across(pos);
    if (!lines.empty() && std::fabs(c - sum / count) <= tolerance) {
      lines.back().push_back(pos);
      sum += c;
      count += 1.0f;
    } else {
      lines.push_back({pos});
      sum = c;
      count = 1.0f;
    }
  }
  return lines;
}

// A word joins a line on its baseline only with a word of it at most this many median word
// heights beside it: farther than a justified line's widest space, nearer than a gutter. Lines
// part that way (table cells, a number set far right, the lines of two columns) join again when
// their baselines lie as close as a word's joining them (in median word heights) and their words
// do not overlap: two columns whose baselines part by a few points below a float still stand in
// rows with their gutter between them, and a column read apart from them would weave the other
// column's lines into its own.
constexpr float kLineReach = 1.0f;
constexpr float kSameBaseline = 0.5f;
// Lines opened this recently are looked at for a word to join.
constexpr std::size_t kOpenLines = 16;

struct BaselineLine {
  WordLine words;
  float sum = 0.0f, count = 0.0f;  // of the words' baselines
  float mean() const { return sum / count; }
};

float gap_between(const NormRect& a, const NormRect& b) {
  return std::fmax(0.0f, std::fmax(a.x0 - b.x1, b.x0 - a.x1));
}

// Lines of text-layer words by their baselines. A word joins a line whose baseline lies within
// half a median word height of its own and that has a word close beside it, so that a subscript
// stays with the word it stands under while the lines of two columns whose baselines do not
// line up (a maths line beside running text) stay apart.
std::vector<WordLine> group_on_baselines(std::span<const OcrWordBox> words,
                                         std::span<const std::size_t> set) {
  const float m = median_word_height(words, set);
  const float tolerance = 0.5f * m;
  WordSet sorted(set.begin(), set.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return detail::total_less(words[a].baseline->y, words[b].baseline->y);
  });
  auto join = [](BaselineLine& line, std::size_t pos, float y) {
    line.words.push_back(pos);
    line.sum += y;
    line.count += 1.0f;
  };
  std::vector<BaselineLine> chains;
  for (std::size_t pos : sorted) {
    const float y = words[pos].baseline->y;
    const NormRect& r = words[pos].rect;
    std::optional<std::size_t> best;
    float best_gap = 0.0f;
    for (std::size_t k = chains.size(); k-- > 0 && chains.size() - k <= kOpenLines;) {
      if (!(std::fabs(y - chains[k].mean()) <= tolerance)) continue;
      float gap = std::numeric_limits<float>::infinity();
      for (std::size_t other : chains[k].words)
        gap = std::fmin(gap, gap_between(r, words[other].rect));
      if (gap <= kLineReach * m && (!best || gap < best_gap)) {
        best = k;
        best_gap = gap;
      }
    }
    if (!best) {
      chains.emplace_back();
      best = chains.size() - 1;
    }
    join(chains[*best], pos, y);
  }
  std::vector<BaselineLine> lines;
  for (BaselineLine& chain : chains) {
    auto overlaps = [&](const BaselineLine& line) {
      return std::ranges::any_of(chain.words, [&](std::size_t a) {
        return std::ranges::any_of(line.words, [&](std::size_t b) {
          const NormRect& p = words[a].rect;
          const NormRect& q = words[b].rect;
          return p.x0 < q.x1 && q.x0 < p.x1;
        });
      });
    };
    std::optional<std::size_t> into;
    for (std::size_t k = lines.size(); k-- > 0 && lines.size() - k <= kOpenLines;) {
      if (std::fabs(chain.mean() - lines[k].mean()) <= kSameBaseline * m && !overlaps(lines[k])) {
        into = k;
        break;
      }
    }
    if (!into) {
      lines.push_back(std::move(chain));
      continue;
    }
    for (std::size_t pos : chain.words) join(lines[*into], pos, words[pos].baseline->y);
  }
  std::vector<WordLine> out;
  out.reserve(lines.size());
  for (BaselineLine& line : lines) out.push_back(std::move(line.words));
  return out;
}

// Sorts a left-to-right line by the words' left edges; of two words that overlap (a subscript
// centred under the word it belongs to) the one the list gives first comes first.
void sort_left_to_right(std::span<const OcrWordBox> words, WordLine& line) {
  std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
    return detail::total_less(words[a].rect.x0, words[b].rect.x0);
  });
  for (std::size_t k = 1; k < line.size(); ++k) {
    for (std::size_t j = k;
         j > 0 && line[j] < line[j - 1] && words[line[j]].rect.x0 < words[line[j - 1]].rect.x1;
         --j) {
      std::swap(line[j], line[j - 1]);
    }
  }
}

// Slopes (page-normalised dy / dx) below this are a straight page: its lines go by their
// words' centres alone. About a third of a degree on a letter page, past which the words at the
// ends of a full line of a scan fed in askew part by half a line.
constexpr float kMinLineSlope = 0.005f;
// Steeper than about ten degrees is text drawn turned, not a page fed in askew.
constexpr float kMaxLineSlope = 0.18f;

}  // namespace

float line_slope(std::span<const OcrWordBox> words, std::span<const std::size_t> set) {
  std::vector<WeightedValue> votes;
  for (std::size_t i = 1; i < set.size(); ++i) {
    const NormRect& a = words[set[i - 1]].rect;
    const NormRect& b = words[set[i]].rect;
    const float height = std::fmin(a.y1 - a.y0, b.y1 - b.y0);
    const float overlap = std::fmin(a.y1, b.y1) - std::fmax(a.y0, b.y0);
    const float dx = centre_x(b) - centre_x(a);
    const float gap = b.x0 - a.x1;
    // The next word along the line: beside the word, level with it, not a column away.
    if (!(overlap >= 0.5f * height) || !(dx > 0) || !(gap <= 3 * height)) continue;
    votes.push_back({(centre_y(b) - centre_y(a)) / dx, dx});
  }
  if (votes.size() < 3) return 0.0f;
  const float median = *weighted_median(votes);
  if (!(std::fabs(median) >= kMinLineSlope) || !(std::fabs(median) <= kMaxLineSlope)) return 0.0f;
  return median;
}

std::vector<WordLine> group_words_into_lines(std::span<const OcrWordBox> words,
                                             std::span<const std::size_t> set) {
  const std::vector<bool> vertical = vertical_words(words);
  WordSet rows, columns;
  for (std::size_t pos : set) {
    word_at(words, pos);
    (vertical[pos] ? columns : rows).push_back(pos);
  }
  std::vector<WordLine> lines;
  if (!columns.empty()) {
    lines = group_along(
        words, columns, [&](std::size_t pos) { return centre_x(words[pos].rect); },
        [](const NormRect& r) { return r.x1 - r.x0; }, true);
    for (WordLine& column : lines) {
      std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) {
        return detail::total_less(words[a].rect.y0, words[b].rect.y0);
      });
    }
  }
  // Words of the text layer line up by the line their letters stand on: a glyph whose font
  // gives it a tall box (a list's bullet) has its centre well below its line's. OCR boxes, which
  // have no baseline, line up by their centres, taken along the slope of the lines of a scan
  // that sits askew: there the centres of a line's words climb or fall across the page.
  const bool on_baselines = !rows.empty() && std::ranges::all_of(rows, [&](std::size_t pos) {
    return words[pos].baseline.has_value();
  });
  const float slope = on_baselines ? 0.0f : line_slope(words, rows);
  auto across = [&](std::size_t pos) {
    const NormRect& r = words[pos].rect;
    return slope == 0.0f ? centre_y(r) : centre_y(r) - slope * centre_x(r);
  };
  std::vector<WordLine> row_lines =
      on_baselines ? group_on_baselines(words, rows)
                   : group_along(
                         words, rows, across, [](const NormRect& r) { return r.y1 - r.y0; }, false);
  for (WordLine& line : row_lines) {
    if (line.size() >= 2) {
      if (line_reads_right_to_left(words, line)) {
        std::stable_sort(line.begin(), line.end());
      } else {
        sort_left_to_right(words, line);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

WordSet find_words_in_rect(std::span<const OcrWordBox> words, const NormRect& rect) {
  WordSet inside;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const NormRect& r = words[i].rect;
    const float cx = (r.x0 + r.x1) * 0.5f;
    const float cy = centre_y(r);
    if (rect.x0 <= cx && cx <= rect.x1 && rect.y0 <= cy && cy <= rect.y1) inside.push_back(i);
  }
  return inside;
}

WordSet find_words_in_area(std::span<const OcrWordBox> words, const NormRect& area) {
  WordSet inside = find_words_in_rect(words, area);
  if (inside.empty()) return inside;
  // Two words of a line across the page: they share most of their height, and their baselines
  // where the page gives them (a subscript shares much of its letter's height too).
  auto level = [](const OcrWordBox& a, const OcrWordBox& b) {
    const float height = std::min(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
    const float shared = std::min(a.rect.y1, b.rect.y1) - std::max(a.rect.y0, b.rect.y0);
    if (!(height > 0.0f) || !(shared >= 0.5f * height)) return false;
    return !a.baseline || !b.baseline || std::fabs(a.baseline->y - b.baseline->y) <= 0.25f * height;
  };
  const std::vector<bool> vertical = vertical_words(words);
  std::vector<bool> taken(words.size(), false);
  for (std::size_t pos : inside) taken[pos] = true;
  WordSet beside;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const NormRect& r = words[i].rect;
    const float cx = centre_x(r);
    if (taken[i] || vertical[i] || !(area.x0 <= cx && cx <= area.x1) || !(r.y0 <= area.y1) ||
        !(area.y0 <= r.y1)) {
      continue;
    }
    for (std::size_t pos : inside) {
      if (!vertical[pos] && level(words[i], words[pos])) {
        beside.push_back(i);
        break;
      }
    }
  }
  if (beside.empty()) return inside;
  WordSet all;
  all.reserve(inside.size() + beside.size());
  std::ranges::merge(inside, beside, std::back_inserter(all));
  return all;
}

std::string words_to_text(std::span<const OcrWordBox> words, std::span<const std::size_t> set) {
  WordSet order;
  std::vector<std::size_t> line_of;
  std::size_t line_number = 0;
  for (const WordLine& line : group_words_into_lines(words, set)) {
    for (std::size_t pos : line) {
      order.push_back(pos);
      line_of.push_back(line_number);
    }
    ++line_number;
  }
  return join_word_texts(words, order, line_of);
}

namespace {

constexpr std::string_view kSoftHyphenUtf8 = "\u00AD";

char32_t last_char(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  --start;
  return unicode::decode_utf8(text, start);
}

// The letter or digit before a word's final hyphen, and the word's first character.
bool ends_in_hyphen_after_letter(std::string_view text) {
  const char32_t last = last_char(text);
  if (!unicode::is_hyphen(last)) return false;
  std::string hyphen;
  unicode::append_utf8(hyphen, last);
  return text.size() > hyphen.size() &&
         unicode::is_alphanumeric(last_char(text.substr(0, text.size() - hyphen.size())));
}

bool starts_with_letter(std::string_view text) {
  std::size_t i = 0;
  return !text.empty() && unicode::is_alphanumeric(unicode::decode_utf8(text, i));
}

}  // namespace

bool is_suspending_conjunction(std::string_view word) {
  while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.remove_suffix(1);
  static constexpr std::string_view kConjunctions[] = {"und", "oder", "bzw.", "sowie", "and", "or",
                                                       "bis", "et",   "ou",   "y",     "i"};
  return std::ranges::find(kConjunctions, word) != std::end(kConjunctions);
}

std::string join_word_texts(std::span<const OcrWordBox> words, std::span<const std::size_t> order,
                            std::span<const std::size_t> line_of) {
  std::string text;
  bool broken = false;  // the word appended last ended in a soft hyphen, left out
  bool rest = false;    // the word appended last was the rest of a broken word
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::string_view word = detail::word_at(words, order[k]).text;
    const bool was_rest = rest;
    rest = false;
    if (k > 0) {
      const bool new_line = line_of[k] != line_of[k - 1];
      const std::string_view previous = words[order[k - 1]].text;
      if (broken && !new_line) {
        text += "- ";
      } else if (broken || (new_line && ends_in_hyphen_after_letter(previous) &&
                            starts_with_letter(word) && !is_suspending_conjunction(word))) {
        // A word broken at a line's end reads whole, on the line it began on, as the page text
        // has it; a hyphen before a conjunction is a suspended one ("Vor- und") and ends its
        // line as it does on the page.
        rest = true;
      } else {
        text += new_line || was_rest ? '\n' : ' ';
      }
    }
    broken = word.ends_with(kSoftHyphenUtf8);
    if (broken) word.remove_suffix(kSoftHyphenUtf8.size());
    text += word;
  }
  if (broken) text += '-';
  return text;
}

// A word of a vertical line stands this many times as tall as wide, as its letters' boxes have
// it: a word of two letters set one below the other stands twice as tall as a letter, one set
// across half as tall.
constexpr float kVerticalShape = 1.5f;

std::vector<bool> vertical_words(std::span<const OcrWordBox> words) {
  const std::size_t n = words.size();
  std::vector<bool> vertical(n, false);
  std::vector<bool> cjk(n, false);
  // A word's shape is measured against a letter's: the page's proportions stretch both the same
  // way (a square letter on a portrait A4 page stands 1.41 times as wide as tall in fractions of
  // the page), and so do fonts that give their letters tall boxes. Without words of one CJK
  // letter, the letters count as square.
  std::vector<float> letters;
  for (const OcrWordBox& w : words) {
    const float height = w.rect.y1 - w.rect.y0;
    if (height > 0.0f && unicode::count_code_points(w.text) == 1 && unicode::has_cjk_char(w.text)) {
      letters.push_back((w.rect.x1 - w.rect.x0) / height);
    }
  }
  float letter = 1.0f;  // a letter's width over its height
  if (!letters.empty()) {
    std::ranges::sort(letters, detail::total_less);
    letter = letters[letters.size() / 2];
  }
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const OcrWordBox& w = words[i];
    cjk[i] = unicode::has_cjk_char(w.text);
    const float width = w.rect.x1 - w.rect.x0;
    const float height = w.rect.y1 - w.rect.y0;
    vertical[i] = cjk[i] && height * letter > kVerticalShape * width &&
                  unicode::count_code_points(w.text) >= 2;
    any = any || vertical[i];
  }
  if (!any) return vertical;
  // A CJK word that does not stand wide, next in the list to a word of a vertical line and in
  // its column, belongs to that column: a one-letter word of the line or of its ruby.
  auto joins = [&](std::size_t i, std::size_t neighbour) {
    if (vertical[i] || !cjk[i] || !vertical[neighbour]) return false;
    const NormRect& a = words[i].rect;
    const NormRect& b = words[neighbour].rect;
    if (!(a.y1 - a.y0 >= 0.67f * (a.x1 - a.x0))) return false;
    const float overlap = std::fmin(a.x1, b.x1) - std::fmax(a.x0, b.x0);
    return overlap > 0.0f && overlap >= 0.5f * std::fmin(a.x1 - a.x0, b.x1 - b.x0);
  };
  for (std::size_t i = 1; i < n; ++i) {
    if (joins(i, i - 1)) vertical[i] = true;
  }
  for (std::size_t i = n - 1; i-- > 0;) {
    if (joins(i, i + 1)) vertical[i] = true;
  }
  return vertical;
}

namespace {

// Ruby stands at most this share of its base's size, at most this many of the base's sizes
// beside it, and the list gives it at most this many words after a word of its base.
constexpr float kRubySize = 0.77f;
constexpr float kRubyDistance = 0.6f;
constexpr std::size_t kRubyReach = 8;

// Whether `ruby` annotates `base` (of `vertical` writing): beside it, before it across the
// lines, close, within its length and smaller.
bool annotates(const NormRect& ruby, const NormRect& base, bool vertical) {
  // Across and along the lines: x and y of a vertical line, y and x of a horizontal one
  // (across measured so that ruby stands before its base).
  const float r0 = vertical ? -ruby.x1 : ruby.y0, r1 = vertical ? -ruby.x0 : ruby.y1;
  const float b0 = vertical ? -base.x1 : base.y0, b1 = vertical ? -base.x0 : base.y1;
  const float ra = vertical ? ruby.y0 : ruby.x0, rb = vertical ? ruby.y1 : ruby.x1;
  const float ba = vertical ? base.y0 : base.x0, bb = vertical ? base.y1 : base.x1;
  const float size = b1 - b0;
  // The boxes the fonts give ruby and its base may overlap: ruby starts before its base, and
  // its middle lies at most a quarter into the base's band.
  return r1 - r0 <= kRubySize * size && r0 < b0 && (r0 + r1) * 0.5f <= b0 + 0.25f * size &&
         b0 - r1 <= kRubyDistance * size && ra >= ba - 0.5f * size && rb <= bb + 0.5f * size;
}

// Ruby spells out how its base reads: kana, or bopomofo beside Chinese, or glosses its base in a
// word of Latin letters ("editor" over 編集者); a word of other letters, or a Latin one longer
// than a gloss, is text of its own, however small.
constexpr std::size_t kGlossLetters = 16;

bool spells_a_reading(std::string_view text) {
  bool kana = false;
  std::size_t latin = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (!unicode::is_letter_or_digit(c)) continue;
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x312F) ||
        (c >= 0x31A0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F)) {
      kana = true;
    } else if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
      ++latin;
    } else {
      return false;
    }
  }
  return kana ? latin == 0 : latin > 0 && latin <= kGlossLetters;
}

// A gloss is set smaller than the page's Latin text: a Latin font's letters stand lower than a
// CJK font's, so a word of the page's ordinary Latin text looks small enough to be a gloss
// beside a CJK word of the same size (an English sentence right above a Japanese line, a package
// name in a Japanese line over the next). A word at least this share of the height of the page's
// Latin words that gloss nothing is text of its own.
constexpr float kLatinTextShare = 0.85f;

bool latin_only(std::string_view text) {
  bool latin = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (!unicode::is_letter_or_digit(c)) continue;
    if (!((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) return false;
    latin = true;
  }
  return latin;
}

// Takes the page's ordinary Latin words out of `ruby`: those as tall across their line as the
// median of the Latin words that gloss nothing. Where every Latin word glosses something, the
// page gives nothing to measure them by and they stay glosses.
void keep_latin_text(std::span<const OcrWordBox> words, bool vertical, std::vector<bool>& ruby) {
  auto across = [&](const NormRect& r) { return vertical ? r.x1 - r.x0 : r.y1 - r.y0; };
  std::vector<float> heights;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!ruby[i] && latin_only(words[i].text)) heights.push_back(across(words[i].rect));
  }
  if (heights.empty()) return;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end(), detail::total_less);
  const float text_height = *middle;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (ruby[i] && latin_only(words[i].text) &&
        across(words[i].rect) >= kLatinTextShare * text_height) {
      ruby[i] = false;
    }
  }
}

}  // namespace

std::vector<bool> ruby_words(std::span<const OcrWordBox> words, bool vertical) {
  std::vector<bool> ruby(words.size(), false);
  const std::size_t n = words.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!spells_a_reading(words[i].text)) continue;
    const std::size_t from = i > kRubyReach ? i - kRubyReach : 0;
    for (std::size_t j = from; j < n && j <= i + kRubyReach && !ruby[i]; ++j) {
      if (j == i || !unicode::has_cjk_char(words[j].text)) continue;
      ruby[i] = annotates(words[i].rect, words[j].rect, vertical);
    }
  }
  keep_latin_text(words, vertical, ruby);
  return ruby;
}

bool reads_right_to_left(std::string_view text) {
  return word_direction(text) == unicode::StrongDirection::right_to_left;
}

std::vector<NormRect> word_line_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> set) {
  std::vector<NormRect> boxes;
  for (const WordLine& line : group_words_into_lines(words, set)) {
    NormRect box = words[line.front()].rect;
    // fmin/fmax keep the running value where a word's coordinate is NaN.
    for (std::size_t k = 1; k < line.size(); ++k) {
      const NormRect& r = words[line[k]].rect;
      box.x0 = std::fmin(box.x0, r.x0);
      box.y0 = std::fmin(box.y0, r.y0);
      box.x1 = std::fmax(box.x1, r.x1);
      box.y1 = std::fmax(box.y1, r.y1);
    }
    boxes.push_back(box);
  }
  return boxes;
}

std::vector<OcrWordBox> split_line_boxes(std::span<const OcrWordBox> boxes) {
  std::vector<OcrWordBox> out;
  out.reserve(boxes.size());
  for (const OcrWordBox& box : boxes) {
    // A word of the line: its bytes and its code points [begin, end) in the line's text.
    struct Piece {
      std::size_t begin_byte, end_byte, begin, end;
    };
    std::vector<Piece> pieces;
    std::size_t offset = 0;
    std::size_t i = 0;
    const std::string& text = box.text;
    while (i < text.size()) {
      const std::size_t at = i;
      const char32_t c = unicode::decode_utf8(text, i);
      const bool blank = c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000;
      if (!blank) {
        if (pieces.empty() || pieces.back().end != offset) {
          pieces.push_back(Piece{at, i, offset, offset + 1});
        } else {
          pieces.back().end_byte = i;
          pieces.back().end = offset + 1;
        }
      }
      ++offset;
    }
    if (pieces.size() < 2 || offset == 0) {
      out.push_back(box);
      continue;
    }
    // Along the line's longer side: a line of a turned page stands upright.
    const NormRect& r = box.rect;
    const bool across = (r.x1 - r.x0) >= (r.y1 - r.y0);
    const float from = across ? r.x0 : r.y0;
    const float length = across ? r.x1 - r.x0 : r.y1 - r.y0;
    const auto total = static_cast<float>(offset);
    for (const Piece& piece : pieces) {
      NormRect part = r;
      const float a = from + length * static_cast<float>(piece.begin) / total;
      const float b = from + length * static_cast<float>(piece.end) / total;
      if (across) {
        part.x0 = a;
        part.x1 = b;
      } else {
        part.y0 = a;
        part.y1 = b;
      }
      out.push_back(
          OcrWordBox{text.substr(piece.begin_byte, piece.end_byte - piece.begin_byte), part});
    }
  }
  return out;
}

bool overlaps_by_half(const NormRect& a, const NormRect& b) {
  const double ox = std::min<double>(a.x1, b.x1) - std::max<double>(a.x0, b.x0);
  const double oy = std::min<double>(a.y1, b.y1) - std::max<double>(a.y0, b.y0);
  if (ox <= 0 || oy <= 0) return false;
  const double area_a = (double(a.x1) - a.x0) * (double(a.y1) - a.y0);
  const double area_b = (double(b.x1) - b.x0) * (double(b.y1) - b.y0);
  return ox * oy > std::min(area_a, area_b) / 2.0;
}

std::vector<OcrWordBox> words_to_select(std::vector<OcrWordBox> text_layer,
                                        std::span<const OcrWordBox> stored,
                                        bool stored_beside_text_layer) {
  std::vector<OcrWordBox> ocr = split_line_boxes(stored);
  if (ocr.empty()) return text_layer;
  if (!stored_beside_text_layer) {
    std::vector<std::string_view> layer_words, read_words;
    for (const OcrWordBox& w : text_layer) layer_words.push_back(w.text);
    for (const OcrWordBox& w : ocr) read_words.push_back(w.text);
    if (!unicode::layer_read_the_same(layer_words, read_words)) return ocr;
  }
  // The layer's words where it has them, OCR's where it has none: a word both place is copied
  // once.
  const std::size_t own_words = text_layer.size();
  for (OcrWordBox& w : ocr) {
    const auto own = std::span(text_layer).first(own_words);
    const bool placed = std::ranges::any_of(
        own, [&](const OcrWordBox& o) { return overlaps_by_half(o.rect, w.rect); });
    if (!placed) text_layer.push_back(std::move(w));
  }
  return text_layer;
}

}  // namespace vorn::page_layout
