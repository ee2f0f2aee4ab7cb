#pragma once
// Readers of page and document text: caption lines, whether a document title is real, the
// section label of a page's context, and the named views of a technical drawing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text {

// The separator of the titles in a section path.
inline constexpr std::string_view kSectionPathSeparator = " \u203A ";

// The label that results and citations show for a page, read from its context text.
struct SectionLabel {
  std::string heading;
  std::string parent;
  bool from_later_line = false;  // the heading is a caption line, not a section title
  friend bool operator==(const SectionLabel&, const SectionLabel&) = default;
};

// Up to three distinct caption lines ("Figure 3: Output current", "Table S2. Pins"), in text
// order, each at most 120 characters.
std::vector<std::string> extract_caption_lines(std::string_view text);

// False for leftovers such as file names, "Microsoft Word - x.docx" or "Untitled".
bool is_meaningful_title(std::string_view title);

SectionLabel split_context_path(std::string_view context);

// Up to five distinct view names ("FRONT VIEW", "SECTION A-A", "DETAIL B") joined by " · ";
// none when the text names no view.
std::optional<std::string> extract_drawing_view_names(std::string_view text);

}  // namespace vorn::text
