#include "core/query/vocab_cache.h"

#include "core/db/fts_rank.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

// Lists longer than this are read again on each use rather than kept.
constexpr std::size_t kMaxKeptTermsPerStart = 200'000;

struct KeptVocabulary {
  std::optional<db::ChangeStamp> stamp;
  VocabularyCache cache;
};

// The number of characters as SQLite's length() counts them in a text: every byte before the
// first NUL except the continuation bytes that follow a lead byte.
std::int64_t sqlite_text_length(std::string_view s) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < s.size() && s[i] != '\0';) {
    const auto c = static_cast<unsigned char>(s[i++]);
    ++n;
    if (c >= 0xC0) {
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return n;
}

}  // namespace

db::DbResult<VocabularyCache*> get_vocabulary_cache(db::Connection& conn) {
  const auto stamp = db::read_change_stamp(conn.handle());
  if (!stamp) return db::fail(conn.last_error());
  auto& kept = conn.attached<KeptVocabulary>();
  if (kept.stamp != stamp) {
    kept.cache = VocabularyCache{};
    kept.stamp = stamp;
  }
  return &kept.cache;
}

db::DbResult<void> read_term_rows(db::Statement& stmt,
                                  const std::function<void(std::string, std::int64_t)>& take) {
  while (true) {
    auto row = stmt.step();
    if (!row) return db::fail(row.error());
    if (!*row) return {};
    auto term = stmt.get_text(0);
    auto doc = stmt.get_int64(1);
    if (!term || !doc) return db::fail(!term ? term.error() : doc.error());
    take(std::move(*term), *doc);
  }
}

db::DbResult<std::vector<std::pair<std::string, std::int64_t>>> list_terms_starting_with(
    db::Connection& conn, VocabularyCache& cache, char32_t c, std::int64_t low, std::int64_t high) {
  using Terms = std::vector<std::pair<std::string, std::int64_t>>;
  auto it = cache.by_start.find(c);
  Terms read;
  if (it == cache.by_start.end()) {
    auto stmt = conn.prepare("SELECT term, doc FROM pages_vocab WHERE term >= ?1 AND term < ?2");
    if (!stmt) return db::fail(stmt.error());
    std::string first, next;
    unicode::append_utf8(first, c);
    unicode::append_utf8(next, c + 1);
    if (auto b = stmt->bind_all(first, next); !b) return db::fail(b.error());
    auto rows = read_term_rows(*stmt, [&](std::string term, std::int64_t doc) {
      read.emplace_back(std::move(term), doc);
    });
    if (!rows) return db::fail(rows.error());
    if (read.size() <= kMaxKeptTermsPerStart) {
      it = cache.by_start.emplace(c, std::move(read)).first;
    }
  }
  const Terms& all = it == cache.by_start.end() ? read : it->second;
  Terms out;
  for (const auto& [term, doc] : all) {
    const std::int64_t length = sqlite_text_length(term);
    if (length >= low && length <= high) out.emplace_back(term, doc);
  }
  return out;
}

}  // namespace vorn::query
