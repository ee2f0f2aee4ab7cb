#include "core/worker/stored_text.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

#include "core/viewer/text_selection.h"
#include "core/worker/page_words.h"

namespace vorn::worker {

void order_lines_as_copied(const pdf::Page& page, std::vector<pdf::TextChar>& chars) {
  // Where each line of `chars` begins; the first character begins one whether flagged or not.
  std::vector<std::size_t> begins;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || chars[i].starts_line) begins.push_back(i);
  }
  if (begins.size() < 2) return;
  const NativeWords native = native_words(page, chars);
  // A page cut off at the words' limit reads as drawn.
  if (native.words.size() < 2 || native.words.size() >= kMaxPageWords) return;
  constexpr std::size_t kUnread = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> read_at(begins.size(), kUnread);
  const viewer::WordSet order = viewer::words_in_reading_order(native.words);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t& at = read_at[native.line_of[order[k]]];
    at = std::min(at, k);
  }
  // A line the copy leaves out follows the line drawn before it.
  std::vector<std::pair<std::size_t, std::size_t>> keys(begins.size());  // (read at, drawn at)
  for (std::size_t l = 0; l < begins.size(); ++l) {
    const std::size_t at = read_at[l] != kUnread ? read_at[l] : l > 0 ? keys[l - 1].first : 0;
    keys[l] = {at, l};
  }
  std::vector<std::size_t> lines(begins.size());
  std::iota(lines.begin(), lines.end(), std::size_t{0});
  std::ranges::sort(lines, {}, [&](std::size_t l) { return keys[l]; });
  if (std::ranges::is_sorted(lines)) return;
  std::vector<pdf::TextChar> out;
  out.reserve(chars.size());
  for (std::size_t l : lines) {
    const std::size_t end = l + 1 < begins.size() ? begins[l + 1] : chars.size();
    out.insert(out.end(), chars.begin() + static_cast<std::ptrdiff_t>(begins[l]),
               chars.begin() + static_cast<std::ptrdiff_t>(end));
    out[out.size() - (end - begins[l])].starts_line = true;
  }
  chars = std::move(out);
}

Result<std::string> read_stored_page_text(const pdf::Page& page) {
  auto chars = page.read_text_chars();
  if (!chars) return std::unexpected(chars.error());
  order_lines_as_copied(page, *chars);
  return pdf::text_of_chars(*chars);
}

}  // namespace vorn::worker
