#include "core/query/file_details.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "core/db/paths.h"
#include "core/db/schema.h"
#include "core/db/written_text.h"
#include "core/platform/path_key.h"
#include "core/protocol/codec.h"
#include "core/query/copies.h"
#include "core/query/sql_rows.h"
#include "core/text/captions.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

constexpr std::string_view kSectionSign = "\u00A7";

std::vector<std::string> sorted_paths(std::vector<CopyRecord> rows) {
  sort_by_copy_order(rows);
  std::vector<std::string> out;
  for (auto& r : rows) out.push_back(std::move(r.display_path));
  return out;
}

std::optional<int> year_of(std::int64_t secs) {
  using namespace std::chrono;
  const auto days = floor<std::chrono::days>(sys_seconds{seconds{secs}});
  const int year = static_cast<int>(year_month_day{days}.year());
  if (year < 1970 || year > 2100) return std::nullopt;
  return year;
}

std::optional<std::string> trimmed_nonempty(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const std::string_view t = unicode::trim(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// What decides which files are copies of one another, read from a row that selects
// kCopyFactsColumns first.
constexpr std::string_view kCopyFactsColumns =
    "id, file_name, size_bytes, page_count, content_hash";

struct CopyFacts {
  std::int64_t id = 0;
  std::string name;
  std::int64_t size = 0;
  std::int64_t pages = 0;
  std::string hash;
};

db::DbResult<CopyFacts> read_copy_facts(const db::Statement& stmt) {
  auto read = stmt.get_row<std::int64_t, std::string, std::int64_t, std::int64_t, std::string>();
  if (!read) return db::fail(read.error());
  auto& [id, name, size, pages, hash] = *read;
  return CopyFacts{id, std::move(name), size, pages, std::move(hash)};
}

}  // namespace

db::DbResult<std::vector<std::string>> find_duplicates_of_file(db::Connection& conn,
                                                               const std::filesystem::path& path) {
  const platform::PathKey key = platform::make_path_key(path);
  auto stmt =
      conn.cached(fmt::format("SELECT {} FROM files WHERE path_key = ?1", kCopyFactsColumns));
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(key.key); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return std::vector<std::string>{db::path_display_text(path)};
  auto file = read_copy_facts(*stmt);
  if (!file) return db::fail(file.error());
  stmt = db::DbResult<db::Statement>{};  // back to the cache before the next queries
  return find_duplicate_files(conn, file->id, file->name, file->size, file->pages, file->hash);
}

db::DbResult<std::vector<std::string>> find_duplicate_files(
    db::Connection& conn, std::int64_t file_id, std::string_view file_name, std::int64_t size_bytes,
    std::int64_t page_count, std::string_view content_hash) {
  if (!content_hash.empty()) {
    auto stmt = conn.cached("SELECT display_path, file_name FROM files WHERE content_hash = ?1");
    if (!stmt) return db::fail(stmt.error());
    if (auto b = stmt->bind_all(content_hash); !b) return db::fail(b.error());
    std::vector<CopyRecord> rows;
    while (true) {
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (!*row) break;
      auto read = stmt->get_row<std::string, std::string>();
      if (!read) return db::fail(read.error());
      auto& [path, name] = *read;
      rows.push_back({std::move(path), 0, std::move(name)});
    }
    return sorted_paths(std::move(rows));
  }
  if (size_bytes < 1 || page_count < 1) return std::vector<std::string>{};

  std::vector<CopyRecord> candidates;
  {
    auto stmt = conn.cached(
        "SELECT id, display_path, file_name FROM files\n"
        "    WHERE size_bytes = ?1 AND page_count = ?2");
    if (!stmt) return db::fail(stmt.error());
    if (auto b = stmt->bind_all(size_bytes, page_count); !b) return db::fail(b.error());
    const std::string wanted = copy_name_key(file_name);
    while (true) {
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (!*row) break;
      auto read = stmt->get_row<std::int64_t, std::string, std::string>();
      if (!read) return db::fail(read.error());
      auto& [id, path, name] = *read;
      if (copy_name_key(name) != wanted) continue;
      candidates.push_back({std::move(path), id, std::move(name)});
    }
  }
  if (candidates.size() <= 1) {
    std::vector<std::string> out;
    for (auto& c : candidates) out.push_back(std::move(c.display_path));
    return out;
  }
  auto own_text = load_first_page_text(conn, file_id);
  if (!own_text) return db::fail(own_text.error());
  std::vector<CopyRecord> kept;
  for (auto& c : candidates) {
    if (c.file_id != file_id) {
      auto other = load_first_page_text(conn, c.file_id);
      if (!other) return db::fail(other.error());
      if (*other != *own_text) continue;
    }
    kept.push_back(std::move(c));
  }
  return sorted_paths(std::move(kept));
}

db::DbResult<std::unordered_map<std::int64_t, std::size_t>> find_duplicates_for_hits(
    db::Connection& conn, const std::vector<std::int64_t>& file_ids) {
  std::vector<std::int64_t> ids;
  {
    std::unordered_map<std::int64_t, bool> seen;
    for (auto id : file_ids) {
      if (seen.emplace(id, true).second) ids.push_back(id);
    }
  }
  std::unordered_map<std::int64_t, std::size_t> counts;
  std::map<std::string, std::vector<std::int64_t>> by_hash;
  std::vector<CopyFacts> loose;
  auto read = for_each_row_in_list(
      conn, fmt::format("SELECT {} FROM files WHERE id IN (", kCopyFactsColumns), ")", ids,
      [&](const db::Statement& stmt) -> db::DbResult<void> {
        auto file = read_copy_facts(stmt);
        if (!file) return db::fail(file.error());
        if (!file->hash.empty()) {
          by_hash[file->hash].push_back(file->id);
        } else {
          loose.push_back(std::move(*file));
        }
        return {};
      });
  if (!read) return db::fail(read.error());
  std::vector<std::string> hashes;
  for (const auto& [h, v] : by_hash) hashes.push_back(h);
  auto counted = for_each_row_in_list(
      conn, "SELECT content_hash, COUNT(*) FROM files WHERE content_hash IN (",
      ") GROUP BY content_hash", hashes, [&](const db::Statement& stmt) -> db::DbResult<void> {
        auto read = stmt.get_row<std::string, std::int64_t>();
        if (!read) return db::fail(read.error());
        const auto& [hash, count] = *read;
        if (count < 2) return {};
        for (auto id : by_hash[hash]) counts[id] = static_cast<std::size_t>(count);
        return {};
      });
  if (!counted) return db::fail(counted.error());
  for (const auto& f : loose) {
    auto copies = find_duplicate_files(conn, f.id, f.name, f.size, f.pages, "");
    if (!copies) return db::fail(copies.error());
    if (copies->size() >= 2) counts[f.id] = copies->size();
  }
  return counts;
}

db::DbResult<std::optional<std::pair<std::int64_t, std::string>>> find_file_by_path_key(
    db::Connection& conn, std::string_view path_key) {
  using Answer = std::optional<std::pair<std::int64_t, std::string>>;
  auto stmt = conn.cached("SELECT id, file_name FROM files WHERE path_key = ?1");
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(path_key); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return Answer{};
  auto read = stmt->get_row<std::int64_t, std::string>();
  if (!read) return db::fail(read.error());
  auto& [id, name] = *read;
  return Answer{std::pair{id, std::move(name)}};
}

std::string make_page_citation(db::Connection& conn, std::int64_t file_id,
                               const std::filesystem::path& path, std::uint32_t page_num,
                               std::string_view section) {
  std::string title =
      path.has_filename() ? db::path_display_text(path.stem()) : db::path_display_text(path);
  std::optional<std::string> author;
  std::optional<int> year;
  if (auto stmt =
          conn.cached("SELECT author, created_secs, mtime_secs, title FROM files WHERE id = ?1");
      stmt && stmt->bind_all(file_id)) {
    if (auto row = stmt->step(); row && *row) {
      if (auto read = stmt->get_row<std::optional<std::string>, std::optional<std::int64_t>,
                                    std::optional<std::int64_t>, std::optional<std::string>>()) {
        const auto& [a, created, mtime, t] = *read;
        author = trimmed_nonempty(a);
        const std::optional<std::int64_t> when = created ? created : mtime;
        if (when && *when >= 1) year = year_of(*when);
        if (auto stored = trimmed_nonempty(t)) title = std::move(*stored);
      }
    }
  }
  std::string author_year;
  if (author && year) {
    author_year = fmt::format(" ({}, {})", *author, *year);
  } else if (author) {
    author_year = fmt::format(" ({})", *author);
  } else if (year) {
    author_year = fmt::format(" ({})", *year);
  }

  std::string heading(unicode::trim(section));
  if (heading.empty()) {
    auto has_context = db::check_fts_context_column(conn);
    if (has_context && *has_context) {
      auto stmt = conn.cached("SELECT " + db::written_or_indexed_sql("context", "p.context") +
                              " FROM pages_fts p JOIN pages_meta m ON m.rowid = p.rowid\n"
                              "    WHERE m.file_id = ?1 AND m.page_num = ?2");
      if (stmt && stmt->bind_all(file_id, std::int64_t{page_num})) {
        if (auto row = stmt->step(); row && *row) {
          if (auto context = read_text_or_empty(*stmt, 0)) {
            heading = text::split_context_path(unicode::strip_zero_width_spaces(*context)).heading;
          }
        }
      }
    }
  }
  std::string section_part;
  if (!heading.empty()) section_part = fmt::format(", {}{}", kSectionSign, heading);
  return fmt::format("{}{}, p. {}{}", title, author_year, page_num, section_part);
}

std::string format_quote_with_citation(std::string_view text, std::string_view citation) {
  // CJK writes no space between its words, nor after its own punctuation, and Thai, Lao, Khmer
  // and Myanmar none between their words (a line may even break inside one): a line that breaks
  // there joins the next one as it is.
  auto spaceless = [](char32_t c) {
    return unicode::is_cjk_char(c) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || unicode::is_word_break_script_char(c);
  };
  std::string joined;
  char32_t last = 0;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(from, nl - from);
    if (line.ends_with('\r') && nl < text.size()) line.remove_suffix(1);
    line = unicode::trim(line);
    if (!line.empty()) {
      std::size_t i = 0;
      const char32_t first = unicode::decode_utf8(line, i);
      if (!joined.empty() && !(spaceless(last) && spaceless(first))) joined += ' ';
      joined.append(line);
      for (i = 0; i < line.size();) last = unicode::decode_utf8(line, i);
    }
    from = nl + 1;
  }
  return fmt::format("\u201C{}\u201D \u2014 {}", joined, citation);
}

db::DbResult<void> sort_hits_by_file_mtime(db::Connection& conn, std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, std::pair<std::size_t, std::int64_t>> files;  // pos, time
  std::vector<std::int64_t> ids;
  for (const auto& h : hits) {
    if (files.emplace(h.file_id, std::pair{ids.size(), std::int64_t{0}}).second) {
      ids.push_back(h.file_id);
    }
  }
  auto read = for_each_row_in_list(conn, "SELECT id, mtime_secs FROM files WHERE id IN (", ")", ids,
                                   [&](const db::Statement& stmt) -> db::DbResult<void> {
                                     auto read = stmt.get_row<std::int64_t, std::int64_t>();
                                     if (!read) return db::fail(read.error());
                                     files[std::get<0>(*read)].second = std::get<1>(*read);
                                     return {};
                                   });
  if (!read) return read;
  if (hits.size() < 2) return {};
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    const auto& fa = files.at(a.file_id);
    const auto& fb = files.at(b.file_id);
    if (fa.second != fb.second) return fa.second > fb.second;
    return fa.first < fb.first;
  });
  return {};
}

bool compare_hits_by_file_score(const std::unordered_map<std::int64_t, float>& file_scores,
                                const std::unordered_map<std::int64_t, std::size_t>& first_seen,
                                const SearchHit& a, const SearchHit& b) {
  if (a.weaker != b.weaker) return !a.weaker;
  auto score = [&](const SearchHit& h) {
    auto it = file_scores.find(h.file_id);
    return it == file_scores.end() ? 0.0f : it->second;
  };
  const float sa = score(a), sb = score(b);
  if (sa > sb) return true;
  if (sa < sb) return false;  // NaN compares neither way and ties
  auto pos = [&](const SearchHit& h) {
    auto it = first_seen.find(h.file_id);
    return it == first_seen.end() ? SIZE_MAX : it->second;
  };
  return pos(a) < pos(b);
}

db::DbResult<std::optional<PageOcrBoxes>> load_page_ocr_boxes(db::Connection& conn,
                                                              std::int64_t file_id,
                                                              std::uint32_t page_num) {
  using Answer = std::optional<PageOcrBoxes>;
  auto stmt = conn.cached(
      "SELECT source, ocr_boxes_blob FROM pages_meta\n"
      "    WHERE file_id = ?1 AND page_num = ?2");
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(file_id, std::int64_t{page_num}); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return Answer{};
  auto read = stmt->get_row<std::string, std::optional<db::Bytes>>();
  if (!read) return db::fail(read.error());
  const auto& [source, blob] = *read;
  if (!blob) return Answer{};
  protocol::ByteReader reader{std::span<const std::uint8_t>(*blob)};
  auto boxes = protocol::read_word_box_list(reader);
  if (!boxes) return Answer{};
  return Answer{PageOcrBoxes{std::move(*boxes), source == "native"}};
}

db::DbResult<std::optional<std::string>> load_page_text(db::Connection& conn, std::int64_t file_id,
                                                        std::uint32_t page_num) {
  using Answer = std::optional<std::string>;
  auto stmt = conn.cached(
      "SELECT f.body, f.chrome FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid\n"
      "    WHERE m.file_id = ?1 AND m.page_num = ?2 AND m.source = 'native'");
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(file_id, std::int64_t{page_num}); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return Answer{};
  auto read = stmt->get_row<std::optional<std::string>, std::optional<std::string>>();
  if (!read) return db::fail(read.error());
  const auto& [body, chrome] = *read;
  return Answer{body.value_or("") + "\n" + chrome.value_or("")};
}

}  // namespace vorn::query
