#pragma once
// The records of the page analysis: what the analysis of a document's pages produces and what
// the index stores of it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/worker/records.h"

namespace vorn::cards {

// Stored in `pages_meta.kind`; the layout pass skips Contents, Sparse and References.
enum class PageKind : std::uint8_t {
  Text = 0,
  Table = 1,
  Drawing = 2,
  Contents = 3,
  Sparse = 4,
  References = 5,
};

struct PageAnalysis {
  std::string body;     // the page text without its running header and footer lines
  std::string chrome;   // those lines
  std::string context;  // the section path, then one caption line per line
  std::string tags;     // tag words joined by single spaces
  PageKind kind = PageKind::Text;
};

struct DocumentAnalysis {
  std::vector<std::string> chrome_keys;  // keys of the running header and footer lines
  std::vector<PageAnalysis> pages;       // one per input page, in input order
  std::optional<std::string> title;      // guessed from the first page's body
};

// One row of the `figures` table.
struct FigureRecord {
  std::string label;
  std::string caption;
  std::string text;
  worker::NormRect rect;
};

// The label at the start of a caption: kind "figure", "fig" or "table", and its number.
struct CaptionLabel {
  std::string kind;
  std::string number;
  friend bool operator==(const CaptionLabel&, const CaptionLabel&) = default;
};

}  // namespace vorn::cards
