#pragma once
// The rules over a document's outline that the viewer, its quotes and the pins follow: the entry
// that covers a page, the entry whose section holds a word of the page, and an entry's label.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::viewer {

// The entry covering a page: the greatest page not after it, the last in list order of equal
// pages; none when the list is empty or every entry starts after the page.
std::optional<std::size_t> find_outline_entry_for_page(
    const std::vector<protocol::OutlineEntry>& entries, std::uint32_t page);

// The entry whose section holds the page's word `first_word` (an index into `words`, the page's
// words in reading order): of the entries starting on this page, the last whose heading is found
// at or before that word; the entry before the page when every heading of the page comes after
// it. A heading that cannot be found among the words counts as where the previous entry of the
// page is (the top of the page for the first).
std::optional<std::size_t> section_entry_at(const std::vector<protocol::OutlineEntry>& entries,
                                            std::uint32_t page,
                                            std::span<const protocol::OcrWordBox> words,
                                            std::size_t first_word);

// The entry whose section holds most of the selected words (indices into `words`), by the
// rule above for each word; of sections with as many, the one that comes first. A selection of
// the whole page is cited by the section most of the page is in, not by the running header or
// the last lines of the section before, which stand above its heading.
std::optional<std::size_t> section_entry_of_words(
    const std::vector<protocol::OutlineEntry>& entries, std::uint32_t page,
    std::span<const protocol::OcrWordBox> words, std::span<const std::size_t> selected);

// "<ancestor> › <title>" with the nearest shallower entry before it, or the title alone without
// one; empty for an index past the list and for the end mark of an outline read in part.
std::string build_outline_entry_label(const std::vector<protocol::OutlineEntry>& entries,
                                      std::size_t index);

}  // namespace vorn::viewer
