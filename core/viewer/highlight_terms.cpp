#include "core/viewer/highlight_terms.h"

#include <algorithm>

#include "core/query/highlight.h"
#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

bool equal_terms(std::string_view a, std::string_view b, bool match_case) {
  if (match_case) return a == b;
  return unicode::to_lower(a) == unicode::to_lower(b);
}

bool starts_with_term(std::string_view word, std::string_view term, bool match_case) {
  if (match_case) return word.starts_with(term);
  return unicode::to_lower(word).starts_with(unicode::to_lower(term));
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
  if (hit_words.empty()) return terms;
  std::erase_if(terms, [&](const std::string& term) {
    return std::any_of(hit_words.begin(), hit_words.end(), [&](const std::string& word) {
      return word.size() > term.size() && starts_with_term(word, term, match_case);
    });
  });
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
  for (const OcrWordBox* word : query::find_highlight_ranges(words, terms, match_case, exact)) {
    const NormRect& r = word->rect;
    const double w = (static_cast<double>(r.x1) - r.x0) * width;
    const double h = (static_cast<double>(r.y1) - r.y0) * height;
    if (!(w > 0 && h > 0)) continue;
    const std::size_t chars = std::max<std::size_t>(1, unicode::count_code_points(word->text));
    if (!keep_highlight_box(w, h, chars, width, height, page_short_side_pts)) continue;
    const double area = (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
    bool covered = false;
    for (const NormRect& n : native) {
      const double ox = std::min<double>(r.x1, n.x1) - std::max<double>(r.x0, n.x0);
      const double oy = std::min<double>(r.y1, n.y1) - std::max<double>(r.y0, n.y0);
      if (ox <= 0 || oy <= 0) continue;
      const double native_area =
          (static_cast<double>(n.x1) - n.x0) * (static_cast<double>(n.y1) - n.y0);
      if (ox * oy > std::min(area, native_area) / 2.0) {
        covered = true;
        break;
      }
    }
    if (!covered) out.push_back(r);
  }
  return out;
}

}  // namespace vorn::viewer
