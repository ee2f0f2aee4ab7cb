#include "core/query/post_process.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "core/query/copies.h"
#include "core/query/file_details.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

constexpr std::size_t kIdBatch = 500;

std::vector<std::int64_t> distinct_file_ids(const std::vector<SearchHit>& hits) {
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> seen;
  for (const auto& h : hits) {
    if (seen.insert(h.file_id).second) ids.push_back(h.file_id);
  }
  return ids;
}

bool is_contents_kind(std::uint8_t kind) { return kind == 3 || kind == 5; }

std::optional<int> utc_year(std::int64_t secs) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_seconds{seconds{secs}});
  const int year = static_cast<int>(year_month_day{day}.year());
  if (year < 1970 || year > 2100) return std::nullopt;
  return year;
}

}  // namespace

bool is_short_query(const ParsedQuery& parsed) {
  return plan_query_terms(parsed, {}, {}).size() < 4;
}

bool is_short_query(std::string_view text) { return is_short_query(parse_query(text)); }

void order_and_merge_hits(std::vector<SearchHit>& hits, bool short_query) {
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (a.weaker != b.weaker) return !a.weaker;
    if (short_query && a.keyword_only != b.keyword_only) return a.keyword_only;
    return !is_contents_kind(a.page_kind) && is_contents_kind(b.page_kind);
  });
  std::vector<SearchHit> merged;
  merged.reserve(hits.size());
  for (auto& hit : hits) {
    bool absorbed = false;
    if (hit.has_heading) {
      const std::uint32_t p = hit.page_num;
      for (auto& kept : merged) {
        if (kept.file_id != hit.file_id || kept.weaker != hit.weaker || !kept.has_heading ||
            kept.section_title != hit.section_title) {
          continue;
        }
        const auto [first, last] = kept.page_span.value_or(std::pair{kept.page_num, kept.page_num});
        if (std::uint64_t{p} + 1 < first || std::uint64_t{last} + 1 < p) continue;
        kept.page_span = std::pair{std::min(p, first), std::max(last, p)};
        absorbed = true;
        break;
      }
    }
    if (!absorbed) merged.push_back(std::move(hit));
  }
  hits = std::move(merged);
}

db::DbResult<std::unordered_map<std::int64_t, std::uint64_t>> count_duplicates_for_hits(
    db::Connection& conn, const std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, std::uint64_t> out;
  if (hits.empty()) return out;
  auto found = find_duplicates_for_hits(conn, distinct_file_ids(hits));
  if (!found) return db::fail(found.error());
  for (const auto& [id, n] : *found) out.emplace(id, n);
  return out;
}

db::DbResult<std::unordered_map<std::int64_t, FileMeta>> attach_file_metadata(
    db::Connection& conn, const std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, FileMeta> out;
  const auto ids = distinct_file_ids(hits);
  for (std::size_t from = 0; from < ids.size(); from += kIdBatch) {
    const std::size_t n = std::min(kIdBatch, ids.size() - from);
    auto stmt = conn.prepare(
        "SELECT id, COALESCE(title, ''), COALESCE(author, ''), created_secs\n"
        "             FROM files WHERE id IN (" +
        make_sql_placeholders(n) + ")");
    if (!stmt) return db::fail(stmt.error());
    for (std::size_t k = 0; k < n; ++k) {
      if (auto b = stmt->bind(static_cast<int>(k + 1), ids[from + k]); !b)
        return db::fail(b.error());
    }
    for (;;) {
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (!*row) break;
      auto read =
          stmt->get_row<std::int64_t, std::string, std::string, std::optional<std::int64_t>>();
      if (!read) return db::fail(read.error());
      const auto& [id, title, author, created] = *read;
      FileMeta meta;
      meta.title = std::string(unicode::trim(title));
      const std::string_view who = unicode::trim(author);
      std::optional<int> year;
      if (created && *created > 0) year = utc_year(*created);
      meta.byline = std::string(who);
      if (year) {
        if (!meta.byline.empty()) meta.byline += " \u00B7 ";
        meta.byline += std::to_string(*year);
      }
      out[id] = std::move(meta);
    }
  }
  return out;
}

void order_hits_by_file_score(std::vector<SearchHit>& hits) {
  std::unordered_map<std::int64_t, std::vector<float>> scores;
  std::unordered_map<std::int64_t, std::size_t> first_at;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    first_at.try_emplace(hits[i].file_id, i);
    if (!hits[i].weaker) scores[hits[i].file_id].push_back(hits[i].score);
  }
  std::unordered_map<std::int64_t, float> file_score;
  for (auto& [id, s] : scores) {
    std::sort(s.begin(), s.end(), std::greater<>());
    float total = 0.0f;
    const float factor[3] = {1.0f, 0.5f, 0.25f};
    for (std::size_t k = 0; k < s.size() && k < 3; ++k) total += factor[k] * s[k];
    file_score[id] = total;
  }
  auto score_of = [&](std::int64_t id) {
    const auto it = file_score.find(id);
    return it == file_score.end() ? 0.0f : it->second;
  };
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (a.weaker != b.weaker) return !a.weaker;
    const float sa = score_of(a.file_id), sb = score_of(b.file_id);
    if (sa != sb) return sa > sb;
    return first_at[a.file_id] < first_at[b.file_id];
  });
}

}  // namespace vorn::query
