#include "core/viewer/highlight_terms.h"

#include <algorithm>

#include "core/query/highlight.h"
#include "core/query/word_runs.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

bool equal_terms(std::string_view a, std::string_view b, bool match_case) {
  if (match_case) return a == b;
  return unicode::to_lower(a) == unicode::to_lower(b);
}

constexpr std::string_view kSoftHyphen = "\u00AD";

// The words as a search matches them: each piece of a word broken at a line's end (a first
// piece ending in a soft hyphen, its rest the next word, on another line) reads as the whole
// word, so that a term matching the word marks both pieces.
std::vector<OcrWordBox> words_whole(const std::vector<OcrWordBox>& words) {
  std::vector<OcrWordBox> out = words;
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const std::string_view head = words[k].text;
    const NormRect& a = words[k].rect;
    const NormRect& b = words[k + 1].rect;
    const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    std::size_t at = 0;
    if (head.size() <= kSoftHyphen.size() || !head.ends_with(kSoftHyphen) ||
        words[k + 1].text.empty() ||
        !unicode::is_alphanumeric(unicode::decode_utf8(words[k + 1].text, at)) ||
        !(overlap < 0.5f * std::min(a.y1 - a.y0, b.y1 - b.y0))) {
      continue;
    }
    const std::string whole =
        std::string(head.substr(0, head.size() - kSoftHyphen.size())) + words[k + 1].text;
    out[k].text = whole;
    out[k + 1].text = whole;
  }
  return out;
}

}  // namespace

std::vector<std::string> merge_highlight_terms(std::vector<std::string> query_terms,
                                               std::span<const std::string> extra_words,
                                               std::span<const std::string> hit_words,
                                               bool match_case) {
  auto contains = [&](const std::vector<std::string>& list, std::string_view term) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& t) { return equal_terms(t, term, match_case); });
  };
  std::vector<std::string> terms = std::move(query_terms);
  for (const std::string& extra : extra_words) {
    if (!contains(terms, extra)) terms.push_back(extra);
  }
  for (const std::string& word : hit_words) {
    if (!contains(terms, word)) terms.push_back(word);
  }
  return terms;
}

std::vector<std::string> snippet_highlight_texts(std::string_view snippet) {
  constexpr std::string_view kOpen = "\uE000";
  constexpr std::string_view kClose = "\uE001";
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = snippet.find(kOpen, at)) != std::string_view::npos) {
    const std::size_t start = at + kOpen.size();
    const std::size_t end = snippet.find(kClose, start);
    if (end == std::string_view::npos) break;
    if (end > start) out.emplace_back(snippet.substr(start, end - start));
    at = end + kClose.size();
  }
  return out;
}

std::vector<std::string> whole_hit_words(std::vector<std::string> hit_words,
                                         std::span<const std::string> query_terms,
                                         bool match_case) {
  auto fold = [&](std::string_view text) {
    return match_case ? std::string(text) : unicode::to_lower(text);
  };
  std::erase_if(hit_words, [&](const std::string& word) {
    if (!unicode::has_unspaced_script_char(word)) return false;
    const std::string folded = fold(word);
    return std::any_of(query_terms.begin(), query_terms.end(), [&](const std::string& term) {
      return term.size() > word.size() && fold(term).find(folded) != std::string::npos;
    });
  });
  return hit_words;
}

std::vector<std::string> page_highlight_terms(std::string_view query,
                                              const std::optional<PageHitWords>& hit,
                                              std::span<const std::string> extra_words,
                                              bool match_case, bool exact) {
  std::vector<std::string> hit_words;
  if (hit) {
    hit_words = snippet_highlight_texts(hit->snippet);
    hit_words.insert(hit_words.end(), hit->extra_terms.begin(), hit->extra_terms.end());
  }
  // The query as it is searched: exact words looks for runs of plain words as phrases.
  const std::string searched = exact ? query::quote_word_runs(query) : std::string(query);
  std::vector<std::string> query_terms = query::highlight_terms_for_query(searched);
  hit_words = whole_hit_words(std::move(hit_words), query_terms, match_case);
  return merge_highlight_terms(std::move(query_terms), extra_words, hit_words, match_case);
}

bool keep_highlight_box(double pw, double ph, std::size_t chars, double bw, double bh,
                        double page_short_side_pts) {
  const double longer = std::max(pw, ph);
  const double shorter = std::min(pw, ph);
  if ((longer / shorter) / static_cast<double>(chars) < kMinBoxAspectPerChar) return false;
  double reference = std::min(bw, bh);
  if (page_short_side_pts > 0 && page_short_side_pts < kLetterShortSidePts) {
    reference *= kLetterShortSidePts / page_short_side_pts;
  }
  return shorter <= kMaxBoxShareOfBitmap * reference;
}

std::vector<NormRect> stored_word_highlights(const StoredWords& stored,
                                             std::span<const NormRect> native,
                                             const std::vector<std::string>& terms, bool match_case,
                                             bool exact, std::uint32_t width, std::uint32_t height,
                                             float page_short_side_pts) {
  std::vector<NormRect> out;
  if (terms.empty() || width == 0 || height == 0) return out;
  const std::vector<OcrWordBox> words = split_line_boxes(stored.words);
  const std::vector<OcrWordBox> whole = words_whole(words);
  for (const OcrWordBox* match : query::find_highlight_ranges(whole, terms, match_case, exact)) {
    // The piece's own text tells the shape its box should have.
    const OcrWordBox* word = &words[static_cast<std::size_t>(match - whole.data())];
    const NormRect& r = word->rect;
    const double w = (static_cast<double>(r.x1) - r.x0) * width;
    const double h = (static_cast<double>(r.y1) - r.y0) * height;
    if (!(w > 0 && h > 0)) continue;
    const std::size_t chars = std::max<std::size_t>(1, unicode::count_spacing_chars(word->text));
    if (!keep_highlight_box(w, h, chars, width, height, page_short_side_pts)) continue;
    const bool covered =
        std::ranges::any_of(native, [&](const NormRect& n) { return overlaps_by_half(r, n); });
    if (!covered) out.push_back(r);
  }
  return out;
}

std::vector<NormRect> page_highlight_boxes(std::span<const NormRect> native,
                                           const std::optional<StoredWords>& stored,
                                           const std::vector<std::string>& terms, bool match_case,
                                           bool exact, std::uint32_t width, std::uint32_t height,
                                           float page_short_side_pts) {
  std::vector<NormRect> boxes(native.begin(), native.end());
  // The stored words add what the text layer's marks leave out: the words OCR read in the page's
  // pictures, or the whole page where OCR read it (a body drawn as outlines under a running
  // header the text layer holds).
  if (stored) {
    auto more = stored_word_highlights(*stored, native, terms, match_case, exact, width, height,
                                       page_short_side_pts);
    boxes.insert(boxes.end(), more.begin(), more.end());
  }
  // A query word is kept beside the longer words the hit found by it ("word" beside "words"),
  // so that its own occurrences are marked; where it lies inside such a word, the word's mark
  // is the one shown.
  const double ex = width > 0 ? 1.0 / width : 0.0;
  const double ey = height > 0 ? 1.0 / height : 0.0;
  auto inside = [&](const NormRect& a, const NormRect& b) {
    return a.x0 >= b.x0 - ex && a.x1 <= b.x1 + ex && a.y0 >= b.y0 - ey && a.y1 <= b.y1 + ey;
  };
  // Boxes by their top edge: a box that holds another one starts no later than it and no
  // earlier than the tallest box's height above its bottom, so each box looks at few others.
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return boxes[a].y0 < boxes[b].y0; });
  double tallest = 0;
  for (const NormRect& b : boxes) tallest = std::max(tallest, double(b.y1) - b.y0);
  std::vector<bool> nested(boxes.size(), false);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double from = double(boxes[i].y1) - tallest - ey;
    auto k = std::lower_bound(order.begin(), order.end(), from,
                              [&](std::size_t j, double y) { return boxes[j].y0 < y; });
    for (; k != order.end() && boxes[*k].y0 <= boxes[i].y0 + ey && !nested[i]; ++k) {
      const std::size_t j = *k;
      if (j == i || !inside(boxes[i], boxes[j])) continue;
      // Of two boxes inside each other (the same place), the first one stays.
      nested[i] = !inside(boxes[j], boxes[i]) || j < i;
    }
  }
  std::vector<NormRect> out;
  out.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!nested[i]) out.push_back(boxes[i]);
  }
  return out;
}

}  // namespace vorn::viewer
