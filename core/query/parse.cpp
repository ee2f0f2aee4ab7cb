#include "core/query/parse.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/query/words.h"
#include "core/text/text_functions.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

using Kind = RangeBound::Kind;

constexpr char32_t kLeftDoubleQuote = 0x201C;
constexpr char32_t kRightDoubleQuote = 0x201D;

// A word as the scanner cut it. `follows_special` stops the gluing passes from joining words
// across a phrase or filter that stood between them.
struct QueryWord {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  bool follows_special = false;
};

bool is_opening_quote(char32_t c) { return c == U'"' || c == kLeftDoubleQuote; }

char32_t char_at(std::string_view s, std::size_t i) { return unicode::decode_utf8(s, i); }

// What search folds (a lone vowel mark or tatweel) is part of a token but makes none alone.
bool has_index_token(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = unicode::decode_utf8(s, i);
    if (is_index_word_char(c) && !unicode::is_folded_for_search(c)) return true;
  }
  return false;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != b[i]) return false;
  }
  return true;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Words before a number that make a following single letter part of a name ("Table 3 A"), not
// a unit.
constexpr std::array<std::string_view, 33> kLabelWords = {
    "ch",      "fig",     "tab",     "sec",     "app",      "pin",     "rev",    "case",   "part",
    "type",    "port",    "bank",    "step",    "item",     "note",    "table",  "annex",  "grade",
    "class",   "group",   "level",   "model",   "stage",    "phase",   "figure", "clause", "series",
    "section", "chapter", "version", "channel", "appendix", "revision"};

bool is_label_word(std::string_view word) {
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  std::string lower(word);
  for (char& c : lower) c = ascii_lower(c);
  return std::find(kLabelWords.begin(), kLabelWords.end(), lower) != kLabelWords.end();
}

// Whether a unit word after a bare number joins it. Single letters that are also common
// names ("m", "s", "B") never do; "A", "V" and the like only when no label word precedes.
bool glues_as_unit(std::string_view unit, const QueryWord* word_before_number) {
  if (!units::split_si_prefix(unit)) return false;
  if (unicode::count_code_points(unit) >= 2) return true;
  for (const std::string_view sign : {"$", "%", "\u20AC", "\u00A3", "\u00A5", "\u03A9"}) {
    if (unit == sign) return true;
  }
  if (unit.size() == 1 && std::string_view("ACFHVWv").find(unit[0]) != std::string_view::npos) {
    return word_before_number == nullptr || !is_label_word(word_before_number->text);
  }
  return false;
}

bool is_comparison_operator(std::string_view w) {
  return w == "<" || w == ">" || w == "<=" || w == ">=" || w == "\u2264" || w == "\u2265";
}

struct Comparison {
  Kind kind;
  std::string_view label;
  std::size_t operator_len;
};

std::optional<Comparison> read_comparison(std::string_view w) {
  if (w.starts_with("<=")) return Comparison{Kind::AtMost, "At most", 2};
  if (w.starts_with("\u2264")) return Comparison{Kind::AtMost, "At most", 3};
  if (w.starts_with(">=")) return Comparison{Kind::AtLeast, "At least", 2};
  if (w.starts_with("\u2265")) return Comparison{Kind::AtLeast, "At least", 3};
  if (w.starts_with("<")) return Comparison{Kind::Below, "Below", 1};
  if (w.starts_with(">")) return Comparison{Kind::Above, "Above", 1};
  return std::nullopt;
}

std::string_view skip_one_sign(std::string_view s) {
  for (const std::string_view sign : {"+", "-", "\u2212", "\u2013"}) {
    if (s.starts_with(sign)) return s.substr(sign.size());
  }
  return s;
}

// The notice for a comparison whose value has no usable unit: names the letters after the
// number when there are any.
std::string comparison_notice(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (is_ascii_digit(value[i]) || value[i] == '.' || value[i] == ',')) ++i;
  const std::size_t letters_start = i;
  while (i < value.size()) {
    std::size_t next = i;
    const char32_t c = unicode::decode_utf8(value, next);
    const bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (!ascii_letter && !unicode::is_alphabetic(c)) break;
    i = next;
  }
  if (i == letters_start) return std::string(kNoticeAddUnit);
  return "Unknown unit \u201C" + std::string(value.substr(letters_start, i - letters_start)) +
         "\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C";
}

struct Separator {
  std::size_t pos = std::string_view::npos;
  std::size_t len = 0;
};

// The earliest "..", "...", "…" or "~" of the word.
Separator find_range_separator(std::string_view w) {
  Separator best;
  for (const std::string_view sep : {"..", "\u2026", "~"}) {
    const std::size_t pos = w.find(sep);
    if (pos < best.pos) best = {pos, sep.size()};
  }
  if (best.pos != std::string_view::npos && w.substr(best.pos).starts_with("...")) best.len = 3;
  return best;
}

// A high side such as "5k" or "2a": digits then one lower-case letter. Outside currency
// amounts that reads as a part number ("1-2a"), not a range.
bool looks_like_numbered_suffix(std::string_view right) {
  std::size_t i = 0;
  while (i < right.size() && (right[i] == '+' || right[i] == '-')) ++i;
  if (i == right.size() || right.back() < 'a' || right.back() > 'z') return false;
  for (; i + 1 < right.size(); ++i) {
    if (!is_ascii_digit(right[i]) && right[i] != '.' && right[i] != ',') return false;
  }
  return true;
}

bool starts_with_currency_sign(std::string_view w) {
  return w.starts_with("$") || w.starts_with("\u00A3") || w.starts_with("\u00A5") ||
         w.starts_with("\u20AC");
}

// Only dashes with a bound's length on either side are tried, so a long chain of hyphenated
// pieces is read in one pass.
std::optional<RangeReading> read_dash_range(std::string_view w) {
  std::size_t i = 0;
  unicode::decode_utf8(w, i);  // a dash in first place is a sign, not a separator
  while (i < w.size() && i <= kMaxRangeBoundBytes) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(w, i);
    if (c != U'-' && c != 0x2013) continue;
    const std::string_view left = w.substr(0, at);
    const std::string_view right = w.substr(i);
    if (right.size() > kMaxRangeBoundBytes) continue;
    if (looks_like_numbered_suffix(right) && !starts_with_currency_sign(w)) continue;
    if (auto reading = parse_range_bounds(left, right)) return reading;
  }
  return std::nullopt;
}

// A "filename:", "file:" or "author:" filter starting at `i`: stores its value when it has one
// and returns the offset just after it, or none when no filter prefix stands at `i`.
std::optional<std::size_t> read_filter(std::string_view text, std::size_t i, ParsedQuery& out) {
  struct Prefix {
    std::string_view text;
    bool author;
  };
  static constexpr Prefix kPrefixes[] = {{"filename:", false}, {"file:", false}, {"author:", true}};
  const std::size_t n = text.size();
  for (const Prefix& p : kPrefixes) {
    if (!equals_ascii_ci(text.substr(i, p.text.size()), p.text)) continue;
    const std::size_t value_start = i + p.text.size();
    std::string value;
    std::size_t end = value_start;
    if (value_start < n && is_opening_quote(char_at(text, value_start))) {
      QuotedText q = read_quoted_text(text, value_start);
      value = std::move(q.text);
      end = q.end;
    } else {
      while (end < n) {
        std::size_t after = end;
        if (unicode::is_white_space(unicode::decode_utf8(text, after))) break;
        end = after;
      }
      value = unicode::normalize_nfkc(text.substr(value_start, end - value_start));
    }
    if (!value.empty()) {
      auto& list = p.author ? out.author_filters : out.file_filters;
      list.push_back({std::move(value), i, end});
    }
    return end;
  }
  return std::nullopt;
}

// How far a long text is read: pieces (words, phrases, filters) are counted as they are met, in
// all and as distinct texts, and the reading stops once either count is reached.
class ReadBound {
 public:
  bool reached() const {
    return total_ >= kMaxQueryPieces || distinct_.size() >= kMaxDistinctQueryPieces;
  }
  void add(std::string_view piece) {
    ++total_;
    distinct_.emplace(piece);
  }

 private:
  std::size_t total_ = 0;
  std::unordered_set<std::string> distinct_;
};

// Pass 1: phrases, excluded phrases and filters where a word starts; everything else is words.
std::vector<QueryWord> scan_words(std::string_view text, ParsedQuery& out) {
  std::vector<QueryWord> words;
  bool word_start = true;
  bool special = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  ReadBound bound;
  while (i < n) {
    if (bound.reached()) break;
    const std::size_t piece_start = i;
    const auto count_piece = [&](std::size_t end) {
      bound.add(text.substr(piece_start, end - piece_start));
    };
    std::size_t next = i;
    const char32_t c = unicode::decode_utf8(text, next);
    if (unicode::is_white_space(c)) {
      word_start = true;
      i = next;
      continue;
    }
    if (word_start) {
      if (c == U'-' && next < n && is_opening_quote(char_at(text, next))) {
        QuotedText q = read_quoted_text(text, next);
        if (has_index_token(q.text)) {
          out.excluded_phrases.push_back({std::move(q.text), i, q.end, q.closed});
        }
        count_piece(q.end);
        i = q.end;
        word_start = false;
        special = true;
        continue;
      }
      if (is_opening_quote(c)) {
        QuotedText q = read_quoted_text(text, i);
        if (has_index_token(q.text)) out.phrases.push_back({std::move(q.text), i, q.end, q.closed});
        count_piece(q.end);
        i = q.end;
        word_start = false;
        special = true;
        continue;
      }
      if (const auto filter_end = read_filter(text, i, out)) {
        count_piece(*filter_end);
        i = *filter_end;
        word_start = false;
        special = true;
        continue;
      }
    }
    std::size_t end = i;
    while (end < n) {
      std::size_t after = end;
      if (unicode::is_white_space(unicode::decode_utf8(text, after))) break;
      end = after;
    }
    words.push_back({unicode::normalize_nfkc(text.substr(i, end - i)), i, end, special});
    count_piece(end);
    special = false;
    word_start = false;
    i = end;
  }
  return words;
}

// Pass 2: a bare number and the unit word after it become one word ("5 V" -> "5V").
std::vector<QueryWord> join_numbers_with_units(std::vector<QueryWord> words) {
  std::vector<QueryWord> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    QueryWord& w = words[i];
    if (i + 1 < words.size() && !words[i + 1].follows_special && is_plain_number(w.text)) {
      const QueryWord* before = (w.follows_special || out.empty()) ? nullptr : &out.back();
      if (glues_as_unit(words[i + 1].text, before)) {
        out.push_back({w.text + words[i + 1].text, w.start, words[i + 1].end, w.follows_special});
        ++i;
        continue;
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

// Pass 3: a comparison operator written apart joins the word after it ("< 50mA" -> "<50mA").
std::vector<QueryWord> join_operators(std::vector<QueryWord> words) {
  std::vector<QueryWord> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    QueryWord& w = words[i];
    if (i + 1 < words.size() && !words[i + 1].follows_special && is_comparison_operator(w.text)) {
      out.push_back({w.text + words[i + 1].text, w.start, words[i + 1].end, w.follows_special});
      ++i;
      continue;
    }
    out.push_back(std::move(w));
  }
  return out;
}

void add_range(ParsedQuery& out, const RangeReading& r, const QueryWord& first, std::size_t end) {
  out.ranges.push_back({r.bound, r.unit, r.label, "Range", first.start, end});
}

// Rules 3 to 7 for one word.
void classify_word(const QueryWord& w, ParsedQuery& out) {
  const std::string_view t = w.text;
  if (const auto cmp = read_comparison(t)) {
    const std::string_view rest = t.substr(cmp->operator_len);
    if (const auto q = units::parse_value_with_unit(rest)) {
      out.ranges.push_back(
          {RangeBound::single(cmp->kind, q->value), q->kind, q->label, cmp->label, w.start, w.end});
      return;
    }
    const std::string_view unsigned_rest = skip_one_sign(rest);
    if (!unsigned_rest.empty() && is_ascii_digit(unsigned_rest.front())) {
      out.notices.push_back({comparison_notice(unsigned_rest), w.start, w.end});
      return;
    }
  }

  const Separator sep = find_range_separator(t);
  if (sep.pos != std::string_view::npos) {
    const std::string_view left = t.substr(0, sep.pos);
    const std::string_view right = t.substr(sep.pos + sep.len);
    if (!left.empty() && !right.empty()) {
      if (const auto r = parse_range_bounds(left, right)) {
        add_range(out, *r, w, w.end);
        return;
      }
      if (is_plain_number(left) && is_plain_number(right)) {
        out.notices.push_back({"Add a unit to search a range, like " + std::string(left) + ".." +
                                   std::string(right) + "V",
                               w.start, w.end});
        return;
      }
    }
  } else if (const auto r = read_dash_range(t)) {
    add_range(out, *r, w, w.end);
    return;
  }

  if (t.starts_with("-") && t.size() > 1) {
    std::size_t i = 1;
    const char32_t second = unicode::decode_utf8(t, i);
    if (unicode::is_alphanumeric(second) && !units::parse_value_with_unit(t)) {
      // A negative quantity ("-5V") stays a word; anything else after a minus is excluded.
      const std::string_view rest = t.substr(1);
      if (has_index_token(rest)) out.excluded_words.push_back({std::string(rest), w.start, w.end});
      return;
    }
  }
  if (has_index_token(t)) out.terms.push_back({w.text, w.start, w.end});
}

enum class PartKind { Word, Other, Or };

struct PartSpan {
  std::size_t start;
  std::size_t end;
  PartKind kind;
};

// Pass 5: an OR between two words joins them; any other OR is searched as the word "OR".
void resolve_or_candidates(const std::vector<std::pair<std::size_t, std::size_t>>& candidates,
                           ParsedQuery& out) {
  std::vector<PartSpan> parts;
  for (const auto& t : out.terms) parts.push_back({t.start, t.end, PartKind::Word});
  for (const auto& p : out.phrases) parts.push_back({p.start, p.end, PartKind::Word});
  for (const auto& e : out.excluded_words) parts.push_back({e.start, e.end, PartKind::Other});
  for (const auto& e : out.excluded_phrases) parts.push_back({e.start, e.end, PartKind::Other});
  for (const auto& r : out.ranges) parts.push_back({r.start, r.end, PartKind::Other});
  for (const auto& n : out.notices) parts.push_back({n.start, n.end, PartKind::Other});
  for (const auto& f : out.file_filters) parts.push_back({f.start, f.end, PartKind::Other});
  for (const auto& a : out.author_filters) parts.push_back({a.start, a.end, PartKind::Other});
  for (const auto& [s, e] : candidates) parts.push_back({s, e, PartKind::Or});
  std::stable_sort(parts.begin(), parts.end(),
                   [](const PartSpan& a, const PartSpan& b) { return a.start < b.start; });
  bool added_term = false;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].kind != PartKind::Or) continue;
    const bool word_before = k > 0 && parts[k - 1].kind == PartKind::Word;
    const bool word_after = k + 1 < parts.size() && parts[k + 1].kind == PartKind::Word;
    if (word_before && word_after) {
      out.or_spans.emplace_back(parts[k].start, parts[k].end);
    } else {
      out.terms.push_back({"OR", parts[k].start, parts[k].end});
      added_term = true;
    }
  }
  if (added_term) {
    std::stable_sort(out.terms.begin(), out.terms.end(),
                     [](const SpannedText& a, const SpannedText& b) { return a.start < b.start; });
  }
}

}  // namespace

bool is_plain_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits_before = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits_before;
  if (digits_before == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != '.' && text[i] != ',') return false;
  ++i;
  std::size_t digits_after = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits_after;
  return digits_after > 0 && i == text.size();
}

QuotedText read_quoted_text(std::string_view text, std::size_t quote_offset) {
  std::size_t inner_start = std::min(quote_offset, text.size());
  if (inner_start < text.size()) unicode::decode_utf8(text, inner_start);
  std::size_t i = inner_start;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (c == U'"' || c == kRightDoubleQuote) {
      return {text::collapse_whitespace(
                  unicode::normalize_nfkc(text.substr(inner_start, at - inner_start))),
              i, true};
    }
  }
  return {text::collapse_whitespace(unicode::normalize_nfkc(text.substr(inner_start))), text.size(),
          false};
}

ParsedQuery parse_query(std::string_view text) {
  ParsedQuery out;
  std::vector<QueryWord> words = join_operators(join_numbers_with_units(scan_words(text, out)));

  std::vector<std::pair<std::size_t, std::size_t>> or_candidates;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const QueryWord& w = words[i];
    if (i + 2 < words.size() && equals_ascii_ci(words[i + 1].text, "to") &&
        !words[i + 1].follows_special && !words[i + 2].follows_special) {
      if (const auto r = parse_range_bounds(w.text, words[i + 2].text)) {
        add_range(out, *r, w, words[i + 2].end);
        i += 2;
        continue;
      }
    }
    if (text.substr(w.start, w.end - w.start) == "OR") {
      or_candidates.emplace_back(w.start, w.end);
      continue;
    }
    classify_word(w, out);
  }
  if (!or_candidates.empty()) resolve_or_candidates(or_candidates, out);
  return out;
}

}  // namespace vorn::query
