#pragma once
// The texts a page highlights for a search, and the boxes of the page's stored words that match
// them where the page's own text layer has none.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_layout/word_lines.h"

namespace vorn::viewer {

// The viewer works on the words of the page's layout.
using namespace page_layout;

// A page's stored OCR word boxes, and whether its text came from the PDF text layer.
struct StoredWords {
  std::vector<OcrWordBox> words;
  bool text_layer = false;
};

// The texts a page highlights: the query terms, then the extra words and the hit words not yet
// present. Equality ignores case unless `match_case`.
std::vector<std::string> merge_highlight_terms(std::vector<std::string> query_terms,
                                               std::span<const std::string> extra_words,
                                               std::span<const std::string> hit_words,
                                               bool match_case);
// The highlighted stretches of a snippet (between U+E000 and U+E001), in order.
std::vector<std::string> snippet_highlight_texts(std::string_view snippet);

// The hit's highlighted words that are words of their own: a Chinese or Japanese stretch that is
// only a part of a query term (the hit marks such text one character at a time), or a Thai word
// of a longer run typed, is dropped, so a page marks the query's words where they stand and not
// each of their pieces elsewhere.
std::vector<std::string> whole_hit_words(std::vector<std::string> hit_words,
                                         std::span<const std::string> query_terms, bool match_case);

// What the result on a page contributes to the page's marks: its snippet (with the highlight
// markers) and its own highlight words.
struct PageHitWords {
  std::string_view snippet;
  std::span<const std::string> extra_terms;
};

// The texts a page highlights for a search of `query` as typed: the query's terms and the
// search's extra words, merged with the words the hit on that page (when the page is among the
// results) highlighted. With `exact`, runs of plain words are searched, and marked, as phrases.
std::vector<std::string> page_highlight_terms(std::string_view query,
                                              const std::optional<PageHitWords>& hit,
                                              std::span<const std::string> extra_words,
                                              bool match_case, bool exact);

// A highlight box is dropped when its proportions do not fit the length of the text it covers,
// or when it is large next to the page's bitmap. On a page smaller than a letter page "large" is
// measured against a letter page at the same scale: the words of a card or a label are large
// next to the page and still words.
inline constexpr float kMinBoxAspectPerChar = 0.15f;
inline constexpr float kMaxBoxShareOfBitmap = 0.25f;
inline constexpr float kLetterShortSidePts = 612.0f;

// Whether a box of pw x ph pixels over `chars` characters survives the filters on a bw x bh
// bitmap of a page whose shorter side is `page_short_side_pts` points.
bool keep_highlight_box(double pw, double ph, std::size_t chars, double bw, double bh,
                        double page_short_side_pts);

// Stored-word boxes to add to the worker's boxes: matches of the terms that are visible, of a
// plausible shape and not already covered by a native box. The stored boxes are OCR lines; the
// marks are on their words. A word broken at a line's end (its first piece ending in a soft
// hyphen, its rest the next box) matches whole and is marked on both pieces. The bitmap is `width` x `height` pixels of a page whose shorter side
// is `page_short_side_pts` points.
std::vector<NormRect> stored_word_highlights(const StoredWords& stored,
                                             std::span<const NormRect> native,
                                             const std::vector<std::string>& terms, bool match_case,
                                             bool exact, std::uint32_t width, std::uint32_t height,
                                             float page_short_side_pts);

// Everything a pane marks on a page: the worker's boxes from the text layer, and the matching
// stored words that none of them covers. A mark that lies inside another one is left out, so a
// longer word is marked whole, never in part.
std::vector<NormRect> page_highlight_boxes(std::span<const NormRect> native,
                                           const std::optional<StoredWords>& stored,
                                           const std::vector<std::string>& terms, bool match_case,
                                           bool exact, std::uint32_t width, std::uint32_t height,
                                           float page_short_side_pts);

}  // namespace vorn::viewer
