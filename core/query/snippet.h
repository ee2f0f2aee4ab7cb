#pragma once
// The line of page text shown under a result, with the query's words between the highlight
// markers U+E000 and U+E001, the only markup a snippet ever holds.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/highlight.h"

namespace vorn::query {

inline constexpr std::string_view kHighlightOpen = "\uE000";
inline constexpr std::string_view kHighlightClose = "\uE001";
inline constexpr std::string_view kEllipsis = "\u2026";

struct SnippetModel {
  std::vector<WordSpan> spans;
  std::vector<std::string> folded;
  std::vector<bool> matched;
  std::vector<bool> joined;  // the word and the next one belong to one marked run
  std::vector<std::optional<std::size_t>> term_of;
};

SnippetModel build_snippet(std::string_view text, std::span<const HighlightTerm> terms);

// Whether build_snippet would mark a word of the text; stops at the first word it would.
bool has_matched_word(std::string_view text, std::span<const HighlightTerm> terms);

// Highlight spans are byte ranges of `text` shown highlighted whatever the terms say. Matches
// inside the first occurrence of `avoid` count half. None when nothing is matched.
std::optional<std::string> pick_snippet_window(std::string_view text, SnippetModel model,
                                               std::span<const HighlightTerm> terms,
                                               std::span<const WordSpan> highlight_spans,
                                               std::string_view avoid);

std::optional<std::string> make_page_snippet(std::string_view text,
                                             std::span<const HighlightTerm> terms,
                                             std::span<const WordSpan> highlight_spans,
                                             std::string_view avoid);

// Words and sequence words are compared byte for byte: the caller supplies both in one case.
std::string mark_snippet_terms(std::string_view text, std::span<const PhraseGroup> groups);

// At most 140 characters around the first highlight. A marked stretch cut by the trim is closed
// (or opened) at the cut, so a snippet never ends inside one.
std::string trim_snippet_around_highlight(std::string_view snippet);

std::string shorten_snippet_text(std::string_view text);
std::string clean_snippet_text(std::string_view text);
inline std::string join_snippet_fragments(std::string_view text) {
  return clean_snippet_text(text);
}

bool has_highlight_markers(std::string_view text);
// The text itself when it holds no marker.
std::string strip_highlight_markers(std::string text);

void push_collapsing_whitespace(std::string& buffer, std::string_view text);
void push_without_zero_width_spaces(std::string& buffer, std::string_view text);

}  // namespace vorn::query
