#pragma once
// Text services for benchmarks of the index writer: each page's text is its body and nothing is
// analysed, so the figures are the database's share of indexing. `label` sets the other fields
// of a text page; an OCR page keeps the context and chrome of the page before it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/text_services.h"

namespace vorn::bench {

inline db::TextServices pass_through_services(void (*label)(std::uint32_t page_num,
                                                            cards::PageAnalysis& page)) {
  db::TextServices s;
  s.analyze_text_pages = [label](const std::vector<db::PageText>& pages,
                                 const std::vector<worker::OutlineEntry>&) {
    cards::DocumentAnalysis doc;
    for (const auto& [num, text] : pages) {
      cards::PageAnalysis a;
      a.body = text;
      label(num, a);
      doc.pages.push_back(std::move(a));
    }
    return doc;
  };
  s.analyze_ocr_page = [](std::string_view text, const std::vector<std::string>&,
                          std::string_view context, std::string_view chrome) {
    return cards::PageAnalysis{std::string(text), std::string(chrome), std::string(context), "",
                               cards::PageKind::Text};
  };
  s.extract_acronym_definitions = [](const std::vector<std::string>&) {
    return std::vector<std::pair<std::string, std::string>>{};
  };
  s.is_meaningful_title = [](std::string_view t) { return !t.empty(); };
  s.detect_english_text = [](std::string_view) {
    return std::pair<std::uint32_t, std::uint32_t>{10, 0};
  };
  return s;
}

}  // namespace vorn::bench
