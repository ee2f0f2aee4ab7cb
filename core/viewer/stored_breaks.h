#pragma once
// The hyphens at the ends of a page's lines read as the index stores the page. The viewer reads
// one page at a time; the index reads each such hyphen by the words of the whole document, and
// the viewer's copy, find and selection take that reading from the stored text.
#include <span>
#include <string_view>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::viewer {

// Each word of `words` that ends in a hyphen after a letter, with the rest of it in the next
// word on another line, takes the reading of `stored_text` (the page's text as the index stores
// it): the hyphen kept where that text has the word with its hyphen, made soft (U+00AD) where it
// has the word whole. Where the stored text says neither, or both, the page's own reading stays.
void read_breaks_as_stored(std::vector<protocol::OcrWordBox>& words, std::string_view stored_text);

// The words the viewer selects, marks and copies on a page, and that the developer tools measure:
// its text layer's words with their breaks read as the index stores the page (`stored_text`;
// empty where the index holds no text for it), and the OCR words the index holds for the page
// (`stored_ocr`, see words_to_select).
std::vector<protocol::OcrWordBox> words_as_indexed(std::vector<protocol::OcrWordBox> text_layer,
                                                   std::string_view stored_text,
                                                   std::span<const protocol::OcrWordBox> stored_ocr,
                                                   bool stored_beside_text_layer);

}  // namespace vorn::viewer
