#pragma once
// The page text the index stores: the lines of the page's text layer in the order the page draws
// them, save a running header drawn after the body and a footer drawn before it, which go where a
// copy of the whole page reads them, so that a snippet begins as the copy does.
#include <string>
#include <vector>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace vorn::worker {

// Moves the last lines of `chars` (Page::read_text_chars of `page`, at most three) that the
// viewer's copy of the whole page reads before all other lines to the front, and its first
// lines that the copy reads after all others to the end, in the copy's order; a line goes where
// the copy reads its first word.
void order_lines_as_copied(const pdf::Page& page, std::vector<pdf::TextChar>& chars);

// The page's text as the index stores it: text_of_chars of its characters, lines ordered so;
// with `keep_guessed_breaks`, the hyphens it guessed at kept as U+00AD for the whole document to
// settle.
Result<std::string> read_stored_page_text(const pdf::Page& page, bool keep_guessed_breaks = false);

}  // namespace vorn::worker
