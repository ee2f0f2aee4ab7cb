#include "core/db/store_extracted.h"

#include <unordered_map>

#include "core/db/doc_info.h"
#include "core/db/files.h"
#include "core/db/ocr_queue.h"
#include "core/db/ocr_store.h"
#include "core/db/stats.h"
#include "core/hash/sha256.h"
#include "core/protocol/codec.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

constexpr std::size_t kContentHashMinAlnum = 40;

// Earlier text of a page of an unchanged file that carries recognised words.
struct KeptPage {
  std::string source;
  std::string body;
  std::optional<Bytes> blob;
};

struct KeptChunk {
  std::int64_t start_byte = 0;
  std::int64_t end_byte = 0;
  Bytes vec;
};

// Earlier vectors of a page, valid while its text and context stay the same.
struct KeptVectors {
  std::string body;
  std::string context;
  std::string model;
  std::vector<KeptChunk> chunks;
};

void append_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool is_kind_without_layout(text::PageKind kind) {
  return static_cast<std::uint8_t>(kind) >= static_cast<std::uint8_t>(text::PageKind::Contents);
}

// Earlier OCR results of the same file, unchanged on disk. Returns whether that OCR is stale.
DbResult<bool> read_kept_pages(Connection& conn, const ExtractedFile& file,
                               std::unordered_map<std::uint32_t, KeptPage>& kept) {
  std::int64_t earlier_id = 0;
  bool stale = false;
  {
    auto stmt = conn.prepare(
        "SELECT id, ocr_version FROM files WHERE path_key = ?1 AND mtime_secs = ?2 AND size_bytes "
        "= ?3");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(file.path.key, file.mtime_secs, file.size_bytes); !b) {
      return fail(b.error());
    }
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return false;
    auto read = stmt->get_row<std::int64_t, std::int64_t>();
    if (!read) return fail(read.error());
    const auto [id, version] = *read;
    earlier_id = id;
    stale = version <= 0;
  }
  auto stmt = conn.prepare(
      "SELECT m.page_num, m.source, f.body, m.ocr_boxes_blob FROM pages_meta m JOIN pages_fts f "
      "ON f.rowid = m.rowid WHERE m.file_id = ?1 AND (m.source = 'ocr' OR m.ocr_boxes_blob IS "
      "NOT NULL)");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto read = stmt->get_row<std::int64_t, std::string, std::optional<std::string>,
                              std::optional<Bytes>>();
    if (!read) return fail(read.error());
    auto& [page, source, body, blob] = *read;
    kept[static_cast<std::uint32_t>(page)] =
        KeptPage{std::move(source), body.value_or(""), std::move(blob)};
  }
  // An OCR page is kept only while the page still needs OCR, a text page with recognised
  // picture words only while it still does not.
  std::unordered_map<std::uint32_t, bool> needs_ocr;
  for (const auto& p : file.pages) needs_ocr.emplace(p.page_num, p.needs_ocr);
  std::erase_if(kept, [&](const auto& entry) {
    auto it = needs_ocr.find(entry.first);
    return it == needs_ocr.end() || it->second != (entry.second.source == "ocr");
  });
  return stale;
}

DbResult<void> read_kept_vectors(Connection& conn, const ExtractedFile& file,
                                 const std::optional<std::string>& new_title,
                                 std::unordered_map<std::uint32_t, KeptVectors>& kept) {
  std::int64_t earlier_id = 0;
  {
    auto stmt = conn.prepare("SELECT id, title FROM files WHERE path_key = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(file.path.key); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    auto read = stmt->get_row<std::int64_t, std::optional<std::string>>();
    if (!read) return fail(read.error());
    const auto& [id, title] = *read;
    // Every chunk is embedded with the title in its heading, so another title means new vectors.
    if (title != new_title) return {};
    earlier_id = id;
  }
  std::unordered_map<std::int64_t, std::vector<KeptChunk>> chunks;
  {
    auto stmt = conn.prepare(
        "SELECT v.page_rowid, v.start_byte, v.end_byte, v.vec FROM chunk_vectors v JOIN pages_meta "
        "m ON m.rowid = v.page_rowid WHERE m.file_id = ?1 ORDER BY v.id");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto read = stmt->get_row<std::int64_t, std::int64_t, std::int64_t, std::optional<Bytes>>();
      if (!read) return fail(read.error());
      auto& [rowid, start, end, vec] = *read;
      chunks[rowid].push_back(KeptChunk{start, end, vec.value_or(Bytes{})});
    }
  }
  auto stmt = conn.prepare(
      "SELECT m.rowid, m.page_num, f.body, f.context, e.model FROM pages_meta m JOIN pages_fts f "
      "ON f.rowid = m.rowid JOIN page_embeddings e ON e.page_rowid = m.rowid WHERE m.file_id = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(earlier_id); !b) return fail(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    auto read = stmt->get_row<std::int64_t, std::int64_t, std::optional<std::string>,
                              std::optional<std::string>, std::string>();
    if (!read) return fail(read.error());
    auto& [rowid, page, body, context, model] = *read;
    auto it = chunks.find(rowid);
    kept[static_cast<std::uint32_t>(page)] =
        KeptVectors{body.value_or(""), context.value_or(""), std::move(model),
                    it == chunks.end() ? std::vector<KeptChunk>{} : std::move(it->second)};
  }
}

std::optional<std::string> choose_title(const ExtractedFile& file,
                                        const text::DocumentAnalysis& analysis,
                                        const TextServices& services) {
  if (file.info && file.info->title) {
    const std::string_view trimmed = text::trim(*file.info->title);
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

std::string compute_content_hash(const std::vector<worker::ExtractedPage>& pages,
                                 const std::string& file_hash) {
  std::size_t alnum = 0;
  for (const auto& p : pages) {
    for (std::size_t i = 0; i < p.text.size() && alnum < kContentHashMinAlnum;) {
      if (text::is_alphanumeric(text::decode_utf8(p.text, i))) ++alnum;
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
      h.update(text::trim(p.text));
      h.update("\xFF");
    }
    return "t:" + hash::to_hex(h.finish(), 16);
  }
  if (!file_hash.empty()) return "b:" + file_hash;
  return {};
}

DbResult<std::int64_t> store_extracted_file(Connection& conn, const ExtractedFile& file,
                                            const TextServices& services) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string file_name = path_file_name_text(file.path.path);
  const std::string display = path_display_text(file.path.path);
  const Bytes raw = encode_path_raw(file.path.path);

  std::unordered_map<std::uint32_t, KeptPage> kept_pages;
  auto stale = read_kept_pages(conn, file, kept_pages);
  if (!stale) return fail(stale.error());

  const text::DocumentAnalysis analysis = services.analyze_text_pages(file.pages, file.outline);
  const std::optional<std::string> title = choose_title(file, analysis, services);

  std::unordered_map<std::uint32_t, KeptVectors> kept_vectors;
  if (auto r = read_kept_vectors(conn, file, title, kept_vectors); !r) return fail(r.error());

  std::int64_t scanned_pages = 0;
  for (const auto& p : file.pages) {
    if (!p.needs_ocr) continue;
    if (*stale || kept_pages.empty() || !kept_pages.contains(p.page_num)) ++scanned_pages;
  }
  const std::string content_hash = compute_content_hash(file.pages, file.file_hash);
  std::vector<std::string> raw_texts;
  raw_texts.reserve(file.pages.size());
  for (const auto& p : file.pages) raw_texts.push_back(p.text);
  const std::int64_t english = language_mark(raw_texts, services);

  const bool has_info = file.info.has_value();
  auto upsert = conn.execute(
      "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
      "page_count, scanned_pages, status, error_msg, fail_count, extract_version, chrome_keys, "
      "title, ocr_version, content_hash, english, author, created_secs, info_read) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, 0, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) ON "
      "CONFLICT(path_key) DO UPDATE SET display_path = excluded.display_path, path_raw = "
      "excluded.path_raw, file_name = excluded.file_name, mtime_secs = excluded.mtime_secs, "
      "size_bytes = excluded.size_bytes, page_count = excluded.page_count, scanned_pages = "
      "excluded.scanned_pages, status = excluded.status, error_msg = NULL, fail_count = 0, "
      "extract_version = excluded.extract_version, chrome_keys = excluded.chrome_keys, title = "
      "excluded.title, ocr_version = excluded.ocr_version, content_hash = excluded.content_hash, "
      "english = excluded.english, author = CASE WHEN excluded.info_read = 1 THEN excluded.author "
      "ELSE files.author END, created_secs = CASE WHEN excluded.info_read = 1 THEN "
      "excluded.created_secs ELSE files.created_secs END, info_read = MAX(files.info_read, "
      "excluded.info_read)",
      file.path.key, display, blob(raw), file_name, file.mtime_secs, file.size_bytes,
      static_cast<std::int64_t>(file.pages.size()), scanned_pages,
      scanned_pages > 0 ? "partial_ocr" : "indexed", kExtractVersion,
      join_keys(analysis.chrome_keys), title, kOcrVersion, content_hash, english,
      has_info ? file.info->author : std::nullopt,
      has_info ? file.info->created_secs : std::nullopt, std::int64_t{has_info ? 1 : 0});
  if (!upsert) return fail(upsert.error());

  auto file_id = find_file_id_by_key(conn, file.path.key);
  if (!file_id) return fail(file_id.error());
  for (const char* sql :
       {"DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)",
        "DELETE FROM pages_meta WHERE file_id = ?1", "DELETE FROM ocr_queue WHERE file_id = ?1",
        "DELETE FROM figures WHERE file_id = ?1", "DELETE FROM acronyms WHERE file_id = ?1"}) {
    if (auto r = conn.execute(sql, *file_id); !r) return fail(r.error());
  }

  {
    std::vector<std::string_view> bodies;
    bodies.reserve(analysis.pages.size());
    for (const auto& a : analysis.pages) bodies.push_back(a.body);
    auto insert =
        conn.prepare("INSERT OR IGNORE INTO acronyms(file_id, short, long) VALUES (?1, ?2, ?3)");
    if (!insert) return fail(insert.error());
    for (const auto& pair : services.extract_acronym_definitions(bodies)) {
      if (auto b = insert->bind_all(*file_id, pair.short_form, pair.long_form); !b) {
        return fail(b.error());
      }
      if (auto r = insert->execute(); !r) return fail(r.error());
    }
  }

  auto insert_text = conn.prepare(
      "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, ?2, ?3, "
      "?4, ?5, '')");
  auto insert_meta = conn.prepare(
      "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind, "
      "layout_done) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  auto insert_job = conn.prepare(
      "INSERT INTO ocr_queue(file_id, page_num, priority, size_bytes) VALUES (?1, ?2, ?3, ?4)");
  auto insert_embedding =
      conn.prepare("INSERT INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)");
  auto insert_chunk = conn.prepare(
      "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, ?2, ?3, ?4)");
  for (auto* s : {&insert_text, &insert_meta, &insert_job, &insert_embedding, &insert_chunk}) {
    if (!*s) return fail(s->error());
  }
  const std::string fts_file_name = text::split_cjk_for_fts(file_name);

  const std::size_t walk = std::min(file.pages.size(), analysis.pages.size());
  for (std::size_t i = 0; i < walk; ++i) {
    const worker::ExtractedPage& page = file.pages[i];
    const text::PageAnalysis& layer = analysis.pages[i];
    text::PageAnalysis ocr_analysis;
    const text::PageAnalysis* used = &layer;
    std::string_view source = "native";
    std::optional<BlobRef> words_blob;
    bool kept_ocr = false;

    auto kept = kept_pages.extract(page.page_num);
    if (!kept.empty()) {
      KeptPage& k = kept.mapped();
      std::string page_text;
      if (k.source != "native") {
        page_text = text::strip_zero_width_spaces(k.body);
        source = "ocr";
        kept_ocr = true;
      } else {
        page_text = append_region_texts(page.text, decode_stored_word_boxes(k.blob));
      }
      ocr_analysis =
          services.analyze_ocr_page(page_text, analysis.chrome_keys, layer.context, layer.chrome);
      used = &ocr_analysis;
      if (k.blob) words_blob = blob(*k.blob);
    }

    const std::string body = text::split_cjk_for_fts(used->body);
    const std::string context = text::split_cjk_for_fts(used->context);
    if (auto b = insert_text->bind_all(body, context, text::split_cjk_for_fts(used->chrome),
                                       fts_file_name, used->tags);
        !b) {
      return fail(b.error());
    }
    if (auto r = insert_text->execute(); !r) return fail(r.error());
    const std::int64_t rowid = conn.last_insert_rowid();

    const bool ocr_job = page.needs_ocr && (!kept_ocr || *stale);
    const std::int64_t layout_done = !ocr_job && is_kind_without_layout(used->kind) ? 1 : 0;
    if (auto b =
            insert_meta->bind_all(rowid, *file_id, std::int64_t{page.page_num}, source, words_blob,
                                  std::int64_t{static_cast<std::uint8_t>(used->kind)}, layout_done);
        !b) {
      return fail(b.error());
    }
    if (auto r = insert_meta->execute(); !r) return fail(r.error());

    if (ocr_job) {
      if (auto b = insert_job->bind_all(*file_id, std::int64_t{page.page_num},
                                        std::int64_t{file.ocr_priority}, file.size_bytes);
          !b) {
        return fail(b.error());
      }
      if (auto r = insert_job->execute(); !r) return fail(r.error());
      continue;
    }
    auto vectors = kept_vectors.extract(page.page_num);
    if (vectors.empty() || vectors.mapped().body != body || vectors.mapped().context != context) {
      continue;
    }
    if (auto b = insert_embedding->bind_all(rowid, vectors.mapped().model); !b) {
      return fail(b.error());
    }
    if (auto r = insert_embedding->execute(); !r) return fail(r.error());
    for (const auto& chunk : vectors.mapped().chunks) {
      if (auto b = insert_chunk->bind_all(rowid, chunk.start_byte, chunk.end_byte, blob(chunk.vec));
          !b) {
        return fail(b.error());
      }
      if (auto r = insert_chunk->execute(); !r) return fail(r.error());
    }
  }

  if (!file.ocr_regions.empty()) {
    auto insert_region = conn.prepare(
        "INSERT OR IGNORE INTO ocr_queue(file_id, page_num, priority, size_bytes, regions) SELECT "
        "f.id, m.page_num, ?3, f.size_bytes, ?4 FROM files f JOIN pages_meta m ON m.file_id = "
        "f.id WHERE f.id = ?1 AND m.page_num = ?2 AND m.source = 'native' AND m.ocr_boxes_blob IS "
        "NULL");
    if (!insert_region) return fail(insert_region.error());
    for (const auto& [page_num, rects] : file.ocr_regions) {
      const Bytes encoded = worker::encode_norm_rect_list(rects);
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

}  // namespace vorn::db
