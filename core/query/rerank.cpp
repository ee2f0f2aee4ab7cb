#include "core/query/rerank.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/embed/chunk_spans.h"
#include "core/query/snippet.h"
#include "core/query/words.h"
#include "core/text/list_steps.h"
#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

using db::DbResult;
using db::fail;

constexpr std::size_t kMaxHeadingLines = 8;
constexpr std::size_t kMaxHeadingBytes = 160;
constexpr std::size_t kMaxSnippetCandidates = 5;
constexpr std::size_t kMaxCandidateSentences = 12;

// Caption and section prefixes in the languages the models serve, compared ignoring ASCII case.
constexpr std::string_view kHeadingPrefixes[] = {
    "figure ", "fig.",   "fig ",     "table ", "tabela ", "figura ",
    "secção ", "secao ", "section ", "\u56F3", "\u8868",  "\u56FE",
};

constexpr char kPageTextSql[] =
    "SELECT p.body FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid\n"
    "         WHERE m.file_id = ?1 AND m.page_num = ?2";

bool is_rerank_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  return (c >= 0xAA && unicode::is_alphabetic(c)) || (c >= 0xB2 && unicode::is_numeric(c));
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool on_char_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return offset == text.size();
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

void push_unique(std::vector<std::string>& terms, std::string term) {
  if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
}

// Each pair of neighbouring characters, or the character itself for a run of one.
std::vector<std::string> make_char_bigrams(const std::vector<std::string_view>& chars) {
  std::vector<std::string> out;
  if (chars.size() == 1) out.emplace_back(chars[0]);
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    out.push_back(std::string(chars[i]) + std::string(chars[i + 1]));
  }
  return out;
}

// Orders floats by IEEE total order (NaNs beyond the infinities), as a signed integer.
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Reads a page's text by file and page number; none when the page has no text row.
DbResult<std::optional<std::string>> read_page_text(db::Statement& stmt, const SearchHit& hit) {
  stmt.reset();
  if (auto b = stmt.bind_all(hit.file_id, std::int64_t{hit.page_num}); !b) return fail(b.error());
  auto row = stmt.step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  auto body = stmt.get_opt_text(0);
  if (!body) return fail(body.error());
  return std::optional<std::string>{body->value_or("")};
}

std::string build_passage(const SearchHit& hit, std::string_view page_text,
                          std::span<const std::string> terms) {
  const std::string text = strip_highlight_markers(std::string(page_text));
  const std::vector<std::string> headings = collect_heading_lines(text);

  std::string_view window = text;
  const std::vector<embed::ChunkSpan> spans = embed::split_chunk_spans(text);
  if (!spans.empty()) {
    WindowScore best{};
    std::size_t chosen = 0;
    for (std::size_t j = 0; j < spans.size(); ++j) {
      const WindowScore score =
          score_passage_window(text, terms, spans.size(), j, {spans[j].start, spans[j].end});
      if (j == 0 || score > best) {
        best = score;
        chosen = j;
      }
    }
    window =
        std::string_view(text).substr(spans[chosen].start, spans[chosen].end - spans[chosen].start);
  }

  std::string passage = hit.file_name;
  passage += '\n';
  for (std::size_t k = 0; k < headings.size(); ++k) {
    if (k > 0) passage += '\n';
    passage += headings[k];
  }
  if (!headings.empty()) passage += '\n';
  passage += text::collapse_whitespace(window);
  return unicode::strip_zero_width_spaces(passage);
}

}  // namespace

std::vector<std::string> build_rerank_terms(std::string_view query_text) {
  std::vector<std::string> terms;
  // Words are runs of word characters; within a word, CJK and other characters form runs.
  std::vector<std::string_view> run;
  bool run_is_cjk = false;
  const auto end_run = [&] {
    if (run.empty()) return;
    if (run_is_cjk) {
      for (auto& bigram : make_char_bigrams(run)) push_unique(terms, std::move(bigram));
    } else if (run.size() >= 2) {
      const std::size_t from = static_cast<std::size_t>(run.front().data() - query_text.data());
      const std::size_t to =
          static_cast<std::size_t>(run.back().data() + run.back().size() - query_text.data());
      push_unique(terms, unicode::to_lower(query_text.substr(from, to - from)));
    }
    run.clear();
  };
  for (std::size_t i = 0; i < query_text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(query_text, i);
    if (!is_rerank_word_char(c)) {
      end_run();
      continue;
    }
    const bool cjk = unicode::is_cjk_char(c);
    if (!run.empty() && cjk != run_is_cjk) end_run();
    run_is_cjk = cjk;
    run.push_back(query_text.substr(at, i - at));
  }
  end_run();
  return terms;
}

WindowScore score_passage_window(std::string_view text, std::span<const std::string> terms,
                                 std::size_t window_count, std::size_t window_index,
                                 std::pair<std::size_t, std::size_t> window) {
  const std::string lowered = unicode::to_lower(
      unicode::strip_zero_width_spaces(text.substr(window.first, window.second - window.first)));
  std::size_t present = 0;
  std::size_t occurrences = 0;
  for (const std::string& term : terms) {
    if (term.empty()) continue;
    std::size_t count = 0;
    for (std::size_t at = lowered.find(term); at != std::string::npos;
         at = lowered.find(term, at + term.size())) {
      ++count;
    }
    if (count > 0) ++present;
    occurrences += count;
  }
  return {present, occurrences, window_count - window_index};
}

std::vector<std::string> collect_heading_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < kMaxHeadingLines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;

    line = unicode::trim(line);
    if (line.empty() || line.size() > kMaxHeadingBytes) continue;
    bool heading = line.starts_with('#');
    if (!heading) {
      std::string_view rest = line.substr(std::min(line.find_first_not_of('*'), line.size()));
      rest = text::trim_start(rest);
      heading =
          std::any_of(std::begin(kHeadingPrefixes), std::end(kHeadingPrefixes),
                      [&](std::string_view p) { return starts_with_ignoring_ascii_case(rest, p); });
    }
    if (!heading) continue;
    push_unique(lines, text::collapse_whitespace(line));
  }
  return lines;
}

DbResult<RerankPassages> load_rerank_passages(db::Connection& conn, std::string_view query_text,
                                              std::span<const SearchHit> hits,
                                              std::size_t max_files, std::size_t max_hits) {
  RerankPassages out;
  std::vector<std::int64_t> files;
  for (std::size_t i = 0; i < hits.size() && out.indices.size() < max_hits; ++i) {
    if (hits[i].weaker) continue;
    if (std::find(files.begin(), files.end(), hits[i].file_id) == files.end()) {
      if (files.size() >= max_files) continue;
      files.push_back(hits[i].file_id);
    }
    out.indices.push_back(i);
  }
  if (out.indices.size() < 2) return RerankPassages{};

  const std::vector<std::string> terms = build_rerank_terms(query_text);
  auto stmt = conn.prepare(kPageTextSql);
  if (!stmt) return fail(stmt.error());
  for (std::size_t index : out.indices) {
    const SearchHit& hit = hits[index];
    auto page_text = read_page_text(*stmt, hit);
    if (!page_text) return fail(page_text.error());
    out.passages.push_back(build_passage(hit, page_text->value_or(hit.snippet), terms));
  }
  return out;
}

void apply_rerank_order(std::vector<SearchHit>& hits, std::span<const std::size_t> indices,
                        std::span<const float> scores, float weight, bool short_query) {
  if (indices.size() != scores.size() || indices.size() < 2) return;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] >= hits.size() || (k > 0 && indices[k] <= indices[k - 1])) return;
  }

  std::vector<SearchHit> chosen;
  chosen.reserve(indices.size());
  for (std::size_t k = 0; k < indices.size(); ++k) {
    SearchHit copy = hits[indices[k]];
    copy.score = scores[k] * weight + copy.score;
    chosen.push_back(std::move(copy));
  }
  const auto contents_page = [](const SearchHit& h) {
    return h.page_kind == 3 || h.page_kind == 5;
  };
  std::stable_sort(chosen.begin(), chosen.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (a.weaker != b.weaker) return !a.weaker;
    if (short_query && a.keyword_only != b.keyword_only) return a.keyword_only;
    if (contents_page(a) != contents_page(b)) return !contents_page(a);
    return total_order_key(a.score) > total_order_key(b.score);
  });
  for (std::size_t k = 0; k < indices.size(); ++k) hits[indices[k]] = std::move(chosen[k]);
}

DbResult<std::vector<SnippetCandidates>> load_rerank_page_texts(db::Connection& conn,
                                                                std::span<const SearchHit> hits) {
  std::vector<SnippetCandidates> out;
  auto stmt = conn.cached(std::string(kPageTextSql) + " LIMIT 1");
  if (!stmt) return fail(stmt.error());
  for (std::size_t i = 0; i < hits.size() && out.size() < kMaxSnippetCandidates; ++i) {
    const SearchHit& hit = hits[i];
    if (!hit.chunk_range || hit.snippet.find(kHighlightOpen) != std::string::npos) continue;
    auto page_text = read_page_text(*stmt, hit);
    if (!page_text) return fail(page_text.error());
    if (!*page_text) continue;
    const std::string_view body = **page_text;
    const auto [start, end] = *hit.chunk_range;
    if (end > body.size() || start > end || !on_char_boundary(body, start) ||
        !on_char_boundary(body, end)) {
      continue;
    }
    const std::string chunk = text::strip_tags_and_asterisks(
        strip_highlight_markers(std::string(body.substr(start, end - start))));
    const std::vector<std::string_view> sentences = text::split_into_sentences(chunk);
    text::RerankSentenceCursor cursor{sentences, 0, kMaxCandidateSentences};
    SnippetCandidates candidates{i, {}};
    while (auto sentence = text::next_rerank_sentence(cursor)) {
      candidates.sentences.push_back(std::move(*sentence));
    }
    if (!candidates.sentences.empty()) out.push_back(std::move(candidates));
  }
  return out;
}

}  // namespace vorn::query
