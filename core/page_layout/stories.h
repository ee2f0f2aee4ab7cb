#pragma once
// A step of the page's layout: a part of the page laid out story by story, the body and the
// blocks drawn apart from it (a word processor's text box), each read on its own.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The text of a part of the page as its producer drew it: the body, and the asides drawn apart
// from it (a word processor's text box, drawn before or after the body that runs around it).
struct Story {
  std::vector<std::size_t> positions;  // into the part's words, ascending
  std::vector<OcrWordBox> words;       // those words
  bool aside = false;
};

// A part of the page laid out story by story.
struct PartLayout {
  std::vector<Story> stories;  // empty: the whole part is one story, laid out in `layouts[0]`
  std::vector<PageLayout> layouts;
  std::vector<std::size_t> story_of, local_of;  // per position of the part
  // The story of the part's word at `pos` and its position there.
  std::pair<std::size_t, std::size_t> place(std::size_t pos) const {
    if (stories.empty()) return {0, pos};
    if (pos >= story_of.size()) detail::word_at({}, pos);  // beyond the list: stops the program
    return {story_of[pos], local_of[pos]};
  }
};

PartLayout lay_out_part(std::span<const OcrWordBox> words, bool vertical);

}  // namespace vorn::page_layout
