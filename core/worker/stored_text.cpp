#include "core/worker/stored_text.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

#include "core/page_layout/reading.h"
#include "core/worker/page_words.h"

namespace vorn::worker {

namespace {

// A running header or footer is a line or two, a date or a page number beside it at most.
constexpr std::size_t kRunningLines = 3;

}  // namespace

void order_lines_as_copied(const pdf::Page& page, std::vector<pdf::TextChar>& chars) {
  // Where each line of `chars` begins; the first character begins one whether flagged or not.
  std::vector<std::size_t> begins;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || chars[i].starts_line) begins.push_back(i);
  }
  const std::size_t count = begins.size();
  if (count < 2) return;
  const NativeWords native = native_words(page, chars);
  // A page cut off at the words' limit reads as drawn.
  if (native.words.size() < 2 || native.words.size() >= kMaxPageWords) return;
  constexpr std::size_t kUnread = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> read_at(count, kUnread);
  const page_layout::WordSet order = page_layout::words_in_reading_order(native.words);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t& at = read_at[native.line_of[order[k]]];
    at = std::min(at, k);
  }
  // The lines the page draws last that the copy reads before all others (a running header drawn
  // after the body), and those it draws first that the copy reads after all others (a footer
  // drawn before it). Everything else keeps the order drawn: the page's own order reads right
  // where a reader's order of the whole page may not (a program listing beside its output).
  auto run_at_end = [&](bool header) {
    std::size_t run = 0;
    while (run < std::min(kRunningLines, count - 1)) {
      const std::size_t l = header ? count - 1 - run : run;
      if (read_at[l] == kUnread) break;
      bool apart = true, compared = false;
      for (std::size_t o = 0; o + run + 1 < count && apart; ++o) {
        const std::size_t other = header ? o : run + 1 + o;
        if (read_at[other] == kUnread) continue;
        apart = header ? read_at[l] < read_at[other] : read_at[l] > read_at[other];
        compared = true;
      }
      if (!apart || !compared) break;
      ++run;
    }
    return run;
  };
  // A page may draw both: its header last and its footer first.
  const std::size_t header = run_at_end(true);
  const std::size_t footer = std::min(run_at_end(false), count - header);
  if (header == 0 && footer == 0) return;
  std::vector<std::size_t> lines(count);
  std::iota(lines.begin(), lines.end(), std::size_t{0});
  auto by_reading = [&](std::size_t a, std::size_t b) { return read_at[a] < read_at[b]; };
  // The header's lines first and the footer's last, each in the copy's order, the rest between
  // them as drawn.
  std::rotate(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(header), lines.end());
  std::rotate(lines.begin() + static_cast<std::ptrdiff_t>(header),
              lines.begin() + static_cast<std::ptrdiff_t>(header + footer), lines.end());
  std::sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(header), by_reading);
  std::sort(lines.end() - static_cast<std::ptrdiff_t>(footer), lines.end(), by_reading);
  std::vector<pdf::TextChar> out;
  out.reserve(chars.size());
  for (std::size_t l : lines) {
    const std::size_t end = l + 1 < count ? begins[l + 1] : chars.size();
    out.insert(out.end(), chars.begin() + static_cast<std::ptrdiff_t>(begins[l]),
               chars.begin() + static_cast<std::ptrdiff_t>(end));
    out[out.size() - (end - begins[l])].starts_line = true;
  }
  chars = std::move(out);
}

Result<std::string> read_stored_page_text(const pdf::Page& page, bool keep_guessed_breaks) {
  auto chars = page.read_text_chars();
  if (!chars) return std::unexpected(chars.error());
  order_lines_as_copied(page, *chars);
  return pdf::text_of_chars(*chars, keep_guessed_breaks);
}

}  // namespace vorn::worker
