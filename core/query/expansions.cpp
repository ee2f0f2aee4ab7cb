#include "core/query/expansions.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/query/intent_columns.h"
#include "core/query/relation_words.h"
#include "core/query/words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/units/units.h"

namespace vorn::query {

namespace {

// Lower-case words never taken for acronyms: short words of ordinary English.
constexpr std::array<std::string_view, 28> kShortWords = {
    "am", "an", "as", "at", "be", "by", "do",  "go", "he", "if", "in", "is",  "it", "map",
    "me", "my", "no", "of", "on", "or", "per", "so", "to", "up", "us", "via", "vs", "we"};

constexpr std::string_view kStopWords =
    "about above after again against all also and any are because been before being below "
    "between both but can could does doing down during each either else even every few for from "
    "further had has have having her here hers him his how however into its itself just may might "
    "more most much must neither not now off once only other our ours out over own same shall she "
    "should some such than that the their them then there therefore these they this those "
    "through thus too under until upon very was were what when where whether which while who "
    "whom why will with within without would yet you your";

const std::unordered_set<std::string_view>& stop_words() {
  static const auto* set = [] {
    auto* s = new std::unordered_set<std::string_view>;
    std::size_t i = 0;
    while (i < kStopWords.size()) {
      while (i < kStopWords.size() && kStopWords[i] == ' ') ++i;
      std::size_t j = i;
      while (j < kStopWords.size() && kStopWords[j] != ' ') ++j;
      if (j > i) s->insert(kStopWords.substr(i, j - i));
      i = j;
    }
    return s;
  }();
  return *set;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool reads_as_quantity(std::string_view word) {
  return units::parse_value_with_unit(word).has_value();
}

bool may_be_acronym(std::string_view word) {
  if (word.size() < 2 || word.size() > 8) return false;
  if (!std::all_of(word.begin(), word.end(), is_ascii_alnum)) return false;
  if (reads_as_quantity(word)) return false;
  const bool has_capital =
      std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (has_capital) return true;
  const std::string lower = ascii_lower(word);
  if (std::find(kShortWords.begin(), kShortWords.end(), lower) != kShortWords.end()) return false;
  return !stop_words().contains(lower);
}

db::DbResult<bool> has_acronym_table(db::Connection& conn) {
  auto stmt =
      conn.cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'acronyms' LIMIT 1");
  if (!stmt) return db::fail(stmt.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  const bool found = *row;
  stmt->reset();
  return found;
}

constexpr const char* kLongFormsSql =
    "SELECT long FROM acronyms\n"
    "         WHERE short = ?1 COLLATE NOCASE\n"
    "         GROUP BY lower(long)\n"
    "         ORDER BY COUNT(*) DESC\n"
    "         LIMIT 4";

constexpr const char* kShortFormSql =
    "SELECT short FROM acronyms\n"
    "         WHERE replace(long, '-', ' ') = ?1 COLLATE NOCASE\n"
    "         GROUP BY upper(short)\n"
    "         ORDER BY COUNT(*) DESC\n"
    "         LIMIT 1";

db::DbResult<std::vector<std::string>> read_texts(db::Connection& conn, const char* sql,
                                                  std::string_view param) {
  auto stmt = conn.cached(sql);
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind(1, param); !b) return db::fail(b.error());
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return db::fail(row.error());
    if (!*row) break;
    auto t = stmt->get_text(0);
    if (!t) return db::fail(t.error());
    out.push_back(std::move(*t));
  }
  stmt->reset();
  return out;
}

}  // namespace

bool is_listed_in_also_line(std::span<const std::string> dismissed_keys, std::string_view text) {
  for (const auto& key : dismissed_keys) {
    if (!key.starts_with("also:")) continue;
    std::string_view rest = std::string_view(key).substr(5);
    for (;;) {
      const auto bar = rest.find('|');
      if (rest.substr(0, bar) == text) return true;
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  return false;
}

db::DbResult<std::vector<TermGroup>> find_term_expansions(
    db::Connection& conn, const ParsedQuery& parsed, std::span<const std::string> dismissed_keys) {
  std::vector<TermGroup> out;
  const auto& words = parsed.terms;
  if (words.empty()) return out;
  auto table = has_acronym_table(conn);
  if (!table) return db::fail(table.error());
  if (!*table) return out;
  std::vector<bool> flagged(words.size(), false);
  // Each distinct text is looked up once, however often a pasted query repeats it.
  std::unordered_map<std::string, std::vector<std::string>> long_forms;
  std::unordered_map<std::string, std::vector<std::string>> short_forms;
  const auto look_up =
      [&](auto& memo, const char* sql,
          const std::string& text) -> db::DbResult<const std::vector<std::string>*> {
    auto it = memo.find(text);
    if (it == memo.end()) {
      auto rows = read_texts(conn, sql, text);
      if (!rows) return db::fail(rows.error());
      it = memo.emplace(text, std::move(*rows)).first;
    }
    return &it->second;
  };

  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i].text;
    if (!may_be_acronym(word)) continue;
    std::vector<std::vector<std::string>> seen{tokenize_for_fts(word)};
    auto rows = look_up(long_forms, kLongFormsSql, word);
    if (!rows) return db::fail(rows.error());
    TermGroup group;
    for (const auto& long_form : **rows) {
      if (group.forms.size() == 2) break;
      if (is_listed_in_also_line(dismissed_keys, long_form)) continue;
      auto tokens = tokenize_for_fts(long_form);
      if (tokens.empty() || std::find(seen.begin(), seen.end(), tokens) != seen.end()) continue;
      seen.push_back(std::move(tokens));
      group.forms.push_back({long_form, "also:" + long_form});
    }
    if (group.forms.empty()) continue;
    flagged[i] = true;
    group.first_term = i;
    group.term_count = 1;
    out.push_back(std::move(group));
  }

  for (std::size_t n = 5; n >= 2; --n) {
    if (words.size() < n) continue;
    for (std::size_t s = 0; s + n <= words.size(); ++s) {
      bool skip = false;
      for (std::size_t k = s; k < s + n && !skip; ++k) {
        skip = flagged[k] || reads_as_quantity(words[k].text);
      }
      for (const auto& phrase : parsed.phrases) {
        if (phrase.start >= words[s].start && phrase.start <= words[s + n - 1].start) skip = true;
      }
      if (skip) continue;
      std::string joined;
      for (std::size_t k = s; k < s + n; ++k) {
        if (k > s) joined += ' ';
        joined += words[k].text;
      }
      std::replace(joined.begin(), joined.end(), '-', ' ');
      auto rows = look_up(short_forms, kShortFormSql, joined);
      if (!rows) return db::fail(rows.error());
      const std::vector<std::string>& found = **rows;
      if (found.empty() || is_listed_in_also_line(dismissed_keys, found.front())) continue;
      for (std::size_t k = s; k < s + n; ++k) flagged[k] = true;
      TermGroup group;
      group.forms.push_back({found.front(), "also:" + found.front()});
      group.first_term = s;
      group.term_count = n;
      out.push_back(std::move(group));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const TermGroup& a, const TermGroup& b) {
    return a.first_term < b.first_term;
  });
  return out;
}

void add_alternative_term(std::vector<std::string>& alternative_terms, std::string_view term) {
  const std::string lower = ascii_lower(term);
  for (const auto& t : alternative_terms) {
    if (ascii_lower(t) == lower) return;
  }
  alternative_terms.emplace_back(term);
}

void build_also_lines(std::span<const TermGroup> expansions, std::vector<ExplanationLine>& lines,
                      std::vector<std::string>& alternative_terms) {
  for (const auto& expansion : expansions) {
    std::vector<std::vector<const TermForm*>> groups;
    std::vector<std::string> group_keys;
    for (const auto& form : expansion.forms) {
      const std::string key = make_term_prefix_key(form.text);
      const bool full = unicode::count_code_points(key) == 5;
      bool joined = false;
      for (std::size_t g = 0; g < groups.size() && full; ++g) {
        if (group_keys[g] == key) {
          groups[g].push_back(&form);
          joined = true;
          break;
        }
      }
      if (!joined) {
        groups.push_back({&form});
        group_keys.push_back(full ? key : std::string());
      }
      add_alternative_term(alternative_terms, form.text);
    }
    for (const auto& group : groups) {
      ExplanationLine line{"also:", "", kHeadingAlso};
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (k) {
          line.key += '|';
          line.text += " / ";
        }
        line.key += group[k]->text;
        line.text += group[k]->text;
      }
      lines.push_back(std::move(line));
    }
  }
}

std::string_view intent_label(std::string_view intent) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kLabels = {{
      {"figure", "Figures"},
      {"diagram", "Diagrams"},
      {"chart", "Charts"},
      {"image", "Images"},
      {"table", "Tables"},
      {"equation", "Equations"},
      {"algorithm", "Algorithms"},
      {"drawing", "Drawings"},
      {"correlation", "Statistics"},
      {"references", "References sections"},
      {"abstract", "Abstract sections"},
      {"introduction", "Introduction sections"},
      {"methods", "Methods sections"},
      {"results", "Results sections"},
      {"discussion", "Discussion sections"},
      {"conclusion", "Conclusion sections"},
  }};
  for (const auto& [k, v] : kLabels) {
    if (k == intent) return v;
  }
  return {};
}

std::vector<ExplanationLine> build_looks_for_lines(std::span<const SpannedText> words,
                                                   std::span<const std::string> dismissed_keys) {
  std::vector<ExplanationLine> lines;
  for (const auto& intent : first_three_intents(words)) {
    std::string key = "facet:" + intent;
    if (std::find(dismissed_keys.begin(), dismissed_keys.end(), key) != dismissed_keys.end()) {
      continue;
    }
    lines.push_back({std::move(key), std::string(intent_label(intent)), kHeadingLooksFor});
  }
  return lines;
}

db::DbResult<std::vector<TermGroup>> check_terms_in_vocab(db::Connection& conn,
                                                          std::span<const SpannedText> words,
                                                          std::span<const TermGroup> expansions) {
  std::vector<TermGroup> out;
  // The forms found for each distinct word: a repeated word is looked up once.
  std::unordered_map<std::string, std::vector<TermForm>> found;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool covered = std::any_of(expansions.begin(), expansions.end(), [&](const TermGroup& g) {
      return i >= g.first_term && i < g.first_term + g.term_count;
    });
    const std::string& word = words[i].text;
    if (covered || reads_as_quantity(word) || unicode::has_cjk_char(word) ||
        unicode::count_code_points(word) < 4) {
      continue;
    }
    if (auto known = found.find(word); known != found.end()) {
      if (known->second.empty()) continue;
      TermGroup group;
      group.forms = known->second;
      group.first_term = i;
      group.term_count = 1;
      out.push_back(std::move(group));
      continue;
    }
    const auto variants = make_term_variants(word);
    if (variants.empty()) {
      found.emplace(word, std::vector<TermForm>{});
      continue;
    }
    TermGroup group;
    for (const auto& variant : variants) {
      if (group.forms.size() == 3) break;
      auto stmt = conn.cached("SELECT term FROM pages_vocab WHERE term = ?1 LIMIT 1");
      if (!stmt) return db::fail(stmt.error());
      if (auto b = stmt->bind(1, variant); !b) return db::fail(b.error());
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (*row) {
        auto term = stmt->get_text(0);
        if (!term) return db::fail(term.error());
        group.forms.push_back({*term, "stem:" + *term});
      }
      stmt->reset();
    }
    found.emplace(word, group.forms);
    if (group.forms.empty()) continue;
    group.first_term = i;
    group.term_count = 1;
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace vorn::query
