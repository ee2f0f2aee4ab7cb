#pragma once
// The heading and parent section of a page, read from its stored context text: the first line is
// the section path (parts joined by " › "), a further line is a caption or heading line.
#include <string>
#include <string_view>

namespace vorn::query {

struct PageSection {
  std::string heading;
  std::string parent;
  bool from_later_line = false;
};

PageSection read_page_section(std::string_view context);

}  // namespace vorn::query
