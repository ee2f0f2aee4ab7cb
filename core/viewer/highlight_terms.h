#pragma once
// The texts a page highlights for a search, and the boxes of the page's stored words that match
// them where the page's own text layer has none.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/viewer/word_lines.h"

namespace vorn::viewer {

// A page's stored OCR word boxes, and whether its text came from the PDF text layer.
struct StoredWords {
  std::vector<OcrWordBox> words;
  bool text_layer = false;
};

// The texts a page highlights: query terms that begin a longer hit word are dropped, then the
// hit words not yet present are added. Equality ignores case unless `match_case`.
std::vector<std::string> merge_highlight_terms(std::vector<std::string> query_terms,
                                               std::span<const std::string> extra_words,
                                               std::span<const std::string> hit_words,
                                               bool match_case);
// The highlighted stretches of a snippet (between U+E000 and U+E001), in order.
std::vector<std::string> snippet_highlight_texts(std::string_view snippet);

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
// marks are on their words. The bitmap is `width` x `height` pixels of a page whose shorter side
// is `page_short_side_pts` points.
std::vector<NormRect> stored_word_highlights(const StoredWords& stored,
                                             std::span<const NormRect> native,
                                             const std::vector<std::string>& terms, bool match_case,
                                             bool exact, std::uint32_t width, std::uint32_t height,
                                             float page_short_side_pts);

}  // namespace vorn::viewer
