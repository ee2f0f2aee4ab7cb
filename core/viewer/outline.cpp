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

// Where each entry that starts on the page begins among its words, in list order: a heading
// that cannot be found counts as where the entry before it begins (the top of the page for the
// first), and no entry begins before an earlier one.
std::vector<std::pair<std::size_t, std::size_t>> section_starts(
    const std::vector<OutlineEntry>& entries, std::uint32_t page,
    std::span<const OcrWordBox> words) {
  std::string joined;
  std::vector<std::size_t> starts;
  starts.reserve(words.size());
  for (const OcrWordBox& word : words) {
    starts.push_back(joined.size());
    joined += normalize_match_word(word.text);
  }
  std::vector<std::pair<std::size_t, std::size_t>> out;  // (word, entry)
  std::size_t position = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].page != page) continue;
    if (auto at = find_heading(entries[i].title, joined, starts, words)) {
      position = std::max(position, *at);
    }
    out.emplace_back(position, i);
  }
  return out;
}

// The entry of the word at `word`: the last that begins at or before it, else the entry that
// covers the page before.
std::optional<std::size_t> section_of_word(
    const std::vector<std::pair<std::size_t, std::size_t>>& starts,
    std::optional<std::size_t> before, std::size_t word) {
  std::optional<std::size_t> chosen;
  for (const auto& [position, entry] : starts) {
    if (position <= word) chosen = entry;
  }
  return chosen ? chosen : before;
}

std::optional<std::size_t> entry_before_page(const std::vector<OutlineEntry>& entries,
                                             std::uint32_t page) {
  if (page <= 1) return std::nullopt;
  return find_outline_entry_for_page(entries, page - 1);
}

}  // namespace

std::optional<std::size_t> section_entry_at(const std::vector<OutlineEntry>& entries,
                                            std::uint32_t page, std::span<const OcrWordBox> words,
                                            std::size_t first_word) {
  const auto cover = find_outline_entry_for_page(entries, page);
  if (!cover || entries[*cover].page != page) return cover;
  return section_of_word(section_starts(entries, page, words), entry_before_page(entries, page),
                         first_word);
}

std::optional<std::size_t> section_entry_of_words(const std::vector<OutlineEntry>& entries,
                                                  std::uint32_t page,
                                                  std::span<const OcrWordBox> words,
                                                  std::span<const std::size_t> selected) {
  const auto cover = find_outline_entry_for_page(entries, page);
  if (!cover || entries[*cover].page != page || selected.empty()) return cover;
  const auto starts = section_starts(entries, page, words);
  const auto before = entry_before_page(entries, page);
  // Words per section, in the order the sections come on the page; the first of equals wins.
  std::vector<std::pair<std::optional<std::size_t>, std::size_t>> tally;
  for (std::size_t word : selected) {
    const auto entry = section_of_word(starts, before, word);
    auto it = std::find_if(tally.begin(), tally.end(),
                           [&](const auto& counted) { return counted.first == entry; });
    if (it == tally.end()) {
      tally.emplace_back(entry, 1);
    } else {
      ++it->second;
    }
  }
  std::sort(tally.begin(), tally.end(), [&](const auto& a, const auto& b) {
    const auto place = [&](const std::optional<std::size_t>& e) {
      return e ? static_cast<std::ptrdiff_t>(*e) : std::ptrdiff_t{-1};
    };
    return place(a.first) < place(b.first);
  });
  const auto most = std::max_element(
      tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most->first;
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
