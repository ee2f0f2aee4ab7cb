#include "core/viewer/outline.h"

#include <algorithm>
#include <string_view>

#include "core/viewer/find_in_page.h"

namespace vorn::viewer {

using protocol::OcrWordBox;
using protocol::OutlineEntry;

std::optional<std::size_t> find_outline_entry_for_page(const std::vector<OutlineEntry>& entries,
                                                       std::uint32_t page) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].page > page) continue;
    if (!best || entries[i].page >= entries[*best].page) best = i;
  }
  return best;
}

namespace {

// Where the heading stands among the words: the word it begins at. Of several places the one
// in the tallest type (headings are rarely smaller than the text that mentions them), the
// first of equals.
std::optional<std::size_t> find_heading(std::string_view title, const std::string& joined,
                                        const std::vector<std::size_t>& starts,
                                        std::span<const OcrWordBox> words) {
  std::string wanted = normalize_match_word(title);
  if (wanted.empty()) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<std::size_t> best;
    float best_height = -1;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (joined.compare(starts[k], wanted.size(), wanted) != 0) continue;
      const float height = words[k].rect.y1 - words[k].rect.y0;
      if (!best || height > best_height) {
        best = k;
        best_height = height;
      }
    }
    if (best) return best;
    // An outline title may carry the section number that the page prints apart or not at all.
    const std::size_t letters = wanted.find_first_not_of("0123456789");
    if (letters == 0 || letters == std::string::npos) break;
    wanted.erase(0, letters);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> section_entry_at(const std::vector<OutlineEntry>& entries,
                                            std::uint32_t page, std::span<const OcrWordBox> words,
                                            std::size_t first_word) {
  const auto cover = find_outline_entry_for_page(entries, page);
  if (!cover || entries[*cover].page != page) return cover;
  std::string joined;
  std::vector<std::size_t> starts;
  starts.reserve(words.size());
  for (const OcrWordBox& word : words) {
    starts.push_back(joined.size());
    joined += normalize_match_word(word.text);
  }
  std::optional<std::size_t> chosen;
  std::size_t position = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].page != page) continue;
    if (auto at = find_heading(entries[i].title, joined, starts, words)) {
      position = std::max(position, *at);
    }
    if (position <= first_word) chosen = i;
  }
  if (chosen) return chosen;
  if (page <= 1) return std::nullopt;
  return find_outline_entry_for_page(entries, page - 1);
}

std::string build_outline_entry_label(const std::vector<OutlineEntry>& entries, std::size_t index) {
  if (index >= entries.size() || protocol::is_outline_end_mark(entries[index])) return {};
  const OutlineEntry& entry = entries[index];
  for (std::size_t i = index; i-- > 0;) {
    if (entries[i].depth < entry.depth) return entries[i].title + " \u203A " + entry.title;
  }
  return entry.title;
}

}  // namespace vorn::viewer
