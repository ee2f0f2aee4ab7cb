#include "core/db/store_extracted.h"

#include <unordered_map>

#include "core/db/doc_info.h"
#include "core/db/files.h"
#include "core/db/ocr_queue.h"
#include "core/db/ocr_store.h"
#include "core/db/stats.h"
#include "core/db/written_text.h"
#include "core/hash/sha256.h"
#include "core/protocol/codec.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

constexpr std::size_t kContentHashMinAlnum = 40;

void append_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool is_kind_without_layout(text::PageKind kind) {
  return static_cast<std::uint8_t>(kind) >= static_cast<std::uint8_t>(text::PageKind::Contents);
}

// Earlier OCR results of the file, unchanged on disk.
DbResult<void> read_kept_pages(Connection& conn, std::int64_t earlier_id,
                               std::unordered_map<std::uint32_t, KeptPage>& kept) {
  auto stmt = conn.prepare(
      "SELECT m.page_num, m.source, " + written_or_indexed_sql("body", "f.body") +
      ", m.ocr_boxes_blob FROM pages_meta m JOIN pages_fts f "
      "ON f.rowid = m.rowid WHERE m.file_id = ?1 AND (m.source = 'ocr' OR m.ocr_boxes_blob IS "
      "NOT NULL)");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
  return for_each_row<std::int64_t, std::string, std::optional<std::string>, std::optional<Bytes>>(
      *stmt, [&](std::int64_t page, std::string source, std::optional<std::string> body,
                 std::optional<Bytes> blob) {
        kept[static_cast<std::uint32_t>(page)] =
            KeptPage{std::move(source), body.value_or(""), std::move(blob)};
      });
}

DbResult<void> read_kept_vectors(Connection& conn, std::int64_t earlier_id,
                                 std::unordered_map<std::uint32_t, KeptVectors>& kept) {
  std::unordered_map<std::int64_t, std::vector<KeptChunk>> chunks;
  {
    auto stmt = conn.prepare(
        "SELECT v.page_rowid, v.start_byte, v.end_byte, v.vec FROM chunk_vectors v JOIN pages_meta "
        "m ON m.rowid = v.page_rowid WHERE m.file_id = ?1 ORDER BY v.id");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
    auto walked = for_each_row<std::int64_t, std::int64_t, std::int64_t, std::optional<Bytes>>(
        *stmt,
        [&](std::int64_t rowid, std::int64_t start, std::int64_t end, std::optional<Bytes> vec) {
          chunks[rowid].push_back(KeptChunk{start, end, vec.value_or(Bytes{})});
        });
    if (!walked) return fail(walked.error());
  }
  auto stmt = conn.prepare(
      "SELECT m.rowid, m.page_num, f.body, f.context, e.model FROM pages_meta m JOIN pages_fts f "
      "ON f.rowid = m.rowid JOIN page_embeddings e ON e.page_rowid = m.rowid WHERE m.file_id = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
  return for_each_row<std::int64_t, std::int64_t, std::optional<std::string>,
                      std::optional<std::string>, std::string>(
      *stmt, [&](std::int64_t rowid, std::int64_t page, std::optional<std::string> body,
                 std::optional<std::string> context, std::string model) {
        auto it = chunks.find(rowid);
        kept[static_cast<std::uint32_t>(page)] =
            KeptVectors{body.value_or(""), context.value_or(""), std::move(model),
                        it == chunks.end() ? std::vector<KeptChunk>{} : std::move(it->second)};
      });
}

std::optional<std::string> choose_title(const ExtractedFile& file,
                                        const text::DocumentAnalysis& analysis,
                                        const TextServices& services) {
  if (file.info && file.info->title) {
    const std::string_view trimmed = unicode::trim(*file.info->title);
    if (services.is_meaningful_title(trimmed)) return std::string(trimmed);
  }
  return analysis.title;
}

std::string join_keys(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += '\n';
    out += keys[i];
  }
  return out;
}

}  // namespace

std::string compute_content_hash(const std::vector<protocol::ExtractedPage>& pages,
                                 const std::string& file_hash) {
  std::size_t alnum = 0;
  for (const auto& p : pages) {
    for (std::size_t i = 0; i < p.text.size() && alnum < kContentHashMinAlnum;) {
      if (unicode::is_alphanumeric(unicode::decode_utf8(p.text, i))) ++alnum;
    }
    if (alnum >= kContentHashMinAlnum) break;
  }
  if (alnum >= kContentHashMinAlnum) {
    hash::Sha256 h;
    std::string buf;
    append_le(buf, pages.size(), 8);
    h.update(buf);
    for (const auto& p : pages) {
      buf.clear();
      append_le(buf, p.page_num, 4);
      buf.push_back('\0');
      h.update(buf);
      h.update(unicode::trim(p.text));
      h.update("\xFF");
    }
    return "t:" + hash::to_hex(h.finish(), 16);
  }
  if (!file_hash.empty()) return "b:" + file_hash;
  return {};
}

DbResult<EarlierFile> read_earlier_file(Connection& conn, const ExtractedFile& file) {
  EarlierFile earlier;
  earlier.writer_changes = conn.total_changes();
  bool unchanged = false;
  {
    auto stmt = conn.prepare(
        "SELECT id, mtime_secs, size_bytes, ocr_version, title FROM files WHERE path_key = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(file.path.key); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return earlier;
    auto read = stmt->get_row<std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                              std::optional<std::string>>();
    if (!read) return fail(read.error());
    auto& [id, mtime, size, ocr_version, title] = *read;
    earlier.id = id;
    earlier.title = std::move(title);
    unchanged = mtime == file.mtime_secs && size == file.size_bytes;
    earlier.ocr_stale = unchanged && ocr_version <= 0;
  }
  if (unchanged) {
    if (auto r = read_kept_pages(conn, *earlier.id, earlier.pages); !r) return fail(r.error());
    // An OCR page is kept only while the page still needs OCR, a text page with recognised
    // picture words only while it still does not.
    std::unordered_map<std::uint32_t, bool> needs_ocr;
    for (const auto& p : file.pages) needs_ocr.emplace(p.page_num, p.needs_ocr);
    std::erase_if(earlier.pages, [&](const auto& entry) {
      auto it = needs_ocr.find(entry.first);
      return it == needs_ocr.end() || it->second != (entry.second.source == "ocr");
    });
  }
  if (auto r = read_kept_vectors(conn, *earlier.id, earlier.vectors); !r) return fail(r.error());
  return earlier;
}

PreparedFile prepare_extracted_file(const ExtractedFile& file, EarlierFile earlier,
                                    const TextServices& services) {
  PreparedFile out;
  out.file_name = path_file_name_text(file.path.path);
  out.display_path = path_display_text(file.path.path);
  out.path_raw = encode_path_raw(file.path.path);
  out.fts_file_name = unicode::split_cjk_for_fts(out.file_name);

  const text::DocumentAnalysis analysis = services.analyze_text_pages(file.pages, file.outline);
  out.title = choose_title(file, analysis, services);
  out.chrome_keys = join_keys(analysis.chrome_keys);
  // Every chunk is embedded with the title in its heading, so another title means new vectors.
  if (earlier.title != out.title) earlier.vectors.clear();

  for (const auto& p : file.pages) {
    if (!p.needs_ocr) continue;
    if (earlier.ocr_stale || earlier.pages.empty() || !earlier.pages.contains(p.page_num)) {
      ++out.scanned_pages;
    }
  }
  out.content_hash = compute_content_hash(file.pages, file.file_hash);
  std::vector<std::string> raw_texts;
  raw_texts.reserve(file.pages.size());
  for (const auto& p : file.pages) raw_texts.push_back(p.text);
  out.english = language_mark(raw_texts, services);

  std::vector<std::string_view> bodies;
  bodies.reserve(analysis.pages.size());
  for (const auto& a : analysis.pages) bodies.push_back(a.body);
  out.acronyms = services.extract_acronym_definitions(bodies);

  out.pages.reserve(file.pages.size());
  for (std::size_t i = 0; i < file.pages.size(); ++i) {
    const protocol::ExtractedPage& page = file.pages[i];
    // A page the document analysis did not return is analysed on its own rather than left
    // out: the file's page count promises every page.
    text::PageAnalysis alone;
    if (i >= analysis.pages.size()) {
      alone = services.analyze_ocr_page(page.text, analysis.chrome_keys, {}, {});
    }
    const text::PageAnalysis& layer = i < analysis.pages.size() ? analysis.pages[i] : alone;
    text::PageAnalysis ocr_analysis;
    const text::PageAnalysis* used = &layer;
    PreparedPage row;
    row.page_num = page.page_num;
    row.source = "native";
    bool kept_ocr = false;

    auto kept = earlier.pages.extract(page.page_num);
    if (!kept.empty()) {
      KeptPage& k = kept.mapped();
      std::string page_text;
      if (k.source != "native") {
        page_text = unicode::strip_zero_width_spaces(k.body);
        row.source = "ocr";
        kept_ocr = true;
      } else {
        page_text = append_region_texts(page.text, decode_stored_word_boxes(k.blob));
      }
      ocr_analysis =
          services.analyze_ocr_page(page_text, analysis.chrome_keys, layer.context, layer.chrome);
      used = &ocr_analysis;
      row.words_blob = std::move(k.blob);
    }

    row.body = unicode::split_cjk_for_fts(used->body);
    if (keeps_written_text(used->body) || keeps_written_text(used->context) ||
        keeps_written_text(used->chrome)) {
      row.written_body = used->body;
      row.written_context = used->context;
      row.written_chrome = used->chrome;
    }
    row.context = unicode::split_cjk_for_fts(used->context);
    row.chrome = unicode::split_cjk_for_fts(used->chrome);
    row.tags = used->tags;
    row.kind = static_cast<std::uint8_t>(used->kind);
    row.ocr_job = page.needs_ocr && (!kept_ocr || earlier.ocr_stale);
    row.layout_done = !row.ocr_job && is_kind_without_layout(used->kind) ? 1 : 0;
    if (!row.ocr_job) {
      auto vectors = earlier.vectors.extract(page.page_num);
      if (!vectors.empty() && vectors.mapped().body == row.body &&
          vectors.mapped().context == row.context) {
        row.vectors = std::move(vectors.mapped());
      }
    }
    out.pages.push_back(std::move(row));
  }
  earlier.pages.clear();
  earlier.vectors.clear();
  out.earlier = std::move(earlier);
  return out;
}

DbResult<std::int64_t> write_prepared_file(Connection& conn, const ExtractedFile& file,
                                           PreparedFile prepared, const TextServices& services) {
  if (conn.total_changes() != prepared.earlier.writer_changes) {
    // Something was written since the earlier version was read: what was kept may be gone.
    auto earlier = read_earlier_file(conn, file);
    if (!earlier) return fail(earlier.error());
    prepared = prepare_extracted_file(file, std::move(*earlier), services);
  }
  return write_prepared_rows(conn, file, prepared);
}

DbResult<std::int64_t> write_prepared_rows(Connection& conn, const ExtractedFile& file,
                                           const PreparedFile& prepared) {
  auto tx = Transaction::begin_immediate(conn);
  if (!tx) return fail(tx.error());
  const PreparedFile& f = prepared;

  const bool has_info = file.info.has_value();
  // Every statement comes from the connection's cache: compiled once, not again for every file.
  std::int64_t id = 0;
  {
    auto upsert = conn.cached(
        "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
        "page_count, scanned_pages, status, error_msg, fail_count, extract_version, chrome_keys, "
        "title, ocr_version, content_hash, english, author, created_secs, info_read) VALUES (?1, "
        "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?19, 0, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) ON "
        "CONFLICT(path_key) DO UPDATE SET display_path = excluded.display_path, path_raw = "
        "excluded.path_raw, file_name = excluded.file_name, mtime_secs = excluded.mtime_secs, "
        "size_bytes = excluded.size_bytes, page_count = excluded.page_count, scanned_pages = "
        "excluded.scanned_pages, status = excluded.status, error_msg = excluded.error_msg, "
        "fail_count = 0, "
        "extract_version = excluded.extract_version, chrome_keys = excluded.chrome_keys, title = "
        "excluded.title, ocr_version = excluded.ocr_version, content_hash = excluded.content_hash, "
        "english = excluded.english, author = CASE WHEN excluded.info_read = 1 THEN "
        "excluded.author ELSE files.author END, created_secs = CASE WHEN excluded.info_read = 1 "
        "THEN excluded.created_secs ELSE files.created_secs END, info_read = "
        "MAX(files.info_read, excluded.info_read) RETURNING id");
    if (!upsert) return fail(upsert.error());
    if (auto b = upsert->bind_all(
            file.path.key, f.display_path, blob(f.path_raw), f.file_name, file.mtime_secs,
            file.size_bytes, static_cast<std::int64_t>(file.pages.size()), f.scanned_pages,
            f.scanned_pages > 0 ? "partial_ocr" : "indexed", kExtractVersion, f.chrome_keys,
            f.title, kOcrVersion, f.content_hash, f.english,
            has_info ? file.info->author : std::nullopt,
            has_info ? file.info->created_secs : std::nullopt, std::int64_t{has_info ? 1 : 0},
            file.cut.empty() ? std::nullopt : std::optional<std::string>(file.cut));
        !b) {
      return fail(b.error());
    }
    auto returned = upsert->step();
    if (!returned) return fail(returned.error());
    if (!*returned) return fail(DbError::of_kind(DbError::Kind::NoRow));
    auto returned_id = upsert->get_int64(0);
    if (!returned_id) return fail(returned_id.error());
    id = *returned_id;
  }
  const std::optional<std::int64_t> file_id = id;
  for (const char* sql :
       {"DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)",
        "DELETE FROM pages_meta WHERE file_id = ?1", "DELETE FROM ocr_queue WHERE file_id = ?1",
        "DELETE FROM figures WHERE file_id = ?1", "DELETE FROM acronyms WHERE file_id = ?1"}) {
    auto stmt = conn.cached(sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(*file_id); !b) return fail(b.error());
    if (auto r = stmt->execute(); !r) return fail(r.error());
  }

  {
    auto insert =
        conn.cached("INSERT OR IGNORE INTO acronyms(file_id, short, long) VALUES (?1, ?2, ?3)");
    if (!insert) return fail(insert.error());
    for (const auto& pair : f.acronyms) {
      if (auto b = insert->bind_all(*file_id, pair.short_form, pair.long_form); !b) {
        return fail(b.error());
      }
      if (auto r = insert->execute(); !r) return fail(r.error());
    }
  }

  auto insert_text = conn.cached(
      "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, ?2, ?3, "
      "?4, ?5, '')");
  auto insert_meta = conn.cached(
      "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind, "
      "layout_done) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  auto insert_job = conn.cached(
      "INSERT INTO ocr_queue(file_id, page_num, priority, size_bytes) VALUES (?1, ?2, ?3, ?4)");
  auto insert_embedding =
      conn.cached("INSERT INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)");
  auto insert_chunk = conn.cached(
      "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, ?2, ?3, ?4)");
  for (auto* s : {&insert_text, &insert_meta, &insert_job, &insert_embedding, &insert_chunk}) {
    if (!*s) return fail(s->error());
  }

  for (const PreparedPage& page : f.pages) {
    if (auto b =
            insert_text->bind_all(page.body, page.context, page.chrome, f.fts_file_name, page.tags);
        !b) {
      return fail(b.error());
    }
    if (auto r = insert_text->execute(); !r) return fail(r.error());
    const std::int64_t rowid = conn.last_insert_rowid();

    std::optional<BlobRef> words_blob;
    if (page.words_blob) words_blob = blob(*page.words_blob);
    if (auto b = insert_meta->bind_all(rowid, *file_id, std::int64_t{page.page_num}, page.source,
                                       words_blob, page.kind, page.layout_done);
        !b) {
      return fail(b.error());
    }
    if (auto r = insert_meta->execute(); !r) return fail(r.error());
    const WrittenTexts written{page.written_body, page.written_context, page.written_chrome};
    if (auto r = store_written_texts(conn, rowid, written, false); !r) return fail(r.error());

    if (page.ocr_job) {
      if (auto b = insert_job->bind_all(*file_id, std::int64_t{page.page_num},
                                        std::int64_t{file.ocr_priority}, file.size_bytes);
          !b) {
        return fail(b.error());
      }
      if (auto r = insert_job->execute(); !r) return fail(r.error());
      continue;
    }
    if (!page.vectors) continue;
    if (auto b = insert_embedding->bind_all(rowid, page.vectors->model); !b) {
      return fail(b.error());
    }
    if (auto r = insert_embedding->execute(); !r) return fail(r.error());
    for (const auto& chunk : page.vectors->chunks) {
      if (auto b = insert_chunk->bind_all(rowid, chunk.start_byte, chunk.end_byte, blob(chunk.vec));
          !b) {
        return fail(b.error());
      }
      if (auto r = insert_chunk->execute(); !r) return fail(r.error());
    }
  }

  if (!file.ocr_regions.empty()) {
    auto insert_region = conn.cached(
        "INSERT OR IGNORE INTO ocr_queue(file_id, page_num, priority, size_bytes, regions) SELECT "
        "f.id, m.page_num, ?3, f.size_bytes, ?4 FROM files f JOIN pages_meta m ON m.file_id = "
        "f.id WHERE f.id = ?1 AND m.page_num = ?2 AND m.source = 'native' AND m.ocr_boxes_blob IS "
        "NULL");
    if (!insert_region) return fail(insert_region.error());
    for (const auto& [page_num, rects] : file.ocr_regions) {
      const Bytes encoded = protocol::encode_norm_rect_list(rects);
      if (auto b = insert_region->bind_all(*file_id, std::int64_t{page_num},
                                           std::int64_t{file.ocr_priority}, blob(encoded));
          !b) {
        return fail(b.error());
      }
      if (auto r = insert_region->execute(); !r) return fail(r.error());
    }
    if (auto r = refresh_file_ocr_status(conn, *file_id); !r) return fail(r.error());
  }

  if (auto r = tx->commit(); !r) return fail(r.error());
  return *file_id;
}

DbResult<std::int64_t> store_extracted_file(Connection& conn, const ExtractedFile& file,
                                            const TextServices& services) {
  auto earlier = read_earlier_file(conn, file);
  if (!earlier) return fail(earlier.error());
  return write_prepared_file(conn, file,
                             prepare_extracted_file(file, std::move(*earlier), services), services);
}

}  // namespace vorn::db
