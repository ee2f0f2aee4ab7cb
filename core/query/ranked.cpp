#include "core/query/ranked.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/db/fts_functions.h"
#include "core/db/fts_rank.h"
#include "core/db/paths.h"
#include "core/db/schema.h"
#include "core/db/written_text.h"
#include "core/platform/path_key.h"
#include "core/query/files.h"
#include "core/query/keyword.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/snippet.h"
#include "core/query/sql_rows.h"
#include "core/query/word_runs.h"
#include "core/query/words.h"
#include "core/text/captions.h"
#include "core/text/text_functions.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/units/quantities.h"
#include "core/units/units.h"

namespace vorn::query {
namespace {

constexpr std::size_t kMaxExtraTerms = 24;
constexpr std::uint8_t kMaxPageKind = 5;
constexpr std::int64_t kDrawingPage = 2;

std::string cut_out_all(std::string_view text, std::string_view piece) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, from)) {
    out.append(text.substr(from, at - from));
    from = at + piece.size();
  }
  out.append(text.substr(from));
  return out;
}

double tolerance(double v) { return std::abs(v) * 1e-9 + 1e-30; }

bool satisfies(const units::TextQuantity& q, const RangeBound& r, units::UnitKind unit) {
  if (q.kind != unit) return false;
  const double a = r.min, b = r.max;
  switch (r.kind) {
    case RangeBound::Kind::Between:
      return q.low <= b + tolerance(b) && q.high >= a - tolerance(a);
    case RangeBound::Kind::Below:
      return q.low < a - tolerance(a);
    case RangeBound::Kind::AtMost:
      return q.low <= a + tolerance(a);
    case RangeBound::Kind::Above:
      return q.high > a + tolerance(a);
    case RangeBound::Kind::AtLeast:
      return q.high >= a - tolerance(a);
  }
  return false;
}

bool on_char_boundary(std::string_view s, std::size_t at) {
  return at == s.size() || (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

// The column weights of the rank: body 1.0, context 0.6, running headers 0.2, file name 1.0,
// tags 0.5 and figure text 0.7, as far as the index has the columns.
std::string_view rank_weights(std::uint8_t column_scope) {
  if (column_scope == 0) return "";
  return column_scope == 1 ? ", 1.0, 0.6, 0.2, 1.0, 0.5" : ", 1.0, 0.6, 0.2, 1.0, 0.5, 0.7";
}

// A matching page as the ranking orders it: contents pages last, pages that write every
// hyphenated word of the query as typed first, then the pages that hold the query's words in
// their own text before those that hold one only in their section path or running headers, then
// by rank, then by rowid.
struct RankedRow {
  bool contents = false;
  double rank = 0.0;
  std::int64_t rowid = 0;
  std::int64_t file_id = 0;
  bool hyphenated = false;
  bool own_words = true;
  bool operator<(const RankedRow& o) const {
    if (contents != o.contents) return !contents;
    if (hyphenated != o.hyphenated) return hyphenated;
    if (own_words != o.own_words) return own_words;
    if (rank != o.rank) return rank < o.rank;
    return rowid < o.rowid;
  }
};

// A hyphen, or the figure or en dash typed for one ("3–1").
bool is_hyphen(char32_t c) { return unicode::is_hyphen(c) || c == 0x2012 || c == 0x2013; }

// The query's words that join letters or digits with a hyphen ("3-1", "x-ray"), as typed. The
// index holds their pieces apart ("3" "1"), as it holds "3.1" or "3, 1": a page that writes the
// hyphenated word is the page meant.
std::vector<std::string> hyphenated_words(std::span<const PlannedTerm> planned) {
  std::vector<std::string> out;
  for (const PlannedTerm& term : planned) {
    if (term.texts.empty() || term.is_phrase) continue;
    const std::string_view text = term.texts.front();
    bool joins = false;
    char32_t before = 0;
    for (std::size_t i = 0; i < text.size() && !joins;) {
      const char32_t c = unicode::decode_utf8(text, i);
      if (is_hyphen(c) && unicode::is_alphanumeric(before) && i < text.size()) {
        std::size_t next = i;
        joins = unicode::is_alphanumeric(unicode::decode_utf8(text, next));
      }
      before = c;
    }
    if (joins) out.emplace_back(text);
  }
  return out;
}

// Whether `text` writes `word` with any hyphen or dash where the word has one, not inside a
// longer word or number ("13-1", "3-14", "16-3-1" are other words); ASCII letters in either case.
bool writes_hyphenated(std::string_view text, std::string_view word) {
  std::u32string w;
  for (std::size_t i = 0; i < word.size();) w.push_back(unicode::decode_utf8(word, i));
  auto same = [](char32_t a, char32_t b) {
    if (is_hyphen(a) && is_hyphen(b)) return true;
    auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; };
    return lower(a) == lower(b);
  };
  std::u32string t;
  for (std::size_t i = 0; i < text.size();) t.push_back(unicode::decode_utf8(text, i));
  for (std::size_t at = 0; at + w.size() <= t.size(); ++at) {
    if (!same(t[at], w[0])) continue;
    std::size_t k = 1;
    while (k < w.size() && same(t[at + k], w[k])) ++k;
    if (k < w.size()) continue;
    // Nor a piece of a longer hyphenated word ("16-3-1").
    auto joins = [&](std::size_t next_to, std::size_t beyond) {
      return unicode::is_alphanumeric(t[next_to]) ||
             (is_hyphen(t[next_to]) && beyond < t.size() && unicode::is_alphanumeric(t[beyond]));
    };
    const bool free_before = at == 0 || !joins(at - 1, at >= 2 ? at - 2 : t.size());
    const bool free_after = at + k == t.size() || !joins(at + k, at + k + 1);
    if (free_before && free_after) return true;
  }
  return false;
}

// The planned terms as word sequences in the case typed, for the match-case checks.
std::vector<PhraseGroup> make_case_groups(std::span<const PlannedTerm> planned, std::uint8_t mode) {
  std::vector<PhraseGroup> groups;
  std::uint64_t group = 0;
  for (std::size_t t = 0; t < planned.size(); ++t) {
    const PlannedTerm& term = planned[t];
    if (t > 0 && !term.or_with_previous) ++group;
    PhraseGroup g;
    g.group = group;
    g.join_span = term.exact_forms;
    for (std::size_t form = 0; form < term.alternatives.size(); ++form) {
      if (term.alternatives[form].empty()) continue;
      g.sequences.push_back({term.alternatives[form], form_takes_prefix(term, form, mode)});
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

bool group_occurs_in(const PhraseGroup& g, std::string_view text) {
  const auto words = tokenize_snippet_text(text);
  for (const auto& seq : g.sequences) {
    if (contains_word_sequence(words, seq)) return true;
  }
  return false;
}

}  // namespace

// The terms and checks of one pass that its hits' texts are made from.
struct PassTexts {
  std::vector<HighlightTerm> terms;
  std::vector<PhraseGroup> case_groups;
  bool match_case = false;
  bool match_file_names = false;
};

// What a hit's snippet and missing-word lines are made from.
struct HitTextSource {
  std::shared_ptr<const PassTexts> pass;
  PageRow row;  // with match case, the body without highlight markers
  std::string file_name_norm;
  std::vector<WordSpan> highlight_spans;
  bool in_body = false;  // with match case: the snippet comes from the body, not the file name
};

namespace {

// What one call prepares once for all its rows.
struct RowContext {
  const SearchRequest& request;
  std::span<const HighlightTerm> terms;
  const ParsedQuery& parsed;
  const std::vector<NegativeQuantity>& negatives;
  const std::vector<PhraseGroup>& case_groups;
  std::shared_ptr<const PassTexts> pass;
  bool texts_when_shown = false;
};

void add_hit(RankedHits& acc, SearchHit hit, bool outside_body) {
  if (!outside_body) {
    acc.hits.push_back(std::move(hit));
    return;
  }
  auto it = acc.outside_body.find(hit.file_id);
  if (it == acc.outside_body.end()) {
    acc.outside_body.emplace(hit.file_id, std::pair{hit.page_num, acc.hits.size()});
    acc.hits.push_back(std::move(hit));
  } else if (hit.page_num < it->second.first) {
    it->second.first = hit.page_num;
    acc.hits[it->second.second] = std::move(hit);
  }
}

// Whether a row of this file can still add or replace a hit.
bool may_add_row(std::int64_t file_id, const RowContext& ctx, const RankedHits& acc) {
  if (acc.hits.size() >= ctx.request.limit) {
    auto it = acc.outside_body.find(file_id);
    if (it == acc.outside_body.end() || it->second.second >= ctx.request.limit) return false;
  }
  return true;
}

// Whether a snippet of the text would mark something: a word matching a term (in the text
// without highlight markers when it holds some) or, when it holds no markers, a word inside one
// of the highlight spans.
bool snippet_would_mark(std::string_view text, std::span<const HighlightTerm> terms,
                        std::span<const WordSpan> highlight_spans = {}) {
  if (has_highlight_markers(text)) {
    return has_matched_word(strip_highlight_markers(std::string(text)), terms);
  }
  if (has_matched_word(text, terms)) return true;
  if (highlight_spans.empty()) return false;
  const auto words = snippet_word_spans(text);
  for (auto [a, b] : highlight_spans) {
    auto it = std::lower_bound(words.begin(), words.end(), a,
                               [](const WordSpan& s, std::size_t v) { return s.first < v; });
    if (it != words.end() && it->second <= b) return true;
  }
  return false;
}

// A page whose query words stand only in its running header (or, when file names are searched,
// nowhere in its texts) lies outside the body: make_hit_texts then takes the snippet from the
// header or the file name. The test stops at the first marked word, so that pages can be sorted
// out without making their snippets.
bool lies_outside_body(const PageRow& row, std::span<const HighlightTerm> terms,
                       std::span<const WordSpan> highlight_spans, bool match_file_names) {
  if (snippet_would_mark(row.body, terms, highlight_spans)) return false;
  if (snippet_would_mark(row.figure, terms) || snippet_would_mark(row.context, terms) ||
      snippet_would_mark(row.tags, terms)) {
    return false;
  }
  return match_file_names || snippet_would_mark(row.chrome, terms);
}

// The labels of the terms whose OR run matches in none of the page's texts.
std::vector<std::string> list_missing_terms(const HitTextSource& src,
                                            const SnippetModel& body_model, std::string_view body) {
  const auto& terms = src.pass->terms;
  std::vector<bool> term_found(terms.size(), false);
  // A word keeps only the last term that matched it: a term whose words all stand inside the
  // matches of a later one ("ไทย" inside "ภาษาไทย", "motor" inside "motor torque") is looked
  // for on its own.
  auto collect = [&](std::string_view text, const SnippetModel& m) {
    for (const auto& t : m.term_of) {
      if (t) term_found[*t] = true;
    }
    for (std::size_t t = 0; t < terms.size(); ++t) {
      if (!term_found[t] && has_matched_word(text, std::span(&terms[t], 1))) term_found[t] = true;
    }
  };
  collect(body, body_model);
  for (std::string_view field :
       {std::string_view(src.row.context), std::string_view(src.row.chrome),
        std::string_view(src.row.tags), std::string_view(src.row.figure)}) {
    collect(field, build_snippet(field, terms));
  }
  if (src.pass->match_file_names) {
    collect(src.file_name_norm, build_snippet(src.file_name_norm, terms));
  }
  std::unordered_set<std::uint64_t> groups_found;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    if (term_found[t]) groups_found.insert(terms[t].group);
  }
  std::vector<std::string> missing;
  for (const auto& term : terms) {
    if (groups_found.contains(term.group)) continue;
    if (std::find(missing.begin(), missing.end(), term.label) == missing.end()) {
      missing.push_back(term.label);
    }
  }
  return missing;
}

// Whether the page's texts hold none of the words the index matched it by: its row would show
// only its words as missing, so it is not shown (the index and the check read a word alike, so
// this leaves out what the two still read apart).
bool finds_no_term(const SearchHit& hit, const PassTexts& pass) {
  if (hit.missing_terms.empty()) return false;
  for (const auto& term : pass.terms) {
    if (std::find(hit.missing_terms.begin(), hit.missing_terms.end(), term.label) ==
        hit.missing_terms.end()) {
      return false;
    }
  }
  return true;
}

// The line of the body (or of the file name) where the most of the words typed occur, in the
// case typed.
void make_match_case_snippet(SearchHit& hit, const HitTextSource& src) {
  const auto& groups = src.pass->case_groups;
  const std::string_view scanned =
      src.in_body ? std::string_view(src.row.body) : std::string_view(src.file_name_norm);
  std::optional<std::string_view> all_line, some_line;
  for (std::size_t from = 0; from <= scanned.size() && !all_line;) {
    std::size_t nl = scanned.find('\n', from);
    if (nl == std::string_view::npos) nl = scanned.size();
    std::string_view line = scanned.substr(from, nl - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = unicode::trim(line);
    from = nl + 1;
    if (line.empty()) continue;
    std::size_t occurring = 0;
    for (const auto& g : groups) occurring += group_occurs_in(g, line) ? 1 : 0;
    if (occurring == groups.size() && occurring > 0) all_line = line;
    if (occurring > 0 && !some_line) some_line = line;
  }
  if (auto line = all_line ? all_line : some_line) {
    hit.snippet = trim_snippet_around_highlight(mark_snippet_terms(*line, groups));
  }
}

// True when the snippet comes from outside the body (the running header or the file name).
bool make_hit_texts(SearchHit& hit, const HitTextSource& src) {
  if (src.pass->match_case) {
    make_match_case_snippet(hit, src);
    return false;
  }
  const auto& terms = src.pass->terms;
  const PageRow& row = src.row;
  // The snippet shows the words as the page writes them (its vowels, its points), cut into the
  // words of the index text (its CJK letters, its Thai words), so that the row reads the page's
  // words as the index does; the highlight spans count bytes of the index text, so with them the
  // snippet comes from that text.
  const bool as_written = !row.written_body.empty() && src.highlight_spans.empty();
  const std::string written = as_written ? unicode::separate_words_for_fts(row.written_body) : "";
  const std::string_view body = as_written ? std::string_view(written) : std::string_view(row.body);
  const SnippetModel body_model = build_snippet(body, terms);
  hit.missing_terms = list_missing_terms(src, body_model, body);

  std::optional<std::string> snippet =
      has_highlight_markers(body)
          ? make_page_snippet(body, terms, src.highlight_spans, hit.section_title)
          : pick_snippet_window(body, body_model, terms, src.highlight_spans, hit.section_title);
  auto plain = [&](std::string_view text) { return make_page_snippet(text, terms, {}, {}); };
  const bool drawing = row.kind == kDrawingPage;
  if (snippet) {
    hit.snippet = join_snippet_fragments(*snippet);
    // On a drawing whose words matched only inside repeats of its title, the view names say
    // more than the title again.
    if (drawing && !hit.section_title.empty() &&
        !plain(cut_out_all(strip_highlight_markers(row.body), hit.section_title))) {
      if (auto views = text::extract_drawing_view_names(row.body)) hit.snippet = *views;
    }
  } else if (auto figure = plain(row.figure)) {
    hit.snippet = join_snippet_fragments(*figure);
  } else if (plain(row.context) || plain(row.tags)) {
    std::optional<std::string> views;
    if (drawing) views = text::extract_drawing_view_names(row.body);
    hit.snippet = views ? *views : join_snippet_fragments(shorten_snippet_text(body));
  } else if (auto chrome = plain(row.written_chrome.empty()
                                     ? row.chrome
                                     : unicode::separate_words_for_fts(row.written_chrome))) {
    hit.snippet = join_snippet_fragments(*chrome);
    return true;
  } else if (src.pass->match_file_names) {
    if (auto name = plain(src.file_name_norm)) hit.snippet = std::move(*name);
    return true;
  }
  return false;
}

// The spelling variants of the kept quantities' texts, which previews highlight too.
void add_quantity_terms(SearchHit& hit, std::string_view body,
                        std::span<const units::TextQuantity> kept_quantities) {
  for (const auto& q : kept_quantities) {
    for (auto [a, b] : q.spans) {
      if (hit.extra_terms.size() >= kMaxExtraTerms) break;
      if (a > b || b > body.size() || !on_char_boundary(body, a) || !on_char_boundary(body, b)) {
        continue;
      }
      const std::string piece =
          text::collapse_whitespace(unicode::strip_zero_width_spaces(body.substr(a, b - a)));
      for (auto& v : units::list_unit_spelling_variants(piece)) {
        if (hit.extra_terms.size() >= kMaxExtraTerms) break;
        if (std::find(hit.extra_terms.begin(), hit.extra_terms.end(), v) == hit.extra_terms.end()) {
          hit.extra_terms.push_back(std::move(v));
        }
      }
    }
  }
}

void check_and_add_row(PageRow row, const RowContext& ctx, RankedHits& acc) {
  const SearchRequest& req = ctx.request;
  if (!may_add_row(row.file_id, ctx, acc)) return;

  SearchHit hit = make_page_hit(row);
  HitTextSource src;
  src.pass = ctx.pass;

  if (!ctx.parsed.ranges.empty() || !ctx.negatives.empty()) {
    const auto quantities = units::find_quantities_in_text(row.body);
    std::vector<bool> keep(quantities.size(), false);
    for (const auto& range : ctx.parsed.ranges) {
      bool any = false;
      for (std::size_t i = 0; i < quantities.size(); ++i) {
        if (satisfies(quantities[i], range.bound, range.unit)) any = keep[i] = true;
      }
      if (!any) return;
    }
    for (const auto& negative : ctx.negatives) {
      bool any = false;
      for (std::size_t i = 0; i < quantities.size(); ++i) {
        if (satisfies(quantities[i], negative.bound, negative.unit)) any = keep[i] = true;
      }
      if (!any) {
        for (std::string_view field : {std::string_view(row.body), std::string_view(row.context),
                                       std::string_view(row.chrome)}) {
          if (find_term_in_text(field, negative.texts, req.match_case)) {
            any = true;
            break;
          }
        }
      }
      if (!any) return;
    }
    std::vector<units::TextQuantity> kept_quantities;
    for (std::size_t i = 0; i < quantities.size(); ++i) {
      if (!keep[i]) continue;
      src.highlight_spans.emplace_back(quantities[i].start, quantities[i].end);
      kept_quantities.push_back(quantities[i]);
    }
    add_quantity_terms(hit, row.body, kept_quantities);
  }

  src.file_name_norm =
      req.match_case || req.match_file_names ? normalize_text_for_match(hit.file_name) : "";
  bool outside_body = false;
  if (req.match_case) {
    const std::array<std::string_view, 3> fields{row.body, row.context, row.chrome};
    std::vector<bool> passed(ctx.case_groups.size(), false);
    std::uint64_t highest = 0;
    for (std::size_t g = 0; g < ctx.case_groups.size(); ++g) {
      passed[g] =
          check_hit_fields_for_terms(fields, req, src.file_name_norm, ctx.case_groups[g].sequences);
      highest = std::max(highest, ctx.case_groups[g].group);
    }
    if (req.mode == 2) {
      if (std::find(passed.begin(), passed.end(), true) == passed.end()) return;
    } else {
      for (std::uint64_t number = 0; number <= highest && !ctx.case_groups.empty(); ++number) {
        bool any = false;
        for (std::size_t g = 0; g < ctx.case_groups.size(); ++g) {
          any = any || (ctx.case_groups[g].group == number && passed[g]);
        }
        if (!any) return;
      }
    }
    row.body = strip_highlight_markers(std::move(row.body));
    bool in_body_or_context = false;
    for (const auto& g : ctx.case_groups) {
      const bool b = group_occurs_in(g, row.body);
      src.in_body = src.in_body || b;
      in_body_or_context = in_body_or_context || b || group_occurs_in(g, row.context);
    }
    outside_body = !in_body_or_context;
  } else if (ctx.texts_when_shown) {
    outside_body = lies_outside_body(row, ctx.terms, src.highlight_spans, req.match_file_names);
  }

  hit.score = -static_cast<float>(row.rank);
  src.row = std::move(row);
  if (ctx.texts_when_shown) {
    hit.text_source = std::make_shared<const HitTextSource>(std::move(src));
  } else {
    if (make_hit_texts(hit, src)) outside_body = true;
    if (finds_no_term(hit, *src.pass)) return;
  }
  add_hit(acc, std::move(hit), outside_body);
}

}  // namespace

std::string page_row_columns(std::uint8_t column_scope) {
  std::string_view optional = "'', '', '', ''";
  if (column_scope == 1) optional = "pages_fts.context, pages_fts.chrome, pages_fts.tags, ''";
  if (column_scope >= 2) {
    optional = "pages_fts.context, pages_fts.chrome, pages_fts.tags, pages_fts.figure";
  }
  return "f.id, f.display_path, f.file_name, m.page_num, m.source, pages_fts.body, " +
         std::string(optional) + ", m.kind, f.path_raw, " + db::written_text_sql("body") + ", " +
         db::written_text_sql("context") + ", " + db::written_text_sql("chrome");
}

db::DbResult<PageRow> read_page_row(const db::Statement& s) {
  PageRow r;
  auto id = s.get_int64(0);
  if (!id) return db::fail(id.error());
  r.file_id = *id;
  auto path = db::read_path_raw(s, 1, 11);
  if (!path) return db::fail(path.error());
  r.path = std::move(*path);
  for (auto [col, out] : {std::pair{2, &r.file_name},
                          {4, &r.source},
                          {5, &r.body},
                          {6, &r.context},
                          {7, &r.chrome},
                          {8, &r.tags},
                          {9, &r.figure},
                          {12, &r.written_body},
                          {13, &r.written_context},
                          {14, &r.written_chrome}}) {
    auto t = read_text_or_empty(s, col);
    if (!t) return db::fail(t.error());
    *out = std::move(*t);
  }
  auto page = s.get_int64(3);
  if (!page) return db::fail(page.error());
  r.page_num = *page;
  auto kind = s.get_int64(10);
  if (!kind) return db::fail(kind.error());
  r.kind = *kind;
  return r;
}

SearchHit make_page_hit(PageRow& row) {
  SearchHit hit;
  const text::SectionLabel section = text::split_context_path(unicode::strip_zero_width_spaces(
      row.written_context.empty() ? row.context : row.written_context));
  hit.section_title = section.heading;
  hit.section_parent = section.parent;
  hit.has_heading = section.from_later_line;
  hit.page_kind =
      row.kind >= 0 && row.kind <= kMaxPageKind ? static_cast<std::uint8_t>(row.kind) : 0;
  hit.path = platform::make_path_key(row.path);
  hit.file_name = std::move(row.file_name);
  hit.is_ocr = row.source == "ocr";
  hit.file_id = row.file_id;
  hit.page_num = static_cast<std::uint32_t>(row.page_num);
  return hit;
}

void build_hit_texts(std::vector<SearchHit>& hits) {
  std::vector<bool> drop(hits.size(), false);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    SearchHit& hit = hits[k];
    if (!hit.text_source) continue;
    (void)make_hit_texts(hit, *hit.text_source);
    drop[k] = finds_no_term(hit, *hit.text_source->pass);
    hit.text_source.reset();
  }
  std::size_t k = 0;
  std::erase_if(hits, [&](const SearchHit&) { return drop[k++]; });
}

void build_missing_terms(SearchHit& hit) {
  if (!hit.text_source || hit.text_source->pass->match_case) return;
  const HitTextSource& src = *hit.text_source;
  hit.missing_terms =
      list_missing_terms(src, build_snippet(src.row.body, src.pass->terms), src.row.body);
}

db::DbResult<std::uint8_t> probe_column_scope(db::Connection& conn) {
  auto figure = db::check_fts_figure_column(conn);
  if (!figure) return db::fail(figure.error());
  if (*figure) return std::uint8_t{2};
  auto context = db::check_fts_context_column(conn);
  if (!context) return db::fail(context.error());
  return static_cast<std::uint8_t>(*context ? 1 : 0);
}

db::DbResult<bool> query_ranked_pages(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids,
    std::uint64_t batch_size, std::uint64_t offset, RankedHits& acc) {
  return read_ranked_batches(conn, request, query, planned, plan, match_expression, terms, file_ids,
                             batch_size, offset, 1, acc);
}

namespace {

// The pages that hold every word in their own text, when the order asks for them; none when it
// does not.
db::DbResult<std::optional<std::unordered_set<std::int64_t>>> read_own_word_pages(
    db::Connection& conn, const IntentPlan& plan) {
  std::optional<std::unordered_set<std::int64_t>> pages;
  if (plan.index_order || plan.own_words_expression.empty()) return pages;
  auto own = conn.prepare("SELECT rowid FROM pages_fts WHERE pages_fts MATCH ?1");
  if (!own) return db::fail(own.error());
  if (auto b = own->bind(1, plan.own_words_expression); !b) return db::fail(b.error());
  auto ids = db::read_int64_rows(*own);
  if (!ids) return db::fail(ids.error());
  pages.emplace(ids->begin(), ids->end());
  return pages;
}

}  // namespace

db::DbResult<bool> read_ranked_batches(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids,
    std::uint64_t batch_size, std::uint64_t offset, int max_batches, RankedHits& acc) {
  const ParsedQuery& parsed = query.parsed;
  const auto negatives = collect_negative_quantities(parsed.terms);
  std::vector<PhraseGroup> case_groups;
  if (request.match_case) case_groups = make_case_groups(planned, request.mode);

  // Every restriction on files becomes one set of allowed files, checked by the rank function
  // before it ranks a row: the request's filters, the caller's file ids and those of the query's
  // own file: and author: words.
  std::optional<std::unordered_set<std::int64_t>> allowed;
  auto restrict_to = [&](std::span<const std::int64_t> ids) {
    if (!allowed) {
      allowed.emplace(ids.begin(), ids.end());
      return;
    }
    const std::unordered_set<std::int64_t> other(ids.begin(), ids.end());
    std::erase_if(*allowed, [&](std::int64_t id) { return !other.contains(id); });
  };
  const FilterSql filter = push_file_filter_sql(request.filters, 1);
  if (!filter.sql.empty()) {
    auto stmt = conn.prepare("SELECT f.id FROM files f WHERE 1=1" + filter.sql);
    if (!stmt) return db::fail(stmt.error());
    if (auto b = bind_sql_values(*stmt, 1, filter.values); !b) return db::fail(b.error());
    auto ids = db::read_int64_rows(*stmt);
    if (!ids) return db::fail(ids.error());
    restrict_to(*ids);
  }
  if (!file_ids.empty()) restrict_to(file_ids);
  auto selected = select_filtered_file_ids(conn, request.filters, parsed);
  if (!selected) return db::fail(selected.error());
  if (*selected) restrict_to(**selected);
  if (allowed && allowed->empty()) return false;

  if (auto r = db::ensure_fts_functions(conn); !r) return db::fail(r.error());
  db::RankRun run;
  run.expression = std::string(match_expression);
  if (allowed) run.allowed_files = &*allowed;
  run.unranked = plan.index_order;
  if (plan.column_scope != 0) {
    // Only words of the program's own intent table weigh.
    for (const auto& intent : plan.intents) {
      if (classify_intent_word(intent) == std::optional<std::string_view>(intent)) {
        run.intents.push_back(intent);
      }
    }
  }
  if (!run.intents.empty()) {
    auto cid =
        conn.query_int64("SELECT cid FROM pragma_table_info('pages_fts') WHERE name = 'tags'");
    if (!cid) return db::fail(cid.error());
    run.tags_column = static_cast<int>(*cid);
  }

  // Every matching page of an allowed file is ranked once, from the page facts kept with the
  // connection, and put in order in memory; the page texts are read only for rows that can
  // still become hits.
  // Only for a query with a hyphenated word are the pages' bodies read while they are ranked.
  const std::vector<std::string> hyphenated =
      plan.index_order ? std::vector<std::string>{} : hyphenated_words(planned);
  const std::string sql = "SELECT pages_fts.rowid, " + std::string(db::kRankFunction) +
                          "(pages_fts, ?2" + std::string(rank_weights(plan.column_scope)) + ")" +
                          (hyphenated.empty() ? "" : ", pages_fts.body") +
                          " FROM pages_fts WHERE pages_fts MATCH ?1";
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind(1, match_expression); !b) return db::fail(b.error());
  if (auto b = stmt->bind_pointer(2, &run, db::kRankRunType); !b) return db::fail(b.error());
  auto own_words = read_own_word_pages(conn, plan);
  if (!own_words) return db::fail(own_words.error());
  std::vector<RankedRow> ranked;
  // Rows come in index order; unranked, the batches can take no more than their own number of
  // rows that are not contents pages, so the rest need not be read.
  const std::uint64_t batches = static_cast<std::uint64_t>(std::max(max_batches, 1));
  const std::uint64_t wanted =
      batch_size > (UINT64_MAX - offset) / batches ? UINT64_MAX : offset + batch_size * batches;
  std::uint64_t in_order = 0;
  while (!run.unranked || in_order < wanted) {
    auto step = stmt->step();
    if (!step) return db::fail(step.error());
    if (!*step) break;
    // NULL: a page of a file left out, or a row without its page record.
    if (stmt->is_null(1)) continue;
    auto rowid = stmt->get_int64(0);
    auto rank = stmt->get_double(1);
    if (!rowid || !rank) return db::fail(!rowid ? rowid.error() : rank.error());
    bool writes_all = false;
    if (!hyphenated.empty()) {
      auto body = read_text_or_empty(*stmt, 2);
      if (!body) return db::fail(body.error());
      writes_all = std::all_of(hyphenated.begin(), hyphenated.end(),
                               [&](const std::string& w) { return writes_hyphenated(*body, w); });
    }
    ranked.push_back({run.contents_page, *rank, *rowid, run.file_id, writes_all,
                      !*own_words || (*own_words)->contains(*rowid)});
    if (!run.contents_page) ++in_order;
  }

  const std::string page_sql = "SELECT " + page_row_columns(plan.column_scope) +
                               "\n"
                               "    FROM pages_meta m\n"
                               "    JOIN files f ON f.id = m.file_id\n"
                               "    JOIN pages_fts ON pages_fts.rowid = m.rowid\n"
                               "    WHERE m.rowid = ?1";
  auto page = conn.cached(page_sql);
  if (!page) return db::fail(page.error());

  // Batches of `batch_size` rows from `offset` on; the rows are put in order only as far as the
  // batches reach.
  auto pass = std::make_shared<PassTexts>();
  pass->terms.assign(terms.begin(), terms.end());
  pass->case_groups = case_groups;
  pass->match_case = request.match_case;
  pass->match_file_names = request.match_file_names;
  const RowContext ctx{
      request, terms, parsed, negatives, case_groups, std::move(pass), query.texts_when_shown};
  const std::size_t total = ranked.size();
  std::size_t sorted = 0;
  std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, total));
  std::uint64_t rows = 0;
  for (std::uint64_t done = 0; done < batches; ++done) {
    rows = std::min<std::uint64_t>(batch_size, total - at);
    const std::size_t end = at + static_cast<std::size_t>(rows);
    if (end > sorted) {
      std::partial_sort(ranked.begin() + static_cast<std::ptrdiff_t>(sorted),
                        ranked.begin() + static_cast<std::ptrdiff_t>(end), ranked.end());
      sorted = end;
    }
    for (; at < end; ++at) {
      const RankedRow& r = ranked[at];
      if (!may_add_row(r.file_id, ctx, acc)) continue;
      page->reset();
      if (auto b = page->bind(1, r.rowid); !b) return db::fail(b.error());
      auto found = page->step();
      if (!found) return db::fail(found.error());
      if (!*found) continue;
      auto row = read_page_row(*page);
      if (!row) return db::fail(row.error());
      row->rank = r.rank;
      check_and_add_row(std::move(*row), ctx, acc);
    }
    if (rows < batch_size || acc.hits.size() >= request.limit) break;
  }
  return rows >= batch_size;
}

}  // namespace vorn::query
