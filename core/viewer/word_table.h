#pragma once
// A table rebuilt from the positions of selected words, and its two clipboard forms.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/page_layout/word_lines.h"

namespace vorn::viewer {

// The viewer works on the words of the page's layout.
using namespace page_layout;

// Rows of cell texts. Tables from `table_from_words` are rectangular, with at least two rows and
// two columns; the output forms accept any rows.
using Table = std::vector<std::vector<std::string>>;

// Rows from the text lines, columns from the vertical stretches that at most one line in eight
// crosses. None when the words do not look like a table (running text, a numbered list, ...).
std::optional<Table> table_from_words(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> set);

// Cells joined by tabs, rows by line feeds; tabs and line breaks inside a cell become spaces.
std::string table_to_tsv(const Table& table);

// One bare HTML table on one line. Cell text comes from the PDF, so it is escaped and can never
// add markup to what the user pastes.
std::string render_table_html(const Table& table);

}  // namespace vorn::viewer
