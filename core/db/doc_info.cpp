#include "core/db/doc_info.h"

#include "core/db/paths.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

// `files.info_read` of a file whose information could not be read: out of the pending list,
// so the information pass does not spin on it, but not marked read either.
constexpr std::int64_t kInfoReadFailed = -1;

// Builds the sample of the English test: a prefix of each text cut at a character boundary,
// each followed by one space, until 20,000 bytes are reached.
class LanguageSample {
 public:
  bool full() const { return sample_.size() > kLanguageSampleBytes - 1; }
  void add(std::string_view text) {
    if (full()) return;
    std::size_t take = std::min(kLanguageSampleBytes - sample_.size(), text.size());
    while (take > 0 && take < text.size() &&
           (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) {
      --take;
    }
    sample_.append(text.substr(0, take));
    sample_.push_back(' ');
  }
  std::int64_t mark(const TextServices& services) const {
    const auto [english, other] = services.detect_english_text(sample_);
    if (std::uint64_t{english} + other < 10) return -1;
    return english >= other ? 1 : 0;
  }

 private:
  std::string sample_;
};

std::optional<std::string> accepted_title(const std::optional<std::string>& title,
                                          const TextServices& services) {
  if (!title) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*title);
  if (trimmed.empty() || !services.is_meaningful_title(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

DbResult<void> store_document_info(Connection& conn, const std::vector<DocumentInfoItem>& items,
                                   const TextServices& services) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto update = conn.prepare(
      "UPDATE files SET author = ?1, created_secs = ?2, info_read = 1, title = COALESCE(?4, "
      "title) WHERE id = ?3");
  if (!update) return fail(update.error());
  auto failed = conn.prepare("UPDATE files SET info_read = ?2 WHERE id = ?1 AND info_read = 0");
  if (!failed) return fail(failed.error());
  for (const auto& item : items) {
    if (!item.info) {
      if (auto b = failed->bind_all(item.file_id, kInfoReadFailed); !b) return b;
      if (auto r = failed->execute(); !r) return fail(r.error());
      continue;
    }
    const auto title = accepted_title(item.info->title, services);
    auto b = update->bind_all(item.info->author, item.info->created_secs, item.file_id, title);
    if (!b) return b;
    if (auto r = update->execute(); !r) return fail(r.error());
  }
  return tx->commit();
}

DbResult<std::vector<std::pair<std::int64_t, std::filesystem::path>>> list_files_missing_info(
    Connection& conn, std::int64_t limit) {
  auto stmt = conn.prepare(
      "SELECT id, display_path, path_raw FROM files WHERE info_read = 0 AND status IN "
      "('indexed','partial_ocr') LIMIT ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(limit); !b) return fail(b.error());
  std::vector<std::pair<std::int64_t, std::filesystem::path>> out;
  auto walked = for_each_row(*stmt, [&](const Statement& row) -> DbResult<void> {
    auto id = row.get_int64(0);
    if (!id) return fail(id.error());
    auto path = read_path_raw(row, 1, 2);
    if (!path) return fail(path.error());
    out.emplace_back(*id, std::move(*path));
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

DbResult<void> retry_failed_info_reads(Connection& conn) {
  auto r = conn.execute("UPDATE files SET info_read = 0 WHERE info_read = ?1", kInfoReadFailed);
  if (!r) return fail(r.error());
  return {};
}

std::int64_t language_mark(const std::vector<std::string>& texts, const TextServices& services) {
  LanguageSample sample;
  for (const auto& t : texts) {
    if (sample.full()) break;
    sample.add(t);
  }
  return sample.mark(services);
}

DbResult<std::int64_t> detect_english_files(Connection& conn, std::int64_t limit,
                                            const TextServices& services) {
  std::vector<std::int64_t> ids;
  {
    auto stmt = conn.prepare(
        "SELECT id FROM files WHERE english IS NULL AND status IN ('indexed','partial_ocr') LIMIT "
        "?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(limit); !b) return fail(b.error());
    auto read = read_int64_rows(*stmt);
    if (!read) return fail(read.error());
    ids = std::move(*read);
  }
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  for (std::int64_t id : ids) {
    LanguageSample sample;
    {
      auto bodies = conn.cached(
          "SELECT pages_fts.body FROM pages_meta m JOIN pages_fts ON pages_fts.rowid = m.rowid "
          "WHERE m.file_id = ?1 ORDER BY m.page_num");
      if (!bodies) return fail(bodies.error());
      if (auto b = bodies->bind_all(id); !b) return fail(b.error());
      while (!sample.full()) {
        auto row = bodies->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        auto body = bodies->get_opt_text(0);
        if (!body) return fail(body.error());
        sample.add(unicode::strip_zero_width_spaces(body->value_or("")));
      }
    }
    auto r = conn.execute("UPDATE files SET english = ?1 WHERE id = ?2", sample.mark(services), id);
    if (!r) return fail(r.error());
  }
  if (auto r = tx->commit(); !r) return fail(r.error());
  return static_cast<std::int64_t>(ids.size());
}

}  // namespace vorn::db
