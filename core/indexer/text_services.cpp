#include "core/indexer/text_services.h"

#include "core/embed/english_detect.h"
#include "core/text/acronyms.h"
#include "core/text/captions.h"
#include "core/text/page_analysis.h"

namespace vorn::indexer {
namespace {

// The analysis keeps its own records; the index writers take the stored form.
cards::PageAnalysis to_stored(text::PageAnalysis&& a) {
  return cards::PageAnalysis{std::move(a.body), std::move(a.chrome), std::move(a.context),
                             std::move(a.tags), static_cast<cards::PageKind>(a.kind)};
}

}  // namespace

db::TextServices make_index_text_services() {
  db::TextServices s;
  s.analyze_text_pages = [](const std::vector<db::PageText>& pages,
                            const std::vector<worker::OutlineEntry>& outline) {
    std::vector<worker::ExtractedPage> extracted;
    extracted.reserve(pages.size());
    for (const auto& [num, text] : pages) extracted.push_back({num, text, false});
    text::DocumentAnalysis analysis = text::analyze_text_pages(extracted, outline);
    cards::DocumentAnalysis out;
    out.chrome_keys = std::move(analysis.chrome_keys);
    out.title = std::move(analysis.title);
    out.pages.reserve(analysis.pages.size());
    for (auto& p : analysis.pages) out.pages.push_back(to_stored(std::move(p)));
    return out;
  };
  s.analyze_ocr_page = [](std::string_view text, const std::vector<std::string>& chrome_keys,
                          std::string_view prior_context, std::string_view prior_chrome) {
    return to_stored(text::analyze_ocr_page(text, chrome_keys, prior_context, prior_chrome));
  };
  s.extract_acronym_definitions = [](const std::vector<std::string>& bodies) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& pair : text::extract_acronym_definitions(bodies)) {
      out.emplace_back(std::move(pair.short_form), std::move(pair.long_form));
    }
    return out;
  };
  s.is_meaningful_title = [](std::string_view title) { return text::is_meaningful_title(title); };
  s.detect_english_text = [](std::string_view text) {
    const auto counts = embed::detect_english_text(text);
    return std::pair<std::uint32_t, std::uint32_t>(counts.english, counts.non_english);
  };
  return s;
}

}  // namespace vorn::indexer
