#pragma once
// Small, predictable stand-ins for the text-analysis services, so the writers' own rules can be
// checked against known inputs.
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "core/db/text_services.h"
#include "core/indexer/real_text_services.h"

namespace vorn::db::testing {

inline std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Starts from the real services and replaces the analysis and layout pieces whose exact output
// the tests spell out. Pages: body = text, context = "Section <n>", kind Contents when the text
// starts with "Contents". Title: the first page's first word when it is "Title:<word>".
inline TextServices make_test_text_services() {
  TextServices s = indexer::make_text_services();
  s.analyze_text_pages = [](std::span<const protocol::ExtractedPage> pages,
                            std::span<const protocol::OutlineEntry>) {
    text::DocumentAnalysis doc;
    doc.chrome_keys = {"header"};
    for (const auto& [num, text, needs_ocr] : pages) {
      text::PageAnalysis a;
      a.body = text;
      a.context = "Section " + std::to_string(num);
      a.chrome = "header";
      a.tags = "text";
      a.kind = text.starts_with("Contents") ? text::PageKind::Contents : text::PageKind::Text;
      doc.pages.push_back(std::move(a));
    }
    if (!pages.empty() && pages[0].text.starts_with("Title:")) {
      doc.title = words_of(pages[0].text)[0].substr(6);
    }
    return doc;
  };
  s.analyze_ocr_page = [](std::string_view text, std::span<const std::string>,
                          std::string_view prior_context, std::string_view prior_chrome) {
    text::PageAnalysis a;
    a.body = std::string(text);
    a.context = std::string(prior_context);
    a.chrome = std::string(prior_chrome);
    a.tags = "ocr";
    a.kind = text.starts_with("Contents") ? text::PageKind::Contents : text::PageKind::Text;
    return a;
  };
  s.extract_acronym_definitions = [](std::span<const std::string_view> bodies) {
    std::vector<text::AcronymPair> out;
    for (const auto& b : bodies) {
      if (b.find("(PDF)") != std::string::npos) {
        out.push_back({"PDF", "portable document format"});
        out.push_back({"PDF", "portable document format"});
      }
    }
    return out;
  };
  s.is_meaningful_title = [](std::string_view t) { return t.size() >= 3 && t != "untitled"; };
  // Plain ASCII words speak for English, words with other bytes against it.
  s.detect_english_text = [](std::string_view text) {
    std::uint32_t en = 0, other = 0;
    for (const auto& w : words_of(text)) {
      const bool ascii = std::all_of(w.begin(), w.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      (ascii ? en : other)++;
    }
    return std::pair{en, other};
  };
  s.relabel_datasheet_plots = [](std::span<protocol::FigureBox> boxes, std::string_view first,
                                 std::span<const std::string>) {
    if (lower_ascii(std::string(first)).find("typical characteristics") == std::string::npos) {
      return;
    }
    for (auto& b : boxes) {
      if (b.label == "image") b.label = "chart";
    }
  };
  s.collect_figure_regions = [](std::span<const protocol::FigureBox> boxes,
                                std::span<const std::string> captions) {
    std::vector<text::FigureRecord> out;
    for (const auto& b : boxes) {
      if (b.label == "figure_title") continue;
      out.push_back({b.label, captions.empty() ? "" : captions[0], b.text, b.rect});
    }
    return out;
  };
  s.parse_caption_label = [](std::string_view caption) -> std::optional<text::CaptionLabel> {
    auto w = words_of(caption);
    if (w.size() >= 2 && lower_ascii(w[0]) == "figure") {
      return text::CaptionLabel{text::CaptionKind::Figure, w[1]};
    }
    return std::nullopt;
  };
  s.build_figure_search_words = [](std::string_view tags, std::span<const std::string> labels) {
    std::vector<std::string> out;
    for (const auto& w : words_of(tags)) {
      if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    for (const auto& l : labels) {
      if (l == "chart") {
        for (const char* x :
             {"chart", "charts", "graph", "graphs", "plot", "plots", "curve", "curves"}) {
          out.push_back(x);
        }
      } else {
        out.push_back(l);
      }
    }
    std::string joined;
    for (const auto& w : out) joined += (joined.empty() ? "" : " ") + w;
    return joined;
  };
  s.build_figure_captions = [](std::span<const text::FigureRecord> records,
                               std::span<const text::MentionPage> mentions) {
    std::string out;
    for (const auto& r : records) {
      out += r.caption + "|" + r.text;
      for (const auto& m : mentions) out += "|p" + std::to_string(m.page_num);
      out += "\n";
    }
    return out;
  };
  // "NEAR(" is not a complete expression: the full-text engine rejects it.
  s.build_figure_mention_query = [](std::span<const text::CaptionLabel> labels,
                                    std::string_view file_name) -> std::optional<std::string> {
    if (file_name.starts_with("broken")) return "NEAR(";
    return "\"figure " + labels[0].number + "\"";
  };
  s.find_words_in_rect = [](std::span<const protocol::OcrWordBox> words,
                            const protocol::NormRect& r) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const float cx = (words[i].rect.x0 + words[i].rect.x1) / 2;
      const float cy = (words[i].rect.y0 + words[i].rect.y1) / 2;
      if (cx >= r.x0 && cx <= r.x1 && cy >= r.y0 && cy <= r.y1) out.push_back(i);
    }
    return out;
  };
  s.assemble_region_texts = [](std::span<const protocol::OcrWordBox> words,
                               std::span<const std::size_t> positions) {
    std::string out;
    for (auto p : positions) out += (out.empty() ? "" : " ") + words[p].text;
    return out;
  };
  return s;
}

}  // namespace vorn::db::testing
