#include "core/query/files.h"

#include <string_view>

#include "core/query/words.h"

namespace vorn::query {
namespace {

void add_clause(FilterSql& out, int first_number, std::string_view column_op, SqlValue value,
                std::string_view suffix = {}) {
  out.sql += " AND ";
  out.sql += column_op;
  out.sql += " ?";
  out.sql += std::to_string(first_number + static_cast<int>(out.values.size()));
  out.sql += suffix;
  out.values.push_back(std::move(value));
}

bool contains_all(const std::string& haystack, const std::vector<std::string>& needles) {
  for (const auto& n : needles) {
    if (haystack.find(n) == std::string::npos) return false;
  }
  return true;
}

}  // namespace

std::string make_like_substring_pattern(std::string_view text) {
  // Backslashes first, so the escapes added for "%" and "_" are not doubled again.
  std::string out = "%";
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

FilterSql push_file_filter_sql(const SearchFilters& f, int first_number) {
  FilterSql out;
  if (f.modified_since) add_clause(out, first_number, "f.mtime_secs >=", *f.modified_since);
  if (f.modified_until) add_clause(out, first_number, "f.mtime_secs <=", *f.modified_until);
  if (f.created_since) add_clause(out, first_number, "f.created_secs >=", *f.created_since);
  if (f.created_until) add_clause(out, first_number, "f.created_secs <=", *f.created_until);
  if (f.author) {
    add_clause(out, first_number, "f.author LIKE", make_like_substring_pattern(*f.author),
               " ESCAPE '\\'");
  }
  if (f.min_pages) add_clause(out, first_number, "f.page_count >=", std::int64_t{*f.min_pages});
  if (f.max_pages) add_clause(out, first_number, "f.page_count <=", std::int64_t{*f.max_pages});
  if (f.min_size_bytes) add_clause(out, first_number, "f.size_bytes >=", *f.min_size_bytes);
  if (f.max_size_bytes) add_clause(out, first_number, "f.size_bytes <=", *f.max_size_bytes);
  if (f.folder) {
    // Keys sort as binary text and "0" follows "/", so [key/, key0) holds exactly the keys
    // below the folder, whole path components only ("c:/docs2" stays outside "c:/docs").
    std::string lower = f.folder->key;
    if (!lower.ends_with('/')) lower += '/';
    std::string upper = lower.substr(0, lower.size() - 1) + "0";
    add_clause(out, first_number, "f.path_key >=", std::move(lower));
    add_clause(out, first_number, "f.path_key <", std::move(upper));
  }
  if (f.file_id) add_clause(out, first_number, "f.id =", *f.file_id);
  return out;
}

db::DbResult<void> bind_sql_values(db::Statement& stmt, int first,
                                   std::span<const SqlValue> values) {
  int index = first;
  for (const auto& v : values) {
    auto r = std::visit([&](const auto& x) { return stmt.bind(index, x); }, v);
    if (!r) return r;
    ++index;
  }
  return {};
}

db::DbResult<std::optional<std::vector<std::int64_t>>> select_filtered_file_ids(
    db::Connection& conn, const SearchFilters& filters, const ParsedQuery& query) {
  if (query.file_filters.empty() && query.author_filters.empty()) return std::nullopt;
  std::vector<std::string> file_words, author_words;
  for (const auto& w : query.file_filters) file_words.push_back(fold_case_and_diacritics(w.text));
  for (const auto& w : query.author_filters) {
    author_words.push_back(fold_case_and_diacritics(w.text));
  }
  const FilterSql filter = push_file_filter_sql(filters, 1);
  auto stmt = conn.prepare(
      "SELECT f.id, f.file_name, COALESCE(f.author, '') FROM files f WHERE 1=1" + filter.sql);
  if (!stmt) return db::fail(stmt.error());
  if (auto b = bind_sql_values(*stmt, 1, filter.values); !b) return db::fail(b.error());
  std::vector<std::int64_t> ids;
  while (true) {
    auto row = stmt->step();
    if (!row) return db::fail(row.error());
    if (!*row) break;
    auto id = stmt->get_int64(0);
    if (!id) return db::fail(id.error());
    if (!file_words.empty()) {
      auto name = stmt->get_text(1);
      if (!name) return db::fail(name.error());
      if (!contains_all(fold_case_and_diacritics(*name), file_words)) continue;
    }
    if (!author_words.empty()) {
      auto author = stmt->get_text(2);
      if (!author) return db::fail(author.error());
      if (!contains_all(fold_case_and_diacritics(*author), author_words)) continue;
    }
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace vorn::query
