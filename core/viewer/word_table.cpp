#include "core/viewer/word_table.h"

#include <algorithm>
#include <cmath>

#include "core/text/text_functions.h"
#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

struct TextRun {
  std::string text;
  float left = 0.0f;
  float right = 0.0f;
};

struct TextLine {
  std::vector<TextRun> runs;  // left to right
  float top = 0.0f;
  float bottom = 0.0f;
};

struct Row {
  std::vector<std::string> cells;
  float bottom = 0.0f;
};

// Cells of a table are short; a longer mean cell text is running text set in columns.
constexpr std::size_t kMaxMeanCellChars = 28;
// Two-column lists of long entries with short numbers (a contents page, a numbered list) are
// prose, not tables.
constexpr std::size_t kMaxMeanEntryChars = 20;

void append_cell_text(std::string& cell, const std::string& text) {
  if (text.empty()) return;
  if (!cell.empty()) cell += ' ';
  cell += text;
}

float median_total_order(std::vector<float> values) {
  std::sort(values.begin(), values.end(), detail::total_less);
  return values[values.size() / 2];
}

std::vector<TextLine> build_text_lines(std::span<const OcrWordBox> words,
                                       const std::vector<WordLine>& lines, float median_height) {
  std::vector<TextLine> out;
  out.reserve(lines.size());
  for (const WordLine& line : lines) {
    TextLine tl;
    bool first = true;
    for (std::size_t pos : line) {
      const OcrWordBox& w = words[pos];
      const NormRect& r = w.rect;
      if (first) {
        tl.top = r.y0;
        tl.bottom = r.y1;
        first = false;
      } else {
        tl.top = std::fmin(tl.top, r.y0);
        tl.bottom = std::fmax(tl.bottom, r.y1);
      }
      // A NaN gap opens a new run.
      if (!tl.runs.empty() && 0.6f * median_height > r.x0 - tl.runs.back().right) {
        TextRun& run = tl.runs.back();
        run.text += ' ';
        run.text += w.text;
        run.right = std::fmax(run.right, r.x1);
      } else {
        tl.runs.push_back(TextRun{w.text, r.x0, r.x1});
      }
    }
    out.push_back(std::move(tl));
  }
  return out;
}

// Column boundaries: the middles of the stretches between run edges that too few lines cross.
std::vector<float> column_boundaries(const std::vector<TextLine>& lines) {
  std::vector<float> edges;
  for (const TextLine& line : lines) {
    for (const TextRun& run : line.runs) {
      edges.push_back(run.left);
      edges.push_back(run.right);
    }
  }
  std::sort(edges.begin(), edges.end(), detail::total_less);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // One stray line across a gap (a spanning title, a wrapped cell) must not merge the columns.
  const std::size_t threshold = lines.size() / 8;
  std::vector<float> boundaries;
  bool previous_covered = true;
  float gap_start = 0.0f;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const float a = edges[i];
    const float mid = (a + edges[i + 1]) * 0.5f;
    std::size_t crossing = 0;
    for (const TextLine& line : lines) {
      if (std::any_of(line.runs.begin(), line.runs.end(),
                      [&](const TextRun& run) { return run.left < mid && mid < run.right; })) {
        ++crossing;
      }
    }
    const bool covered = crossing > threshold;
    if (!covered && previous_covered) gap_start = a;
    if (covered && !previous_covered) boundaries.push_back((gap_start + a) * 0.5f);
    previous_covered = covered;
  }
  return boundaries;
}

std::size_t non_empty_cells(const std::vector<std::string>& cells) {
  return static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }));
}

bool is_short_numeric(const std::string& cell) {
  const std::string_view t = unicode::trim(cell);
  if (t.size() > 3) return false;
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Mean character count of one column over all rows, in integer division.
std::size_t mean_column_chars(const std::vector<Row>& rows, std::size_t column) {
  std::size_t total = 0;
  for (const Row& row : rows) total += unicode::count_code_points(row.cells[column]);
  return total / rows.size();
}

}  // namespace

std::optional<Table> table_from_words(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> set) {
  const std::vector<WordLine> word_lines = group_words_into_lines(words, set);
  if (word_lines.empty()) return std::nullopt;

  std::vector<float> line_heights;
  for (const WordLine& line : word_lines) {
    float h = 0.0f;
    for (std::size_t pos : line) h = std::fmax(h, words[pos].rect.y1 - words[pos].rect.y0);
    line_heights.push_back(h);
  }
  const float median_height = median_total_order(std::move(line_heights));

  const std::vector<TextLine> lines = build_text_lines(words, word_lines, median_height);
  const std::vector<float> boundaries = column_boundaries(lines);
  const std::size_t columns = boundaries.size() + 1;

  std::vector<Row> rows;
  for (const TextLine& line : lines) {
    std::vector<std::string> cells(columns);
    for (const TextRun& run : line.runs) {
      const float centre = (run.left + run.right) * 0.5f;
      const auto column = static_cast<std::size_t>(
          std::count_if(boundaries.begin(), boundaries.end(), [&](float b) { return b < centre; }));
      append_cell_text(cells[column], run.text);
    }
    if (!rows.empty() && 0.5f * median_height >= line.top - rows.back().bottom) {
      Row& previous = rows.back();
      bool clash = false;
      for (std::size_t c = 0; c < columns; ++c) {
        if (!cells[c].empty() && !previous.cells[c].empty()) clash = true;
      }
      // A close line that adds to only one cell, or to cells still empty above, is the wrapped
      // continuation of the row above.
      if (non_empty_cells(cells) == 1 || !clash) {
        for (std::size_t c = 0; c < columns; ++c) append_cell_text(previous.cells[c], cells[c]);
        previous.bottom = std::fmax(previous.bottom, line.bottom);
        continue;
      }
    }
    rows.push_back(Row{std::move(cells), line.bottom});
  }

  std::vector<std::size_t> kept;
  for (std::size_t c = 0; c < columns; ++c) {
    if (std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return !r.cells[c].empty(); })) {
      kept.push_back(c);
    }
  }
  for (Row& row : rows) {
    std::vector<std::string> cells;
    cells.reserve(kept.size());
    for (std::size_t c : kept) cells.push_back(std::move(row.cells[c]));
    row.cells = std::move(cells);
  }

  if (rows.size() < 2 || kept.size() < 2) return std::nullopt;
  const auto multi_cell_rows = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const Row& r) { return non_empty_cells(r.cells) >= 2; }));
  if (2 * multi_cell_rows < rows.size()) return std::nullopt;

  std::size_t chars = 0, filled = 0;
  for (const Row& row : rows) {
    for (const std::string& cell : row.cells) {
      if (cell.empty()) continue;
      chars += unicode::count_code_points(cell);
      ++filled;
    }
  }
  if (chars / filled > kMaxMeanCellChars) return std::nullopt;

  if (kept.size() == 2) {
    auto column_short_numeric = [&](std::size_t c) {
      return std::all_of(rows.begin(), rows.end(),
                         [&](const Row& r) { return is_short_numeric(r.cells[c]); });
    };
    if (column_short_numeric(1) && mean_column_chars(rows, 0) > kMaxMeanEntryChars) {
      return std::nullopt;
    }
    if (column_short_numeric(0) && mean_column_chars(rows, 1) > kMaxMeanEntryChars) {
      return std::nullopt;
    }
  }

  Table table;
  table.reserve(rows.size());
  for (Row& row : rows) table.push_back(std::move(row.cells));
  return table;
}

std::string table_to_tsv(const Table& table) {
  std::string out;
  for (std::size_t r = 0; r < table.size(); ++r) {
    if (r > 0) out += '\n';
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      if (c > 0) out += '\t';
      for (char ch : table[r][c]) out += (ch == '\t' || ch == '\n' || ch == '\r') ? ' ' : ch;
    }
  }
  return out;
}

std::string render_table_html(const Table& table) {
  std::string out = "<table>";
  for (const auto& row : table) {
    out += "<tr>";
    for (const std::string& cell : row) {
      out += "<td>";
      // Apostrophes stay as they are in the copied table.
      text::append_escaped_html(out, cell, false);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</table>";
  return out;
}

}  // namespace vorn::viewer
