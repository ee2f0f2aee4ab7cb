#pragma once
// The figure text of a page: captions of its figures and tables, the words inside them, the
// sentences elsewhere in the document that discuss them, and the dimension words of the
// quantities they show. A search for words of a figure's discussion thereby finds the figure.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/figures.h"

namespace vorn::text {

// "figure" and "fig" name the same figures; both are kept so that every spelling is searched.
enum class CaptionKind : std::uint8_t { Figure, Fig, Table };

struct CaptionLabel {
  CaptionKind kind = CaptionKind::Figure;
  std::string number;  // digits, with "-" or "." between digits ("3", "3.2", "10-4")
  friend bool operator==(const CaptionLabel&, const CaptionLabel&) = default;
};

// A page of the document that may mention figures: its number and body text.
struct MentionPage {
  std::uint32_t page_num = 0;
  std::string body;
};

// The label at the start of a caption ("Figure 3.2: Results" gives figure 3.2).
std::optional<CaptionLabel> parse_caption_label(std::string_view text);

// A full-text expression for the pages of the file that name any of the labels. It is meant to
// be bound as the MATCH parameter, never pasted into SQL; the file name's double quotes are
// doubled so that the name stays one phrase. None when no label gives a phrase.
std::optional<std::string> build_figure_mention_query(std::span<const CaptionLabel> labels,
                                                      std::string_view file_name);

// Up to two sentences of the pages that mention the figure of this caption.
std::vector<std::string> find_figure_mentions(std::string_view caption,
                                              std::span<const MentionPage> pages);

// The `figure` column text of a page, at most 4000 characters.
std::string build_figure_captions(std::span<const FigureRecord> records,
                                  std::span<const MentionPage> pages);

}  // namespace vorn::text
