#pragma once
// What sort of page a body text is, and in which part of a paper a section path lies.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::text {

// The page kind stored in `pages_meta.kind`. Layout detection skips Contents, Sparse and
// References pages, and search reads the number, so the values are fixed.
enum class PageKind : std::uint8_t {
  Text = 0,
  Table = 1,
  Drawing = 2,
  Contents = 3,
  Sparse = 4,
  References = 5,
};

enum class SectionKind : std::uint8_t {
  Abstract = 0,
  Introduction = 1,
  Methods = 2,
  Results = 3,
  Discussion = 4,
  Conclusion = 5,
  References = 6,
};

// The class of a page body (running headers and footers already removed): nearly empty, a table
// of contents, a reference list, a technical drawing, a table, or ordinary text.
PageKind classify_page_text(std::string_view body);

// The part of a paper named by the deepest section title of the path (titles joined by " › ")
// that names one, ignoring section numbering; none when no title does.
std::optional<SectionKind> section_kind_of_path(std::string_view path);

}  // namespace vorn::text
