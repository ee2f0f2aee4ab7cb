#include "core/query/semantic.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/db/paths.h"
#include "core/db/schema.h"
#include "core/db/written_text.h"
#include "core/embed/vector_blob.h"
#include "core/platform/path_key.h"
#include "core/query/parse.h"
#include "core/query/snippet.h"
#include "core/query/vector_scan.h"
#include "core/query/words.h"
#include "core/text/captions.h"
#include "core/text/text_functions.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

using db::DbError;
using db::DbResult;
using db::fail;

constexpr char32_t kZeroWidthSpace = 0x200B;

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && unicode::is_alphabetic(c);
}

// Letters, digits and the combining accents that follow Latin letters in decomposed text.
bool is_snippet_word_char(char32_t c) {
  if (c < 0x80) return is_letter(c) || (c >= '0' && c <= '9');
  if (c >= 0x300 && c <= 0x36F) return true;
  return is_letter(c) || (c >= 0xB2 && unicode::is_numeric(c));
}

// True when `offset` is the end of the text or the first byte of a character.
bool on_char_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return offset == text.size();
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

std::string_view cut_chunk(std::string_view body, std::pair<std::uint32_t, std::uint32_t> range) {
  const auto [start, end] = range;
  if (end > body.size() || start > end || !on_char_boundary(body, start) ||
      !on_char_boundary(body, end)) {
    return body;
  }
  return body.substr(start, end - start);
}

float letter_share(std::string_view sentence) {
  std::size_t letters = 0;
  std::size_t visible = 0;
  for (std::size_t i = 0; i < sentence.size();) {
    const char32_t c = unicode::decode_utf8(sentence, i);
    if (unicode::is_white_space(c)) continue;
    ++visible;
    if (is_letter(c)) ++letters;
  }
  if (visible == 0) return 0.0f;
  return static_cast<float>(letters) / static_cast<float>(visible);
}

// The ids of the files a search may return, sorted; none when every file is allowed.
DbResult<std::optional<std::vector<std::int64_t>>> select_allowed_files(
    db::Connection& conn, const ParsedQuery& parsed, const SearchFilters& filters) {
  auto named = select_filtered_file_ids(conn, filters, parsed);
  if (!named) return fail(named.error());
  std::optional<std::vector<std::int64_t>> allowed = std::move(*named);
  if (!allowed) {
    const FilterSql filter = push_file_filter_sql(filters, 1);
    if (filter.sql.empty()) return allowed;
    auto stmt = conn.prepare("SELECT f.id FROM files f WHERE 1=1" + filter.sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = bind_sql_values(*stmt, 1, filter.values); !b) return fail(b.error());
    auto ids = db::read_int64_rows(*stmt);
    if (!ids) return fail(ids.error());
    allowed = std::move(*ids);
  }
  std::sort(allowed->begin(), allowed->end());
  return allowed;
}

}  // namespace

std::vector<std::string> build_meaning_highlight_terms(std::string_view query_text) {
  std::vector<std::string> terms;
  for (const auto& word : split_on_whitespace(query_text)) {
    for (const auto& token : word) {
      if (unicode::count_code_points(token) > 2 || is_all_cjk(token)) {
        terms.push_back(fold_case_and_diacritics(token));
      }
    }
  }
  return terms;
}

MarkedSentence mark_meaning_terms(std::string_view sentence, std::span<const std::string> terms) {
  const std::string plain = strip_highlight_markers(std::string(sentence));
  std::vector<bool> found(terms.size(), false);
  MarkedSentence out;
  out.text.reserve(plain.size() + 16);
  const auto end_word = [&](std::string_view word) {
    const std::string folded = fold_case_and_diacritics(word);
    bool matched = false;
    for (std::size_t t = 0; t < terms.size(); ++t) {
      if (std::string_view(folded).starts_with(terms[t])) {
        matched = true;
        found[t] = true;
      }
    }
    if (matched) out.text += kHighlightOpen;
    out.text += word;
    if (matched) out.text += kHighlightClose;
  };
  std::size_t word_start = std::string::npos;
  for (std::size_t i = 0; i < plain.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(plain, i);
    if (is_snippet_word_char(c)) {
      if (word_start == std::string::npos) word_start = at;
      continue;
    }
    if (word_start != std::string::npos) {
      end_word(std::string_view(plain).substr(word_start, at - word_start));
      word_start = std::string::npos;
    }
    if (c != kZeroWidthSpace) out.text.append(plain, at, i - at);
  }
  if (word_start != std::string::npos) end_word(std::string_view(plain).substr(word_start));
  out.terms_found = static_cast<std::size_t>(std::count(found.begin(), found.end(), true));
  return out;
}

std::string pick_meaning_snippet(std::string_view chunk, std::span<const std::string> terms) {
  const std::string cleaned =
      text::strip_tags_and_asterisks(strip_highlight_markers(std::string(chunk)));
  std::optional<MarkedSentence> chosen;
  float chosen_share = 0.0f;
  for (std::string_view sentence : text::split_into_sentences(cleaned)) {
    const std::string normal = text::collapse_whitespace(sentence);
    if (normal.empty()) continue;
    MarkedSentence marked = mark_meaning_terms(normal, terms);
    const float share = letter_share(normal);
    if (!chosen || marked.terms_found > chosen->terms_found ||
        (marked.terms_found == chosen->terms_found && share > chosen_share)) {
      chosen = std::move(marked);
      chosen_share = share;
    }
  }
  if (!chosen) return {};
  return trim_snippet_around_highlight(chosen->text);
}

DbResult<std::vector<SearchHit>> load_semantic_hit_rows(db::Connection& conn,
                                                        std::span<const SemanticPage> pages) {
  auto has_context = db::check_fts_context_column(conn);
  if (!has_context) return fail(has_context.error());
  auto stmt =
      conn.prepare(std::string("SELECT f.id, f.display_path, f.file_name, m.page_num, m.source, ") +
                   (*has_context ? db::written_or_indexed_sql("context", "p.context") : "''") +
                   ", m.kind, f.path_raw\n"
                   "         FROM pages_meta m JOIN files f ON f.id = m.file_id\n"
                   "         JOIN pages_fts p ON p.rowid = m.rowid WHERE m.rowid = ?1");
  if (!stmt) return fail(stmt.error());

  std::vector<SearchHit> hits;
  hits.reserve(pages.size());
  for (const SemanticPage& page : pages) {
    stmt->reset();
    if (auto b = stmt->bind_all(page.page_rowid); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) continue;  // the page went away since the scan

    auto file_id = stmt->get_int64(0);
    if (!file_id) return fail(file_id.error());
    auto path = db::read_path_raw(*stmt, 1, 7);
    if (!path) return fail(path.error());
    auto file_name = stmt->get_text(2);
    if (!file_name) return fail(file_name.error());
    auto page_num = stmt->get_int64(3);
    if (!page_num) return fail(page_num.error());
    if (*page_num < std::numeric_limits<std::int32_t>::min() ||
        *page_num > std::numeric_limits<std::int32_t>::max()) {
      return fail(DbError::of_kind(
          DbError::Kind::WrongType,
          "page number " + std::to_string(*page_num) + " is outside the 32-bit range"));
    }
    auto source = stmt->get_opt_text(4);
    if (!source) return fail(source.error());
    auto context = stmt->get_opt_text(5);
    if (!context) return fail(context.error());
    auto kind = stmt->get_opt_int64(6);
    if (!kind) return fail(kind.error());

    SearchHit hit;
    hit.file_id = *file_id;
    hit.path = platform::make_path_key(*path);
    hit.file_name = std::move(*file_name);
    hit.page_num = static_cast<std::uint32_t>(static_cast<std::int32_t>(*page_num));
    hit.is_ocr = source->value_or("") == "ocr";
    const text::SectionLabel section =
        text::split_context_path(unicode::strip_zero_width_spaces(context->value_or("")));
    hit.section_title = section.heading;
    hit.section_parent = section.parent;
    hit.has_heading = section.from_later_line;
    const std::int64_t k = kind->value_or(0);
    hit.page_kind = (k >= 0 && k <= 5) ? static_cast<std::uint8_t>(k) : 0;
    hit.score = page.score;
    hit.snippet = page.snippet;
    hits.push_back(std::move(hit));
  }
  return hits;
}

DbResult<std::vector<SearchHit>> search_by_meaning(
    db::Connection& conn, VectorStore& store, std::string_view model_id,
    std::span<const float> query_vector, std::string_view query_text, const ParsedQuery& parsed,
    const SearchFilters& filters, std::size_t limit) {
  if (query_vector.size() != kStoreDimension || limit == 0) return std::vector<SearchHit>{};
  if (auto r = refresh_vector_store(store, conn, model_id); !r) return fail(r.error());
  auto allowed = select_allowed_files(conn, parsed, filters);
  if (!allowed) return fail(allowed.error());

  const embed::QuantizedVector query = embed::quantize_vector_int8(query_vector);
  const std::vector<ScoredRow> best = scan_vector_store(store, query, *allowed, limit);

  const std::vector<std::string> terms = build_meaning_highlight_terms(query_text);
  auto body_stmt = conn.prepare("SELECT body FROM pages_fts WHERE rowid = ?1");
  if (!body_stmt) return fail(body_stmt.error());
  std::vector<SemanticPage> pages;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  pages.reserve(best.size());
  for (const ScoredRow& r : best) {
    const std::int64_t page_rowid = store.page_rowids[r.row];
    body_stmt->reset();
    if (auto b = body_stmt->bind_all(page_rowid); !b) return fail(b.error());
    auto row = body_stmt->step();
    if (!row) return fail(row.error());
    if (!*row) continue;  // the page went away since the vectors were read
    auto body = body_stmt->get_opt_text(0);
    if (!body) return fail(body.error());
    const std::string text = body->value_or("");
    const auto range = store.byte_ranges[r.row];
    pages.push_back({page_rowid, r.score, pick_meaning_snippet(cut_chunk(text, range), terms)});
    ranges.push_back(range);
  }

  auto hits = load_semantic_hit_rows(conn, pages);
  if (!hits) return fail(hits.error());
  // The ranges line up with the hits only when no page was lost on the way.
  if (hits->size() == pages.size()) {
    for (std::size_t k = 0; k < hits->size(); ++k) (*hits)[k].chunk_range = ranges[k];
  }
  return hits;
}

}  // namespace vorn::query
