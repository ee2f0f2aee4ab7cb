#pragma once
// The page text the index stores: the lines of the page's text layer in the order a drag over the
// whole page copies them, so that a snippet reads as the copy does (a running header drawn after
// the body comes first).
#include <string>
#include <vector>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace vorn::worker {

// Puts the lines of `chars` (Page::read_text_chars of `page`) in the order the viewer's copy of
// the whole page reads them. A line goes where the copy reads its first word; a line the copy
// leaves out (a tilted line, ruby) stays right after the line the page draws before it.
void order_lines_as_copied(const pdf::Page& page, std::vector<pdf::TextChar>& chars);

// The page's text as the index stores it: text_of_chars of its characters, lines ordered so.
Result<std::string> read_stored_page_text(const pdf::Page& page);

}  // namespace vorn::worker
