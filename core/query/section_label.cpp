#include "core/query/section_label.h"

#include <vector>

#include "core/text/unicode.h"

namespace vorn::query {

PageSection read_page_section(std::string_view context) {
  constexpr std::string_view kSeparator = " \u203A ";
  std::vector<std::string_view> lines;
  for (std::size_t from = 0;;) {
    const std::size_t nl = context.find('\n', from);
    lines.push_back(context.substr(from, nl == std::string_view::npos ? nl : nl - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  std::vector<std::string_view> parts;
  const std::string_view path = lines.front();
  for (std::size_t from = 0;;) {
    const std::size_t at = path.find(kSeparator, from);
    const std::string_view part = path.substr(from, at == std::string_view::npos ? at : at - from);
    if (!text::trim(part).empty()) parts.push_back(part);
    if (at == std::string_view::npos) break;
    from = at + kSeparator.size();
  }
  PageSection out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty()) continue;
    out.heading = std::string(line);
    out.parent = parts.empty() ? std::string{} : std::string(parts.back());
    out.from_later_line = true;
    return out;
  }
  if (parts.size() == 1) {
    out.heading = std::string(parts[0]);
  } else if (parts.size() >= 2) {
    out.heading = std::string(parts.back());
    out.parent = std::string(parts[parts.size() - 2]);
  }
  return out;
}

}  // namespace vorn::query
