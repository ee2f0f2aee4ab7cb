#include "core/query/copies.h"

#include <algorithm>
#include <map>

#include "core/platform/path_key.h"
#include "core/query/sql_rows.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

bool is_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts "<sep>digits)" at the end when `sep` is found last and only digits and ")" follow.
bool cut_numbered_suffix(std::string& s, std::string_view sep) {
  const std::size_t at = s.rfind(sep);
  if (at == std::string::npos) return false;
  std::string_view rest = std::string_view(s).substr(at + sep.size());
  if (!rest.ends_with(')')) return false;
  rest.remove_suffix(1);
  if (!is_ascii_digits(rest)) return false;
  s.resize(at);
  return true;
}

bool cut_suffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size() || !std::string_view(s).ends_with(suffix)) return false;
  s.resize(s.size() - suffix.size());
  s.resize(text::trim_end(s).size());
  return true;
}

struct LooseFile {
  CopyRecord record;
  std::int64_t size_bytes = 0;
  std::int64_t page_count = 0;
};

}  // namespace

std::string copy_name_key(std::string_view file_name) {
  const std::string name = unicode::to_valid_utf8(file_name);
  std::string_view stem = name;
  if (const std::size_t dot = stem.rfind('.');
      dot != std::string_view::npos && dot != 0 && stem != "..") {
    stem = stem.substr(0, dot);
  }
  std::string key(unicode::trim(unicode::to_lower(stem)));
  if (cut_numbered_suffix(key, " (") || cut_numbered_suffix(key, "("))
    key.resize(text::trim_end(key).size());
  cut_suffix(key, " - copy");
  cut_suffix(key, "_copy");
  cut_suffix(key, " copy");
  return key;
}

CopySortKey copy_sort_key(std::string_view display_path, std::size_t number) {
  const std::string lower = unicode::to_lower(display_path);
  bool scratch = false;
  for (std::string_view marker : {"/downloads/", "\\downloads\\", "/temp/", "\\temp\\", "/tmp/"}) {
    if (lower.find(marker) != std::string::npos) scratch = true;
  }
  return {scratch, number, std::string(display_path)};
}

db::DbResult<std::string> load_first_page_text(db::Connection& conn, std::int64_t file_id) {
  auto stmt = conn.cached(
      "SELECT p.body FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid\n"
      "WHERE m.file_id = ?1 ORDER BY m.page_num LIMIT 1");
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(file_id); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return std::string{};
  return read_text_or_empty(*stmt, 0);
}

std::string make_sql_placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

void sort_by_copy_order(std::vector<CopyRecord>& copies) {
  std::stable_sort(copies.begin(), copies.end(), [](const CopyRecord& a, const CopyRecord& b) {
    return copy_sort_key(a.display_path, a.file_name.size()) <
           copy_sort_key(b.display_path, b.file_name.size());
  });
}

void choose_kept_copy(std::vector<CopyRecord>& group, FoldMap& fold_map) {
  if (group.size() < 2) return;
  sort_by_copy_order(group);
  const CopyRecord& kept = group.front();
  KeptCopy target{platform::make_path_key(kept.path.value_or(kept.display_path)), kept.file_id,
                  kept.file_name};
  for (std::size_t i = 1; i < group.size(); ++i) fold_map[group[i].file_id] = target;
}

db::DbResult<void> merge_duplicate_hits(db::Connection& conn, std::vector<SearchHit>& hits) {
  std::vector<std::int64_t> ids;
  {
    std::unordered_map<std::int64_t, bool> seen;
    for (const auto& h : hits) {
      if (seen.emplace(h.file_id, true).second) ids.push_back(h.file_id);
    }
  }
  if (ids.size() < 2) return {};

  // Ordered maps keep the grouping independent of hashing; every file is in one group at most.
  std::map<std::string, std::vector<CopyRecord>> by_hash;
  std::map<std::tuple<std::int64_t, std::int64_t, std::string>, std::vector<CopyRecord>> alike;
  auto grouped = for_each_row_in_list(
      conn,
      "SELECT id, display_path, file_name, size_bytes, page_count, content_hash, path_raw\n"
      "FROM files WHERE id IN (",
      ")", ids, [&](const db::Statement& stmt) -> db::DbResult<void> {
        auto read = stmt.get_row<std::int64_t, std::string, std::string, std::int64_t, std::int64_t,
                                 std::string>();
        if (!read) return db::fail(read.error());
        auto stored = db::read_path_raw(stmt, 1, 6);
        if (!stored) return db::fail(stored.error());
        auto& [id, path, name, size, pages, hash] = *read;
        CopyRecord rec{std::move(path), id, std::move(name), std::move(*stored)};
        if (!hash.empty()) {
          by_hash[hash].push_back(std::move(rec));
        } else if (size >= 1 && pages >= 1) {
          auto key = std::tuple{size, pages, copy_name_key(rec.file_name)};
          alike[std::move(key)].push_back(std::move(rec));
        }
        return {};
      });
  if (!grouped) return grouped;

  FoldMap fold_map;
  for (auto& [hash, group] : by_hash) choose_kept_copy(group, fold_map);
  for (auto& [key, group] : alike) {
    if (group.size() < 2) continue;
    std::vector<std::pair<std::string, std::vector<CopyRecord>>> parts;
    for (auto& rec : group) {
      auto first_page = load_first_page_text(conn, rec.file_id);
      if (!first_page) return db::fail(first_page.error());
      auto it = std::find_if(parts.begin(), parts.end(),
                             [&](const auto& p) { return p.first == *first_page; });
      if (it == parts.end()) {
        parts.emplace_back(std::move(*first_page), std::vector<CopyRecord>{});
        it = parts.end() - 1;
      }
      it->second.push_back(std::move(rec));
    }
    for (auto& [text, part] : parts) choose_kept_copy(part, fold_map);
  }
  if (fold_map.empty()) return {};

  std::vector<SearchHit> rebuilt;
  rebuilt.reserve(hits.size());
  std::map<std::pair<std::int64_t, std::uint32_t>, bool> kept_pages;
  for (auto& hit : hits) {
    if (auto it = fold_map.find(hit.file_id); it != fold_map.end()) {
      hit.path = it->second.path;
      hit.file_id = it->second.file_id;
      hit.file_name = it->second.file_name;
    }
    if (kept_pages.emplace(std::pair{hit.file_id, hit.page_num}, true).second) {
      rebuilt.push_back(std::move(hit));
    }
  }
  hits = std::move(rebuilt);
  return {};
}

}  // namespace vorn::query
