#include "core/db/layout.h"

#include <algorithm>

#include "core/db/ocr_store.h"
#include "core/db/paths.h"
#include "core/protocol/codec.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

constexpr std::size_t kFigureTextMaxChars = 1500;

std::string first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < s.size(); ++n) (void)unicode::decode_utf8(s, i);
  return std::string(s.substr(0, i));
}

// What step 1 of storing keeps of one page for the writes.
struct PageWrite {
  std::int64_t rowid = 0;
  std::uint32_t page_num = 0;
  std::vector<text::FigureRecord> records;
  std::string tags;
};

DbResult<std::vector<text::MentionPage>> read_mentioning_pages(Connection& conn,
                                                               std::int64_t file_id,
                                                               const std::string& query) {
  auto read_all = [&](Statement& stmt) -> DbResult<std::vector<text::MentionPage>> {
    std::vector<text::MentionPage> out;
    while (true) {
      auto row = stmt.step();
      if (!row) return fail(row.error());
      if (!*row) return out;
      auto read = stmt.get_row<std::int64_t, std::optional<std::string>>();
      if (!read) return fail(read.error());
      auto& [page, body] = *read;
      out.push_back(text::MentionPage{static_cast<std::uint32_t>(page), body.value_or("")});
    }
  };
  {
    // The query is bound, never spliced into the statement; a query the full-text engine
    // rejects falls back to every page of the file.
    auto stmt = conn.prepare(
        "SELECT m.page_num, f.body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid WHERE "
        "m.file_id = ?1 AND pages_fts MATCH ?2 ORDER BY m.page_num");
    if (stmt && stmt->bind_all(file_id, query)) {
      auto pages = read_all(*stmt);
      if (pages) return pages;
    }
  }
  auto stmt = conn.prepare(
      "SELECT m.page_num, f.body FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid WHERE "
      "m.file_id = ?1 ORDER BY m.page_num");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(file_id); !b) return fail(b.error());
  return read_all(*stmt);
}

}  // namespace

DbResult<std::optional<LayoutBatch>> take_layout_batch(Connection& conn, std::int64_t max_pages) {
  auto skipped = conn.query_int64(
      "SELECT EXISTS( SELECT 1 FROM pages_meta m WHERE m.layout_done = 0 AND m.kind IN (3, 4, 5) "
      "AND NOT EXISTS ( SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = "
      "m.page_num ) )");
  if (!skipped) return fail(skipped.error());
  if (*skipped) {
    auto r = conn.execute(
        "UPDATE pages_meta SET layout_done = 1 WHERE layout_done = 0 AND kind IN (3, 4, 5) AND NOT "
        "EXISTS ( SELECT 1 FROM ocr_queue q WHERE q.file_id = pages_meta.file_id AND q.page_num = "
        "pages_meta.page_num )");
    if (!r) return fail(r.error());
  }
  LayoutBatch batch;
  {
    auto stmt = conn.prepare(
        "SELECT m.file_id, f.display_path, f.path_raw FROM pages_meta m JOIN files f ON f.id = "
        "m.file_id WHERE m.layout_done = 0 AND f.status IN ('indexed', 'partial_ocr') AND NOT "
        "EXISTS ( SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = "
        "m.page_num ) ORDER BY m.file_id ASC LIMIT 1");
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<LayoutBatch>{};
    auto id = stmt->get_int64(0);
    if (!id) return fail(id.error());
    auto path = read_path_raw(*stmt, 1, 2);
    if (!path) return fail(path.error());
    batch.file_id = *id;
    batch.path = std::move(*path);
  }
  auto stmt = conn.prepare(
      "SELECT m.rowid, m.page_num, instr(p.context, char(10)) > 0, m.source = 'ocr', "
      "m.ocr_boxes_blob FROM pages_meta m JOIN pages_fts p ON p.rowid = m.rowid WHERE m.file_id = "
      "?1 AND m.layout_done = 0 AND NOT EXISTS ( SELECT 1 FROM ocr_queue q WHERE q.file_id = "
      "m.file_id AND q.page_num = m.page_num ) ORDER BY m.page_num ASC LIMIT ?2");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(batch.file_id, max_pages); !b) return fail(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    LayoutBatchPage page;
    auto read = stmt->get_row<std::int64_t, std::int64_t>();
    auto blob = stmt->get_opt_blob(4);
    if (!read) return fail(read.error());
    if (!blob) return fail(blob.error());
    page.rowid = std::get<0>(*read);
    page.page_num = static_cast<std::uint32_t>(std::get<1>(*read));
    // A NULL context gives a NULL test; it has no line break.
    page.context_has_line_break = !stmt->is_null(2) && stmt->get_bool(2).value_or(false);
    page.from_ocr = stmt->get_bool(3).value_or(false);
    page.words = decode_stored_word_boxes(*blob);
    batch.pages.push_back(std::move(page));
  }
  if (batch.pages.empty()) return std::optional<LayoutBatch>{};
  return std::optional<LayoutBatch>{std::move(batch)};
}

DbResult<void> store_layout_results(Connection& conn, const LayoutBatch& batch,
                                    const std::vector<protocol::PageFigures>& figures,
                                    const TextServices& services) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  std::vector<PageWrite> writes;
  std::vector<text::CaptionLabel> caption_labels;
  std::string file_name;
  for (std::size_t index = 0; index < batch.pages.size(); ++index) {
    const LayoutBatchPage& page = batch.pages[index];
    std::vector<protocol::FigureBox> boxes;
    auto found = std::find_if(figures.begin(), figures.end(),
                              [&](const auto& f) { return f.page_num == page.page_num; });
    if (found != figures.end()) boxes = found->boxes;

    auto stmt = conn.prepare(
        "SELECT p.context, p.tags, m.ocr_boxes_blob, p.file_name FROM pages_meta m JOIN pages_fts "
        "p ON p.rowid = m.rowid WHERE m.rowid = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(page.rowid); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow, "page row is gone"));
    auto read = stmt->get_row<std::optional<std::string>, std::optional<std::string>,
                              std::optional<Bytes>, std::optional<std::string>>();
    if (!read) return fail(read.error());
    auto& [context, tags, blob, name] = *read;
    if (index == 0) file_name = name.value_or("");

    if (page.from_ocr && blob) {
      protocol::ByteReader reader{std::span<const std::uint8_t>(*blob)};
      if (auto words = protocol::read_word_box_list(reader)) {
        for (auto& box : boxes) {
          if (!text::is_figure_label(box.label)) continue;
          const auto positions = services.find_words_in_rect(*words, box.rect);
          box.text =
              first_chars(services.assemble_region_texts(*words, positions), kFigureTextMaxChars);
        }
      }
    }

    const std::string plain_context = unicode::strip_zero_width_spaces(context.value_or(""));
    std::string_view first_line = plain_context;
    std::vector<std::string> other_lines;
    if (auto nl = plain_context.find('\n'); nl != std::string::npos) {
      first_line = std::string_view(plain_context).substr(0, nl);
      std::string_view rest = std::string_view(plain_context).substr(nl + 1);
      while (true) {
        auto next = rest.find('\n');
        other_lines.emplace_back(rest.substr(0, next));
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
      }
    }
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);

    services.relabel_datasheet_plots(boxes, first_line, other_lines);
    PageWrite write;
    write.rowid = page.rowid;
    write.page_num = page.page_num;
    write.records = services.collect_figure_regions(boxes, other_lines);
    std::vector<std::string> labels;
    for (const auto& box : boxes) {
      if (text::is_figure_label(box.label) &&
          std::find(labels.begin(), labels.end(), box.label) == labels.end()) {
        labels.push_back(box.label);
      }
    }
    for (const auto& record : write.records) {
      if (auto label = services.parse_caption_label(record.caption)) {
        caption_labels.push_back(std::move(*label));
      }
    }
    write.tags = services.build_figure_search_words(tags.value_or(""), labels);
    writes.push_back(std::move(write));
  }

  std::vector<text::MentionPage> mentioning;
  if (!caption_labels.empty()) {
    if (auto query = services.build_figure_mention_query(caption_labels, file_name)) {
      auto pages = read_mentioning_pages(conn, batch.file_id, *query);
      if (!pages) return fail(pages.error());
      mentioning = std::move(*pages);
    }
  }

  auto drop = conn.prepare("DELETE FROM figures WHERE file_id = ?1 AND page_num = ?2");
  auto insert = conn.prepare(
      "INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1, caption, text) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  auto update_text = conn.prepare("UPDATE pages_fts SET figure = ?1, tags = ?2 WHERE rowid = ?3");
  auto mark = conn.prepare("UPDATE pages_meta SET layout_done = 1 WHERE rowid = ?1");
  for (auto* s : {&drop, &insert, &update_text, &mark}) {
    if (!*s) return fail(s->error());
  }
  for (const auto& write : writes) {
    const std::int64_t page_num = write.page_num;
    if (auto b = drop->bind_all(batch.file_id, page_num); !b) return b;
    if (auto r = drop->execute(); !r) return fail(r.error());
    for (const auto& rec : write.records) {
      auto b = insert->bind_all(batch.file_id, page_num, rec.label, double{rec.rect.x0},
                                double{rec.rect.y0}, double{rec.rect.x1}, double{rec.rect.y1},
                                rec.caption, rec.text);
      if (!b) return b;
      if (auto r = insert->execute(); !r) return fail(r.error());
    }
    const std::string figure_text =
        unicode::split_cjk_for_fts(services.build_figure_captions(write.records, mentioning));
    if (auto b = update_text->bind_all(figure_text, write.tags, write.rowid); !b) return b;
    if (auto r = update_text->execute(); !r) return fail(r.error());
    if (auto b = mark->bind_all(write.rowid); !b) return b;
    if (auto r = mark->execute(); !r) return fail(r.error());
  }
  return tx->commit();
}

DbResult<void> mark_pages_layout_done(Connection& conn, const std::vector<std::int64_t>& rowids) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto mark = conn.prepare("UPDATE pages_meta SET layout_done = 1 WHERE rowid = ?1");
  if (!mark) return fail(mark.error());
  for (std::int64_t rowid : rowids) {
    if (auto b = mark->bind_all(rowid); !b) return b;
    if (auto r = mark->execute(); !r) return fail(r.error());
  }
  return tx->commit();
}

DbResult<std::int64_t> count_layout_todo(Connection& conn) {
  return conn.query_int64(
      "SELECT COUNT(*) FROM pages_meta m JOIN files f ON f.id = m.file_id WHERE m.layout_done = 0 "
      "AND m.kind NOT IN (3, 4, 5) AND f.status IN ('indexed', 'partial_ocr') AND NOT EXISTS ( "
      "SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = m.page_num )");
}

}  // namespace vorn::db
