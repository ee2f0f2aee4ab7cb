// The words of a page in reading order, part by part, story by story and line by line.
#include "core/page_layout/reading.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/page_layout/orientation.h"
#include "core/page_layout/reading_order.h"
#include "core/page_layout/sheet.h"
#include "core/page_layout/stories.h"

namespace vorn::page_layout {

namespace {

WordSet read_layout(const PageLayout& page, std::span<const OcrWordBox> words) {
  const ReadingOrder& order = reading_order_of(page);
  WordSet read;
  for (const ReadLine& line : order.lines) {
    for (std::size_t r : line.runs) {
      const Run& run = page.lines[line.line][r];
      read.insert(read.end(), run.words.begin(), run.words.end());
    }
  }
  put_lines_in_reading_order(page, words, read);
  return read;
}

// A block drawn apart from the body reads after the last word read before it that the page draws
// before it.
WordSet read_part(std::span<const OcrWordBox> words, bool vertical) {
  const PartLayout part = lay_out_part(words, vertical);
  WordSet read;
  if (part.stories.empty()) {
    read = read_layout(part.layouts.front(), words);
  } else {
    for (std::size_t k = 0; k < part.stories.size(); ++k) {
      const Story& story = part.stories[k];
      WordSet local = read_layout(part.layouts[k], story.words);
      if (local.empty()) continue;
      for (std::size_t& pos : local) pos = story.positions[pos];
      auto at = read.end();
      if (story.aside) {
        const std::size_t drawn_from = story.positions.front();
        at = std::find_if(read.rbegin(), read.rend(), [&](std::size_t pos) {
               return pos < drawn_from;
             }).base();
      }
      read.insert(at, local.begin(), local.end());
    }
  }
  // The readings set beside base text would come between its lines.
  const std::vector<bool> ruby = ruby_words(words, vertical);
  if (!std::ranges::all_of(read, [&](std::size_t pos) { return ruby[pos]; })) {
    std::erase_if(read, [&](std::size_t pos) { return ruby[pos]; });
  }
  return read;
}

}  // namespace

WordSet words_in_reading_order(std::span<const OcrWordBox> words) {
  if (words.empty()) return {};
  const Writing writing = writing_of(words);
  if (writing.parts.empty() && !writing.vertical) {
    // The left page of a sheet of two, then the right one.
    const std::vector<WritingPart> pages = pages_of_sheet(words);
    WordSet order;
    for (const WritingPart& page : pages) {
      for (std::size_t pos : read_part(page.words, false)) order.push_back(page.positions[pos]);
    }
    if (!pages.empty()) return order;
  }
  if (writing.parts.empty()) return read_part(words, writing.vertical);
  // The part the page draws first reads first.
  std::vector<const WritingPart*> parts;
  for (const WritingPart& part : writing.parts) {
    if (!part.positions.empty()) parts.push_back(&part);
  }
  std::ranges::sort(parts, {}, [](const auto* part) { return part->positions.front(); });
  WordSet order;
  for (const WritingPart* part : parts) {
    for (std::size_t pos : read_part(part->words, part->vertical)) {
      order.push_back(part->positions[pos]);
    }
  }
  return order;
}

}  // namespace vorn::page_layout
