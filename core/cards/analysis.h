#pragma once
// The records of the page analysis: what the analysis of a document's pages produces and what
// the index stores of it.
#include <string>

#include "core/text/figures.h"
#include "core/text/page_analysis.h"

namespace vorn::cards {

// The analysis records are the text analysis's own; the index stores them as they are.
// `PageKind` is stored in `pages_meta.kind`; the layout pass skips Contents, Sparse and
// References.
using PageKind = text::PageKind;
using PageAnalysis = text::PageAnalysis;
using DocumentAnalysis = text::DocumentAnalysis;
// One row of the `figures` table.
using FigureRecord = text::FigureRecord;

// The label at the start of a caption: kind "figure", "fig" or "table", and its number.
struct CaptionLabel {
  std::string kind;
  std::string number;
  friend bool operator==(const CaptionLabel&, const CaptionLabel&) = default;
};

}  // namespace vorn::cards
