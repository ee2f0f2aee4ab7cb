#include "app/controller/result_rows.h"

#include <algorithm>

#include "core/db/paths.h"
#include "core/query/highlight.h"
#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::app {

namespace {

constexpr char32_t kMarkOpen = 0xE000;
constexpr char32_t kMarkClose = 0xE001;

void push_segment(std::vector<SnippetSegment>& segments, std::string_view text, bool highlighted) {
  if (text.empty()) return;
  if (!segments.empty() && segments.back().highlighted == highlighted) {
    segments.back().text.append(text);
    return;
  }
  segments.push_back({std::string(text), highlighted});
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<SnippetSegment> segments_from_markers(std::string_view snippet) {
  std::vector<SnippetSegment> segments;
  bool on = false;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < snippet.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(snippet, i);
    const bool toggles = (c == kMarkOpen && !on) || (c == kMarkClose && on);
    if (!toggles) continue;
    push_segment(segments, snippet.substr(run_start, at - run_start), on);
    on = !on;
    run_start = i;
  }
  push_segment(segments, snippet.substr(run_start), on);
  return segments;
}

std::vector<SnippetSegment> segments_from_terms(std::string_view snippet,
                                                std::span<const std::string> terms,
                                                bool case_sensitive, bool exact_words) {
  const auto words = split_at(snippet, ' ');
  std::vector<bool> marked(words.size(), false);
  auto matches = [&](std::size_t w, std::string_view term_word) {
    return query::match_term_at_word_boundary(words[w], term_word, case_sensitive, exact_words);
  };
  for (const auto& term : terms) {
    const auto term_words = text::split_white_space(term);
    if (term_words.size() <= 1) {
      if (term_words.empty()) continue;
      for (std::size_t w = 0; w < words.size(); ++w) {
        if (matches(w, term_words[0])) marked[w] = true;
      }
      continue;
    }
    for (std::size_t w = 0; w + term_words.size() <= words.size(); ++w) {
      bool all = true;
      for (std::size_t k = 0; k < term_words.size() && all; ++k)
        all = matches(w + k, term_words[k]);
      if (!all) continue;
      for (std::size_t k = 0; k < term_words.size(); ++k) marked[w + k] = true;
    }
  }
  std::vector<SnippetSegment> segments;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0) push_segment(segments, " ", false);
    push_segment(segments, words[w], marked[w]);
  }
  return segments;
}

std::string region_label_of(const query::SearchHit& hit) {
  if (hit.figure) {
    const std::string& label = hit.figure->label;
    if (label == "algorithm") return "Algorithm";
    if (label == "formula") return "Equation";
    if (label == "table") return "Table";
    if (label == "image") return "Figure";
    if (label == "chart") return "Chart";
    return "";
  }
  switch (hit.page_kind) {
    case 1:
      return "Table";
    case 2:
      return "Drawing";
    case 3:
      return "Contents";
    case 5:
      return "References";
    default:
      return "";
  }
}

// In the Articles profile a heading that only repeats the document title says nothing.
bool repeats_title(std::string_view heading, std::string_view title) {
  const std::string h = unicode::letters_and_digits_lowered(heading);
  const std::string t = unicode::letters_and_digits_lowered(title);
  if (h.empty() || t.empty()) return false;
  return h.starts_with(t) || t.starts_with(h);
}

std::size_t shown_page_limit(std::int64_t file_id, const RowContext& context) {
  if (context.articles && !context.all_pages_files.contains(file_id)) return kArticlesPageLimit;
  return kMaxPageCardsPerFile;
}

std::string folder_text_of(const query::SearchHit& hit, const RowContext& context) {
  const auto parent = hit.path.path.parent_path();
  if (parent.empty()) return "";
  return format_display_path(parent, context.home);
}

ResultRow finish_file_row(std::vector<PageHit> pages, std::string name, std::string location,
                          std::int64_t file_id, const RowContext& context) {
  if (auto it = context.location_counts.find(file_id); it != context.location_counts.end()) {
    const std::string count = std::to_string(it->second) + " locations";
    location = location.empty() ? count : location + " \u00B7 " + count;
  }
  if (context.articles) {
    if (auto it = context.file_titles.find(file_id); it != context.file_titles.end()) {
      if (!it->second.title.empty()) name = it->second.title;
      if (!it->second.byline.empty()) {
        location =
            location.empty() ? it->second.byline : it->second.byline + "  \u00B7  " + location;
      }
    }
  }
  ResultRow row;
  row.page_hit_count = static_cast<int>(pages.size());
  pages.resize(std::min(pages.size(), shown_page_limit(file_id, context)));
  row.hidden_page_count = row.page_hit_count - static_cast<int>(pages.size());
  row.name = text::blank_control_chars(name);
  row.location = text::blank_control_chars(location);
  row.pages = std::move(pages);
  row.file_id = file_id;
  row.collapsed = context.collapsed_files.contains(file_id);
  row.more_pages = context.files_past_limit.contains(file_id);
  return row;
}

// A page's text layer may carry control characters and U+FFFD where a glyph had no character
// (a ligature, a broken font map). They have no glyph of their own and would show as boxes: on
// display each is a space, which the whitespace collapse then merges with its neighbours.
std::string displayed_line(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string blanked(text);
  for (std::size_t at = blanked.find(kReplacement); at != std::string::npos;
       at = blanked.find(kReplacement, at + 1)) {
    blanked.replace(at, kReplacement.size(), " ");
  }
  return text::collapse_whitespace(text::blank_control_chars(blanked));
}

}  // namespace

std::vector<std::string> merge_highlight_terms(std::string_view query,
                                               std::span<const std::string> extra_words) {
  std::vector<std::string> terms = query::highlight_terms_for_query(query);
  for (const auto& word : extra_words) {
    const bool listed = std::any_of(terms.begin(), terms.end(), [&](const std::string& t) {
      return ascii_equal_ignoring_case(t, word);
    });
    if (!listed) terms.push_back(word);
  }
  return terms;
}

std::vector<SnippetSegment> split_snippet(std::string_view snippet,
                                          std::span<const std::string> terms, bool case_sensitive,
                                          bool exact_words) {
  const std::string normalised = displayed_line(snippet);
  if (normalised.find("\uE000") != std::string::npos) return segments_from_markers(normalised);
  return segments_from_terms(normalised, terms, case_sensitive, exact_words);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  text::append_escaped_html(out, text, true);
  return out;
}

std::string styled_snippet(std::span<const SnippetSegment> segments, std::string_view colour) {
  std::string out;
  for (const auto& segment : segments) {
    if (!segment.highlighted) {
      out += escape_html(segment.text);
      continue;
    }
    out += "<b><font color=\"";
    out += colour;
    out += "\">";
    out += escape_html(segment.text);
    out += "</font></b>";
  }
  return out;
}

std::string format_display_path(const std::optional<std::filesystem::path>& path,
                                const std::optional<std::filesystem::path>& root) {
  if (!path) return "";
  auto begin = path->begin();
  if (root && !root->empty()) {
    auto p = path->begin();
    auto r = root->begin();
    while (p != path->end() && r != root->end() && *p == *r) {
      ++p;
      ++r;
    }
    // A trailing separator of the root shows as an empty last component.
    if (r != root->end() && r->empty() && std::next(r) == root->end()) ++r;
    if (r == root->end()) begin = p;
  }
  std::string out;
  for (auto it = begin; it != path->end(); ++it) {
    const auto& part = *it;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (!out.empty()) out += " \u203A ";
    out += db::path_display_text(part);
  }
  return out.empty() ? "Home" : out;
}

PageHit build_page_hit(const query::SearchHit& hit, std::span<const std::string> terms,
                       const RowContext& context) {
  PageHit page;
  const auto parent = hit.path.path.parent_path();
  page.folder = parent.empty() ? "" : db::path_display_text(parent);
  page.path = db::path_display_text(hit.path.path);
  const auto segments =
      split_snippet(hit.snippet, terms, context.case_sensitive, context.exact_words);
  for (const auto& segment : segments) page.snippet_text += segment.text;
  page.snippet_dark = styled_snippet(segments, kSnippetColourDark);
  page.snippet_light = styled_snippet(segments, kSnippetColourLight);
  page.region_label = region_label_of(hit);
  if (!hit.missing_terms.empty()) {
    page.missing_text = "Missing: ";
    for (std::size_t i = 0; i < hit.missing_terms.size(); ++i) {
      if (i > 0) page.missing_text += ", ";
      page.missing_text += hit.missing_terms[i];
    }
  }
  if (hit.page_span) {
    page.page_range_text = "pp. " + std::to_string(hit.page_span->first) + "\u2013" +
                           std::to_string(hit.page_span->second);
  }
  page.section_title = displayed_line(hit.section_title);
  page.parent_section = displayed_line(hit.section_parent);
  if (context.articles) {
    if (auto it = context.file_titles.find(hit.file_id);
        it != context.file_titles.end() && repeats_title(page.section_title, it->second.title)) {
      page.section_title.clear();
    }
  }
  page.file_name = text::blank_control_chars(hit.file_name);
  page.file_id = hit.file_id;
  page.page = static_cast<int>(hit.page_num);
  page.score = hit.score;
  page.from_ocr = hit.is_ocr;
  return page;
}

std::vector<ResultRow> build_result_rows(std::span<const query::SearchHit> hits,
                                         const RowContext& context) {
  const auto terms = merge_highlight_terms(context.query, context.extra_highlight_words);
  struct Pending {
    std::vector<PageHit> pages;
    std::string name;
    std::string location;
    std::int64_t file_id = 0;
  };
  std::vector<Pending> pending;
  std::unordered_map<std::int64_t, std::size_t> row_of_file;
  for (const auto& hit : hits) {
    auto [it, inserted] = row_of_file.try_emplace(hit.file_id, pending.size());
    if (inserted) pending.push_back({{}, hit.file_name, folder_text_of(hit, context), hit.file_id});
    pending[it->second].pages.push_back(build_page_hit(hit, terms, context));
  }
  std::vector<ResultRow> rows;
  rows.reserve(pending.size());
  for (auto& p : pending) {
    rows.push_back(finish_file_row(std::move(p.pages), std::move(p.name), std::move(p.location),
                                   p.file_id, context));
  }
  return rows;
}

std::optional<ResultRow> build_file_row(std::span<const query::SearchHit> hits,
                                        std::int64_t file_id, const RowContext& context) {
  const auto terms = merge_highlight_terms(context.query, context.extra_highlight_words);
  const query::SearchHit* first = nullptr;
  std::vector<PageHit> pages;
  for (const auto& hit : hits) {
    if (hit.file_id != file_id) continue;
    if (!first) first = &hit;
    pages.push_back(build_page_hit(hit, terms, context));
  }
  if (!first) return std::nullopt;
  return finish_file_row(std::move(pages), first->file_name, folder_text_of(*first, context),
                         file_id, context);
}

std::vector<std::size_t> build_hit_order(std::span<const query::SearchHit> hits,
                                         const RowContext& context) {
  std::vector<std::int64_t> files;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    auto [it, inserted] = positions.try_emplace(hits[i].file_id);
    if (inserted) files.push_back(hits[i].file_id);
    it->second.push_back(i);
  }
  std::vector<std::size_t> order;
  for (const std::int64_t file : files) {
    if (context.collapsed_files.contains(file)) continue;
    const auto& list = positions[file];
    const std::size_t n = std::min(list.size(), shown_page_limit(file, context));
    order.insert(order.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return order;
}

HitPreviewTarget preview_target_of(const query::SearchHit& hit) {
  if (hit.figure) return {std::nullopt, hit.figure->rect};
  std::string cleaned;
  for (std::size_t i = 0; i < hit.snippet.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(hit.snippet, i);
    if (c == kMarkOpen || c == kMarkClose || c == 0x2026) continue;
    cleaned.append(hit.snippet, at, i - at);
  }
  cleaned = text::collapse_whitespace(cleaned);
  const std::size_t words = text::split_white_space(cleaned).size();
  std::size_t cjk = 0;
  for (std::size_t i = 0; i < cleaned.size();) {
    if (unicode::is_cjk_char(unicode::decode_utf8(cleaned, i))) ++cjk;
  }
  if (words < 3 && cjk <= 5) return {};
  return {std::move(cleaned), std::nullopt};
}

std::optional<std::size_t> choose_adjacent_hit(std::span<const query::SearchHit> hits,
                                               const RowContext& context,
                                               std::optional<HitPage> shown, int step) {
  const auto order = build_hit_order(hits, context);
  const auto n = static_cast<std::int64_t>(order.size());
  if (step == 0 || n == 0) return std::nullopt;
  std::optional<std::int64_t> current;
  if (shown) {
    for (std::int64_t k = 0; k < n; ++k) {
      const auto& hit = hits[order[static_cast<std::size_t>(k)]];
      if (hit.file_id == shown->file_id && static_cast<int>(hit.page_num) == shown->page) {
        current = k;
        break;
      }
    }
  }
  if (!current) return order[step > 0 ? 0 : static_cast<std::size_t>(n - 1)];
  if (n == 1) return std::nullopt;
  const std::int64_t next = ((*current + step) % n + n) % n;
  return order[static_cast<std::size_t>(next)];
}

}  // namespace vorn::app
