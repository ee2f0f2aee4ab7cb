#include "core/query/plan.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/query/words.h"
#include "core/unicode/unicode.h"
#include "core/units/units.h"

namespace vorn::query {

namespace {

struct IntentWord {
  std::string_view word;
  std::string_view intent;
};

constexpr IntentWord kIntentWords[] = {
    {"table", "table"},
    {"figure", "figure"},
    {"diagram", "diagram"},
    {"graph", "chart"},
    {"chart", "chart"},
    {"plot", "chart"},
    {"curve", "chart"},
    {"image", "image"},
    {"photo", "image"},
    {"picture", "image"},
    {"equation", "equation"},
    {"formula", "equation"},
    {"algorithm", "algorithm"},
    {"method", "methods"},
    {"methodology", "methods"},
    {"result", "results"},
    {"finding", "results"},
    {"discussion", "discussion"},
    {"conclusion", "conclusion"},
    {"introduction", "introduction"},
    {"background", "introduction"},
    {"abstract", "abstract"},
    {"summary", "abstract"},
    {"correlation", "correlation"},
    {"association", "correlation"},
    {"statistic", "correlation"},
};

bool contains(std::span<const std::string> list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// "v", "vs" and "versus" compare two sides; the capital "V" written alone is the volt.
bool is_versus_word(std::string_view text) {
  if (text == "V") return false;
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "v" || lower == "vs" || lower == "versus";
}

// One form as an FTS5 phrase, with the prefix star on its last token when `star` says so.
std::string render_form(const std::vector<std::string>& tokens, bool star) {
  std::string joined;
  for (const auto& t : tokens) {
    if (!joined.empty()) joined.push_back(' ');
    joined += t;
  }
  std::string clause = quote_fts_phrase(joined);
  if (star) clause.push_back('*');
  return clause;
}

// A last token of CJK characters, or a Thai (Lao, Khmer, Myanmar) word, never gets a star: each
// is a whole word in the index.
bool last_token_takes_star(const std::vector<std::string>& tokens, std::uint8_t star_rule) {
  return !tokens.empty() && !is_whole_index_word(tokens.back()) &&
         star_rule_grants(star_rule, unicode::count_code_points(tokens.back()));
}

std::vector<std::string> tokens_of_words(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t space = text.find(' ', from);
    if (space == std::string_view::npos) space = text.size();
    for (auto& t : tokenize_for_fts(text.substr(from, space - from)))
      tokens.push_back(std::move(t));
    from = space + 1;
  }
  return tokens;
}

// A hyphen between two letters is left out ("self-contained" gives "selfcontained"): a page
// holds the compound so where a line's end broke it at its hyphen and the page's text, unable to
// tell it from a word broken there, joined the pieces. Between digits a hyphen joins nothing
// ("3-1" is no "31"). None when the text has no such hyphen.
std::optional<std::vector<std::string>> joined_compound(std::string_view text) {
  std::string joined;
  bool removed = false;
  char32_t before = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::is_hyphen(c) && unicode::is_alphabetic(before) && i < text.size()) {
      std::size_t next = i;
      if (unicode::is_alphabetic(unicode::decode_utf8(text, next))) {
        removed = true;
        before = c;
        continue;
      }
    }
    joined.append(text.substr(at, i - at));
    before = c;
  }
  if (!removed) return std::nullopt;
  auto tokens = tokenize_for_fts(joined);
  if (tokens.empty()) return std::nullopt;
  return tokens;
}

void add_joined_compound(PlannedTerm& term, std::string_view text) {
  auto joined = joined_compound(text);
  if (!joined) return;
  const auto it = std::find(term.alternatives.begin(), term.alternatives.end(), *joined);
  if (it != term.alternatives.end()) return;
  term.joined_form = term.alternatives.size();
  term.alternatives.push_back(std::move(*joined));
}

struct Placed {
  std::size_t start;
  std::size_t end;
  PlannedTerm term;
};

bool same_term(const PlannedTerm& a, const PlannedTerm& b) {
  return a.alternatives == b.alternatives && a.texts == b.texts && a.is_phrase == b.is_phrase &&
         a.open_phrase == b.open_phrase && a.exact_forms == b.exact_forms &&
         a.facet_word == b.facet_word && a.joined_form == b.joined_form;
}

// A term standing alone between ANDs that repeats an earlier one adds nothing to what matches,
// so it is dropped; then whole runs are kept in query order up to kMaxPlannedTerms terms. Each
// planned term is one phrase of the full-text expression, and the index's ranking merges the
// positions of every phrase against every other on each matching page, so its cost grows with
// the square of the number of phrases: a pasted paragraph would otherwise take minutes.
std::vector<PlannedTerm> bound_planned_terms(std::vector<PlannedTerm> plan) {
  std::vector<PlannedTerm> kept;
  std::vector<std::size_t> single_terms;  // indexes in `kept` of runs of one term
  for (std::size_t start = 0, end = 0; start < plan.size(); start = end) {
    end = start + 1;
    while (end < plan.size() && plan[end].or_with_previous) ++end;
    const bool single = end - start == 1;
    if (single && std::any_of(single_terms.begin(), single_terms.end(),
                              [&](std::size_t k) { return same_term(kept[k], plan[start]); })) {
      continue;
    }
    std::size_t take = end - start;
    if (kept.size() + take > kMaxPlannedTerms) {
      if (!kept.empty()) break;
      take = kMaxPlannedTerms;
    }
    if (single) single_terms.push_back(kept.size());
    for (std::size_t k = start; k < start + take; ++k) kept.push_back(std::move(plan[k]));
  }
  return kept;
}

}  // namespace

bool form_takes_prefix(const PlannedTerm& term, std::size_t form, std::uint8_t star_rule) {
  if (form >= term.alternatives.size() || term.joined_form == form) return false;
  if (term.is_phrase && !term.open_phrase) return false;
  return last_token_takes_star(term.alternatives[form], star_rule);
}

bool star_rule_grants(std::uint8_t rule, std::size_t chars) {
  switch (rule) {
    case 0:
      return chars >= 2;
    case 2:
      return chars >= 3;
    default:
      return false;
  }
}

std::string quote_fts_phrase(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string_view> classify_intent_word(std::string_view word) {
  if (word.empty()) return std::nullopt;
  const std::string lower = unicode::to_lower(word);
  const std::string_view w = lower;
  if (w.starts_with("dimension") || w.starts_with("drawing") || w.starts_with("outline") ||
      w.starts_with("package") || w.starts_with("footprint") || w.starts_with("mechanical")) {
    return "drawing";
  }
  if (w == "references" || w == "bibliography") return "references";
  std::string_view singular = w;
  if (singular.ends_with('s')) singular.remove_suffix(1);
  for (const auto& entry : kIntentWords) {
    if (entry.word == singular) return entry.intent;
  }
  return std::nullopt;
}

std::vector<PlannedTerm> plan_query_terms(const ParsedQuery& query,
                                          std::span<const TermGroup> term_groups,
                                          std::span<const std::string> hints) {
  const auto& terms = query.terms;
  std::vector<bool> taken(terms.size(), false);
  std::vector<Placed> placed;

  for (const TermGroup& group : term_groups) {
    if (group.forms.empty() || group.term_count == 0 || group.first_term >= terms.size() ||
        group.term_count > terms.size() - group.first_term) {
      continue;
    }
    const std::size_t first = group.first_term;
    const std::size_t last = first + group.term_count - 1;
    bool usable = true;
    for (std::size_t k = first; k <= last && usable; ++k) {
      usable = !taken[k] && !units::list_quantity_token_forms(terms[k].text);
    }
    const std::size_t span_start = terms[first].start;
    const std::size_t span_end = terms[last].end;
    for (const auto& p : query.phrases) {
      usable = usable && !(p.start >= span_start && p.start <= span_end);
    }
    for (const auto& [s, e] : query.or_spans) {
      usable = usable && !(s >= span_start && e <= span_end);
    }
    if (!usable) continue;

    PlannedTerm term;
    std::vector<std::string> words_tokens;
    std::string words_text;
    for (std::size_t k = first; k <= last; ++k) {
      taken[k] = true;
      for (auto& t : tokenize_for_fts(terms[k].text)) words_tokens.push_back(std::move(t));
      if (!words_text.empty()) words_text.push_back(' ');
      words_text += terms[k].text;
    }
    term.alternatives.push_back(std::move(words_tokens));
    term.texts.push_back(std::move(words_text));
    for (const TermForm& form : group.forms) {
      auto tokens = tokenize_for_fts(form.text);
      if (!tokens.empty() && std::find(term.alternatives.begin(), term.alternatives.end(),
                                       tokens) == term.alternatives.end()) {
        term.alternatives.push_back(std::move(tokens));
      }
      if (!contains(term.texts, form.text)) term.texts.push_back(form.text);
    }
    if (group.term_count == 1) add_joined_compound(term, terms[first].text);
    term.is_phrase = group.term_count >= 2;
    term.exact_forms = true;
    placed.push_back({span_start, span_end, std::move(term)});
  }

  const bool drop_versus = terms.size() + query.phrases.size() >= 3 && !contains(hints, "near");
  for (std::size_t k = 0; k < terms.size(); ++k) {
    if (taken[k] || (drop_versus && is_versus_word(terms[k].text))) continue;
    PlannedTerm term;
    if (auto forms = units::list_quantity_token_forms(terms[k].text)) {
      for (const auto& form : *forms) term.alternatives.push_back(tokens_of_words(form));
      term.texts = std::move(*forms);
      term.exact_forms = true;
    } else {
      term.alternatives.push_back(tokenize_for_fts(terms[k].text));
      add_joined_compound(term, terms[k].text);
      term.texts.push_back(terms[k].text);
      if (const auto intent = classify_intent_word(terms[k].text)) {
        term.facet_word = contains(hints, "facet:" + std::string(*intent));
      }
    }
    placed.push_back({terms[k].start, terms[k].end, std::move(term)});
  }

  for (const auto& p : query.phrases) {
    PlannedTerm term;
    term.alternatives.push_back(tokenize_for_fts(p.text));
    term.texts.push_back(p.text);
    add_joined_compound(term, p.text);
    term.is_phrase = true;
    term.exact_forms = true;
    term.open_phrase = !p.closed;
    placed.push_back({p.start, p.end, std::move(term)});
  }

  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.start < b.start; });
  std::vector<PlannedTerm> plan;
  plan.reserve(placed.size());
  for (std::size_t k = 0; k < placed.size(); ++k) {
    if (k > 0) {
      const std::size_t gap_start = placed[k - 1].end;
      const std::size_t gap_end = placed[k].start;
      for (const auto& [s, e] : query.or_spans) {
        if (gap_start <= s && e <= gap_end) placed[k].term.or_with_previous = true;
      }
    }
    for (auto& form : placed[k].term.alternatives) {
      if (form.size() > kMaxFormTokens) form.resize(kMaxFormTokens);
    }
    plan.push_back(std::move(placed[k].term));
  }
  return bound_planned_terms(std::move(plan));
}

std::vector<std::span<const PlannedTerm>> group_term_runs(std::span<const PlannedTerm> plan) {
  std::vector<std::span<const PlannedTerm>> runs;
  std::size_t run_start = 0;
  for (std::size_t k = 1; k <= plan.size(); ++k) {
    if (k == plan.size() || !plan[k].or_with_previous) {
      runs.push_back(plan.subspan(run_start, k - run_start));
      run_start = k;
    }
  }
  return runs;
}

std::string build_fts_term_clause(const PlannedTerm& term, std::uint8_t star_rule) {
  if (term.alternatives.empty()) return quote_fts_phrase("");
  auto form = [&](std::size_t k) {
    return render_form(term.alternatives[k], form_takes_prefix(term, k, star_rule));
  };
  if (term.alternatives.size() == 1) return form(0);
  std::string clause = "(";
  for (std::size_t k = 0; k < term.alternatives.size(); ++k) {
    if (k > 0) clause += " OR ";
    clause += form(k);
  }
  clause.push_back(')');
  return clause;
}

std::string build_ranked_term_clause(const PlannedTerm& term, std::uint8_t star_rule) {
  if (term.alternatives.empty()) return quote_fts_phrase("");
  std::vector<std::string> forms;
  for (std::size_t k = 0; k < term.alternatives.size(); ++k) {
    const bool prefix = form_takes_prefix(term, k, star_rule);
    forms.push_back(render_form(term.alternatives[k], prefix));
    if (prefix) forms.push_back(render_form(term.alternatives[k], false));
  }
  if (forms.size() == 1) return forms.front();
  std::string clause = "(";
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (k > 0) clause += " OR ";
    clause += forms[k];
  }
  clause.push_back(')');
  return clause;
}

std::optional<std::string> build_fts_match(const ParsedQuery& query, std::uint8_t star_rule) {
  std::vector<std::string> clauses;
  // An excluded word without index tokens still gives the empty phrase, which matches nothing.
  for (const auto& w : query.excluded_words) {
    const auto tokens = tokenize_for_fts(w.text);
    clauses.push_back(render_form(tokens, last_token_takes_star(tokens, star_rule)));
  }
  for (const auto& p : query.excluded_phrases) {
    const auto tokens = tokenize_for_fts(p.text);
    if (tokens.empty()) continue;
    clauses.push_back(render_form(tokens, !p.closed && last_token_takes_star(tokens, star_rule)));
  }
  if (clauses.empty()) return std::nullopt;
  std::string out;
  for (const auto& c : clauses) {
    if (!out.empty()) out += " OR ";
    out += c;
  }
  return out;
}

std::string_view fts_column_set(std::uint8_t column_scope, bool file_names, bool text_only) {
  if (column_scope == 0) return file_names ? "{body file_name}" : "{body}";
  if (text_only) return file_names ? "{body context chrome file_name}" : "{body context chrome}";
  if (column_scope == 1) {
    return file_names ? "{body context chrome file_name tags}" : "{body context chrome tags}";
  }
  return file_names ? "{body context chrome file_name tags figure}"
                    : "{body context chrome tags figure}";
}

std::string_view fts_own_column_set(std::uint8_t column_scope, bool file_names, bool text_only) {
  if (column_scope == 0 || text_only) return file_names ? "{body file_name}" : "{body}";
  if (column_scope == 1) return file_names ? "{body file_name tags}" : "{body tags}";
  return file_names ? "{body file_name tags figure}" : "{body tags figure}";
}

std::string build_keyword_match(const ParsedQuery& query, std::span<const PlannedTerm> plan,
                                std::uint8_t mode, std::string_view columns,
                                std::string_view text_columns, const std::vector<bool>& left_out,
                                bool every_term) {
  const bool per_term =
      std::any_of(plan.begin(), plan.end(), [](const PlannedTerm& t) { return t.facet_word; });
  auto clause = [&](const PlannedTerm& term) {
    std::string c = build_ranked_term_clause(term, mode);
    if (!per_term) return c;
    return "(" + std::string(term.facet_word ? text_columns : columns) + " : (" + c + "))";
  };
  auto join = [](const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) out += sep;
      out += parts[i];
    }
    return out;
  };

  std::string expression;
  if (mode == 2 && !every_term) {
    std::vector<std::string> clauses;
    for (std::size_t t = 0; t < plan.size(); ++t) {
      if (t >= left_out.size() || !left_out[t]) clauses.push_back(clause(plan[t]));
    }
    expression = join(clauses, " OR ");
  } else {
    const auto runs = group_term_runs(plan);
    std::vector<std::string> parts;
    for (const auto& run : runs) {
      std::vector<std::string> clauses;
      for (const auto& t : run) clauses.push_back(clause(t));
      std::string joined = join(clauses, " OR ");
      if (runs.size() > 1 && run.size() > 1) joined = "(" + joined + ")";
      parts.push_back(std::move(joined));
    }
    expression = join(parts, " AND ");
  }
  if (const auto exclusions = build_fts_match(query, mode)) {
    expression =
        per_term ? "(" + expression + ") NOT (" + std::string(columns) + " : (" + *exclusions + "))"
                 : "(" + expression + ") NOT (" + *exclusions + ")";
  }
  if (!per_term) expression = std::string(columns) + " : (" + expression + ")";
  return expression;
}

}  // namespace vorn::query
