#include "core/db/ocr_store.h"

#include <algorithm>
#include <optional>
#include <span>

#include "core/db/written_text.h"
#include "core/protocol/codec.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

bool is_token_char(char32_t c) { return unicode::is_alphanumeric(c); }

bool has_alphanumeric(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (is_token_char(unicode::decode_utf8(s, i))) return true;
  }
  return false;
}

std::vector<std::string> split_keys(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

constexpr std::string_view kSoftHyphen = "\u00AD";

char32_t last_code(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  --start;
  return unicode::decode_utf8(text, start);
}

// Whether `b`, the word after `a`, is the rest of a word broken at the end of the line `a` ends:
// `a` ends in a hyphen after a letter or digit (OCR joins the pieces so), `b` starts with one on
// another line.
bool rest_of_broken_word(const protocol::OcrWordBox& a, const protocol::OcrWordBox& b) {
  const std::string_view head = a.text;
  const char32_t hyphen = last_code(head);
  if (!unicode::is_hyphen(hyphen) || b.text.empty()) return false;
  std::string hyphen_text;
  unicode::append_utf8(hyphen_text, hyphen);
  std::size_t at = 0;
  const bool after_letter =
      head.size() > hyphen_text.size() &&
      unicode::is_alphanumeric(last_code(head.substr(0, head.size() - hyphen_text.size())));
  const float overlap = std::min(a.rect.y1, b.rect.y1) - std::max(a.rect.y0, b.rect.y0);
  const float thin = std::min(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
  return after_letter && unicode::is_alphanumeric(unicode::decode_utf8(b.text, at)) &&
         overlap < 0.5f * thin;
}

// The recognised lines of `words`, in their order: the words the recognizer read in one line,
// a broken word's rest on the line of its first piece.
std::vector<std::span<const protocol::OcrWordBox>> recognised_lines(
    std::span<const protocol::OcrWordBox> words) {
  std::vector<std::span<const protocol::OcrWordBox>> lines;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= words.size(); ++i) {
    if (i < words.size()) {
      const protocol::NormRect& a = words[i - 1].rect;
      const protocol::NormRect& b = words[i].rect;
      // The recognizer places the words of a line in its band, each beginning where the one
      // before it ends; on a page scanned askew the band climbs or falls along the line, so a
      // word shares most of its height with the one before it.
      const float thin = std::min(a.y1 - a.y0, b.y1 - b.y0);
      const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      const bool same_line = thin > 0 && a.x1 > a.x0 && b.x1 > b.x0 && overlap >= 0.5f * thin &&
                             b.x0 >= a.x1 - 0.25f * thin;
      if (same_line || rest_of_broken_word(words[i - 1], words[i])) continue;
    }
    lines.push_back(words.subspan(start, i - start));
    start = i;
  }
  return lines;
}

// The text of a recognised line: its words apart by spaces, a broken word whole, its hyphen left
// out where it only shows the break.
std::string line_text(std::span<const protocol::OcrWordBox> line) {
  std::string out;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (k > 0 && !rest_of_broken_word(line[k - 1], line[k])) out += ' ';
    std::string_view word = line[k].text;
    const bool soft = word.ends_with(kSoftHyphen);
    if (soft) word.remove_suffix(kSoftHyphen.size());
    out += word;
    // A first piece whose rest is not on the page shows the hyphen the page does.
    if (soft && !(k + 1 < line.size() && rest_of_broken_word(line[k], line[k + 1]))) out += '-';
  }
  return out;
}

// For each U+00AD of `before`, whether `after` (the same text with each U+00AD settled to a
// hyphen or to nothing) keeps a hyphen in its place; none where the texts differ otherwise.
std::optional<std::vector<bool>> kept_hyphens(std::string_view before, std::string_view after) {
  std::vector<bool> kept;
  std::size_t j = 0;
  for (std::size_t i = 0; i < before.size();) {
    if (before.substr(i).starts_with(kSoftHyphen)) {
      kept.push_back(j < after.size() && after[j] == '-');
      if (kept.back()) ++j;
      i += kSoftHyphen.size();
      continue;
    }
    if (j >= after.size() || before[i] != after[j]) return std::nullopt;
    ++i, ++j;
  }
  if (j != after.size()) return std::nullopt;
  return kept;
}

// The pages with the hyphens OCR guessed at a line's end (U+00AD in the text, and at the end of
// each such word's first piece) read by the words of the whole document: the file's other pages
// as the index holds them and these pages. A break of one word joins; a compound's hyphen stays.
DbResult<std::vector<protocol::OcrPageOutput>> settle_ocr_breaks(
    Connection& conn, std::int64_t file_id, std::vector<protocol::OcrPageOutput> pages,
    const TextServices& services) {
  const bool any = std::ranges::any_of(pages, [](const protocol::OcrPageOutput& page) {
    return page.text.find(kSoftHyphen) != std::string::npos;
  });
  if (!any) return pages;
  std::vector<std::string> before;
  before.reserve(pages.size());
  for (const protocol::OcrPageOutput& page : pages) before.push_back(page.text);
  if (!services.settle_guessed_breaks) {
    for (protocol::OcrPageOutput& page : pages) {
      for (auto at = page.text.find(kSoftHyphen); at != std::string::npos;
           at = page.text.find(kSoftHyphen, at)) {
        page.text.erase(at, kSoftHyphen.size());
      }
    }
    return pages;
  }
  std::vector<std::string> others;
  auto stmt = conn.prepare("SELECT m.page_num, " + written_or_indexed_sql("body", "f.body") + ", " +
                           written_or_indexed_sql("chrome", "f.chrome") +
                           " FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid WHERE "
                           "m.file_id = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(file_id); !b) return fail(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto read =
        stmt->get_row<std::int64_t, std::optional<std::string>, std::optional<std::string>>();
    if (!read) return fail(read.error());
    const auto& [page_num, body, chrome] = *read;
    const bool in_answer = std::ranges::any_of(
        pages, [&](const protocol::OcrPageOutput& p) { return p.page_num == page_num; });
    if (in_answer) continue;
    others.push_back(unicode::strip_zero_width_spaces(body.value_or("")) + "\n" +
                     unicode::strip_zero_width_spaces(chrome.value_or("")));
  }
  std::vector<std::string*> texts;
  for (protocol::OcrPageOutput& page : pages) texts.push_back(&page.text);
  for (std::string& text : others) texts.push_back(&text);
  services.settle_guessed_breaks(texts);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::optional<std::vector<bool>> kept = kept_hyphens(before[p], pages[p].text);
    if (!kept) continue;
    std::vector<protocol::OcrWordBox*> pieces;
    for (protocol::OcrWordBox& word : pages[p].words) {
      if (word.text.ends_with(kSoftHyphen)) pieces.push_back(&word);
    }
    if (pieces.size() != kept->size()) continue;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      std::string& text = pieces[k]->text;
      if ((*kept)[k]) text.replace(text.size() - kSoftHyphen.size(), kSoftHyphen.size(), "-");
    }
  }
  return pages;
}

// The words of the recognised lines that hold a word the page does not hold yet (`known`), in
// their order. A line is judged whole: its short and known words belong to the sentence it adds.
std::vector<protocol::OcrWordBox> lines_with_new_words(std::span<const protocol::OcrWordBox> words,
                                                       const text::KnownWords& known,
                                                       const TextServices& services) {
  std::vector<protocol::OcrWordBox> kept;
  for (const auto line : recognised_lines(words)) {
    const std::vector<protocol::OcrWordBox> one{{line_text(line), line.front().rect}};
    text::WordBoxCursor cursor{one};
    if (services.next_new_word_box(cursor, known))
      kept.insert(kept.end(), line.begin(), line.end());
  }
  return kept;
}

// The words between spaces of `text`, in order.
void split_words(std::string_view text, std::vector<std::string_view>& words) {
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= text.size();) {
    std::size_t next = i;
    const bool blank =
        i == text.size() || unicode::is_white_space(unicode::decode_utf8(text, next));
    if (!blank && start == std::string_view::npos) start = i;
    if (blank && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    }
    i = i == text.size() ? i + 1 : next;
  }
}

// What OCR read of a page: its words as the index knows them, and their letters.
struct OcrReading {
  text::KnownWords known;
  unicode::WordLetters letters;

  explicit OcrReading(std::span<const std::string_view> words) : letters(words) {}
};

// How OCR read a line of a text layer: how many of its words of three letters or more OCR did
// not read, and whether the line runs together words OCR read apart: each of those words runs
// over two or more of OCR's words, they are no fewer than the line's words OCR read, and they are
// two or more or one runs over three or more (a garbled layer's running head, glued and cut into
// pieces). A line that glues some words and reads more of them apart as OCR does still reads as
// words ("The something else" beside OCR's "The some thing else"), as does one whose one word
// OCR read in two ("PageStyle" beside OCR's "Pag eStyle").
struct LayerLine {
  std::size_t unread = 0;
  bool glues_read_words = false;
};

LayerLine read_layer_line(std::string_view line, const OcrReading& read,
                          const TextServices& services) {
  text::KnownWords own;
  services.add_known_words(line, own);
  LayerLine out;
  std::size_t glued = 0, widest = 0;
  for (const std::string& word : own) {
    if (read.known.contains(word)) continue;
    const std::string key = unicode::letters_and_digits_lowered(word);
    // Two letters tell nothing: "MY" of a garbled head is no word OCR missed.
    if (unicode::count_code_points(key) < 3) continue;
    ++out.unread;
    const std::size_t over = read.letters.words_run_over(key);
    if (over < 2) continue;
    ++glued;
    widest = std::max(widest, over);
  }
  out.glues_read_words = out.unread > 0 && glued == out.unread &&
                         glued >= own.size() - out.unread && (glued >= 2 || widest >= 3);
  return out;
}

// The text of a page read whole by OCR whose page has a text layer. A layer OCR read the same
// holds what the page shows, its words spelt and placed right where OCR runs words together or
// misreads a few: it stays the page's text, and OCR adds the lines of words the layer lacks,
// also those the layer holds only run together in a line of its own (a running head glued). A
// layer OCR did not read the same gives way to OCR's text, which keeps the layer's lines that
// hold a word OCR did not read (a line of code whose one word it read with a zero for an O, a
// script the recogniser cannot read), but never a line that runs OCR's words together: there
// OCR's own words serve.
std::string whole_page_text(const protocol::OcrPageOutput& out, std::string_view native,
                            const text::KnownWords& known, const TextServices& services) {
  if (!has_alphanumeric(out.text)) return out.text;
  std::vector<std::string_view> layer_words, read_words;
  split_words(native, layer_words);
  split_words(out.text, read_words);
  OcrReading read(read_words);
  services.add_known_words(out.text, read.known);
  const std::vector<std::string> layer_lines = split_keys(native);
  if (unicode::layer_read_the_same(layer_words, read_words)) {
    // OCR's run-together words are the layer's words again ("usingBFH", "Version0.4"), unless
    // the layer runs them together too.
    std::vector<std::string_view> own_words;
    for (const std::string& line : layer_lines) {
      if (!read_layer_line(line, read, services).glues_read_words) split_words(line, own_words);
    }
    const unicode::WordLetters layer_letters(own_words);
    const std::vector<protocol::OcrWordBox> new_lines =
        lines_with_new_words(out.words, known, services);
    std::vector<protocol::OcrWordBox> added;
    for (const auto line : recognised_lines(new_lines)) {
      const bool glued_layer_words = std::ranges::all_of(line, [&](const protocol::OcrWordBox& w) {
        const std::string key = unicode::letters_and_digits_lowered(w.text);
        return unicode::count_code_points(key) < 3 || layer_letters.contains(key);
      });
      if (!glued_layer_words) added.insert(added.end(), line.begin(), line.end());
    }
    return append_region_texts(native, added);
  }
  std::string page = out.text;
  for (const std::string& line : layer_lines) {
    const LayerLine layer_line = read_layer_line(line, read, services);
    if (layer_line.unread == 0 || layer_line.glues_read_words) continue;
    page += '\n';
    page.append(line);
  }
  return page;
}

struct PageRow {
  std::int64_t rowid = 0;
  std::string body, context, chrome;
  bool native = false;  // its text is still the text layer's
};

DbResult<std::optional<PageRow>> find_page_row(Connection& conn, std::int64_t file_id,
                                               std::uint32_t page_num) {
  auto stmt = conn.prepare(
      "SELECT m.rowid, " + written_or_indexed_sql("body", "f.body") + ", " +
      written_or_indexed_sql("context", "f.context") + ", " +
      written_or_indexed_sql("chrome", "f.chrome") +
      ", m.source FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid WHERE m.file_id = ?1 "
      "AND m.page_num = ?2");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(file_id, std::int64_t{page_num}); !b) return fail(b.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<PageRow>{};
  PageRow page;
  auto read = stmt->get_row<std::int64_t, std::optional<std::string>, std::optional<std::string>,
                            std::optional<std::string>, std::optional<std::string>>();
  if (!read) return fail(read.error());
  const auto& [rowid, body, context, chrome, source] = *read;
  page.rowid = rowid;
  page.body = body.value_or("");
  page.context = context.value_or("");
  page.chrome = chrome.value_or("");
  page.native = source.value_or("native") == "native";
  return std::optional<PageRow>{std::move(page)};
}

}  // namespace

std::vector<protocol::OcrWordBox> decode_stored_word_boxes(const std::optional<Bytes>& blob) {
  if (!blob) return {};
  protocol::ByteReader reader{std::span<const std::uint8_t>(*blob)};
  auto words = protocol::read_word_box_list(reader);
  if (!words) return {};
  return std::move(*words);
}

std::string append_region_texts(std::string_view text,
                                const std::vector<protocol::OcrWordBox>& words) {
  std::string out(text);
  for (const auto line : recognised_lines(words)) {
    out += '\n';
    out += line_text(line);
  }
  return out;
}

DbResult<void> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const std::vector<protocol::OcrPageOutput>& answer,
                              const std::vector<std::uint32_t>& missing_pages,
                              const TextServices& services) {
  if (answer.empty() && missing_pages.empty()) return {};
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto settled = settle_ocr_breaks(conn, file_id, answer, services);
  if (!settled) return fail(settled.error());
  const std::vector<protocol::OcrPageOutput>& pages = *settled;

  std::string fts_file_name;
  std::vector<std::string> chrome_keys;
  if (!pages.empty()) {
    auto stmt = conn.prepare("SELECT file_name, chrome_keys FROM files WHERE id = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(file_id); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow, "the file is gone"));
    auto read = stmt->get_row<std::string, std::string>();
    if (!read) return fail(read.error());
    fts_file_name = unicode::split_cjk_for_fts(std::get<0>(*read));
    chrome_keys = split_keys(std::get<1>(*read));
  }

  auto drop_job = conn.prepare("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2");
  if (!drop_job) return fail(drop_job.error());

  for (const auto& out : pages) {
    auto page = find_page_row(conn, file_id, out.page_num);
    if (!page) return fail(page.error());
    auto regions = conn.query_int64(
        "SELECT regions IS NOT NULL FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2", file_id,
        std::int64_t{out.page_num});
    bool region_job = false;
    if (regions) {
      region_job = *regions != 0;
    } else if (regions.error().kind != DbError::Kind::NoRow) {
      return fail(regions.error());
    }
    const std::string prior_context =
        *page ? unicode::strip_zero_width_spaces((*page)->context) : std::string();
    const std::string prior_chrome =
        *page ? unicode::strip_zero_width_spaces((*page)->chrome) : std::string();

    std::string page_text;
    std::vector<protocol::OcrWordBox> kept_words;
    std::string_view source = "ocr";
    if (*page && region_job) {
      // Only words the page does not hold yet are added to its text layer.
      const std::string body = unicode::strip_zero_width_spaces((*page)->body);
      text::KnownWords known;
      services.add_known_words(body, known);
      services.add_known_words(prior_context, known);
      services.add_known_words(prior_chrome, known);
      kept_words = lines_with_new_words(out.words, known, services);
      page_text = append_region_texts(body, kept_words);
      source = "native";
    } else if (*page && (*page)->native) {
      // The running header and footer of the text layer count as its lines too: OCR that
      // glues a header's words together would otherwise lose them.
      const std::string body = unicode::strip_zero_width_spaces((*page)->body);
      text::KnownWords known;
      services.add_known_words(body, known);
      services.add_known_words(prior_context, known);
      services.add_known_words(prior_chrome, known);
      page_text = whole_page_text(out, prior_chrome.empty() ? body : body + "\n" + prior_chrome,
                                  known, services);
      kept_words = out.words;
    } else {
      page_text = out.text;
      kept_words = out.words;
    }
    const Bytes words_blob = protocol::encode_word_box_list(kept_words);
    const text::PageAnalysis analysis =
        services.analyze_ocr_page(page_text, chrome_keys, prior_context, prior_chrome);
    const std::string body = unicode::split_cjk_for_fts(analysis.body);
    const std::string context = unicode::split_cjk_for_fts(analysis.context);
    const std::string chrome = unicode::split_cjk_for_fts(analysis.chrome);
    const bool has_text = has_alphanumeric(page_text);
    const auto kind = std::int64_t{static_cast<std::uint8_t>(analysis.kind)};
    const std::int64_t layout_done = kind >= 3 ? 1 : 0;

    if (*page) {
      const std::int64_t rowid = (*page)->rowid;
      // The page's vectors no longer match its text; the embedding pass makes them again.
      for (const char* sql : {"DELETE FROM chunk_vectors WHERE page_rowid = ?1",
                              "DELETE FROM page_embeddings WHERE page_rowid = ?1"}) {
        if (auto r = conn.execute(sql, rowid); !r) return fail(r.error());
      }
      if (has_text) {
        auto r = conn.execute(
            "UPDATE pages_fts SET body = ?1, context = ?2, chrome = ?3, tags = ?4 WHERE rowid = ?5",
            body, context, chrome, analysis.tags, rowid);
        if (!r) return fail(r.error());
        if (auto w = store_written_texts(conn, rowid,
                                         {analysis.body, analysis.context, analysis.chrome}, true);
            !w) {
          return w;
        }
        r = conn.execute("UPDATE pages_meta SET kind = ?1, layout_done = ?2 WHERE rowid = ?3", kind,
                         layout_done, rowid);
        if (!r) return fail(r.error());
      }
      auto r =
          conn.execute("UPDATE pages_meta SET source = ?1, ocr_boxes_blob = ?2 WHERE rowid = ?3",
                       source, blob(words_blob), rowid);
      if (!r) return fail(r.error());
    } else {
      auto r = conn.execute(
          "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, ?2, "
          "?3, ?4, ?5, '')",
          body, context, chrome, fts_file_name, analysis.tags);
      if (!r) return fail(r.error());
      const std::int64_t rowid = conn.last_insert_rowid();
      r = conn.execute(
          "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind, "
          "layout_done) VALUES (?1, ?2, ?3, 'ocr', ?4, ?5, ?6)",
          rowid, file_id, std::int64_t{out.page_num}, blob(words_blob), kind, layout_done);
      if (!r) return fail(r.error());
      if (auto w = store_written_texts(conn, rowid,
                                       {analysis.body, analysis.context, analysis.chrome}, false);
          !w) {
        return w;
      }
    }
    if (auto b = drop_job->bind_all(file_id, std::int64_t{out.page_num}); !b) return b;
    if (auto r = drop_job->execute(); !r) return fail(r.error());
  }

  for (std::uint32_t page_num : missing_pages) {
    if (auto b = drop_job->bind_all(file_id, std::int64_t{page_num}); !b) return b;
    if (auto r = drop_job->execute(); !r) return fail(r.error());
  }
  auto waiting = conn.query_int64("SELECT COUNT(*) FROM ocr_queue WHERE file_id = ?1", file_id);
  if (!waiting) return fail(waiting.error());
  auto r =
      conn.execute("UPDATE files SET scanned_pages = ?1, status = ?2, english = NULL WHERE id = ?3",
                   *waiting, *waiting > 0 ? "partial_ocr" : "indexed", file_id);
  if (!r) return fail(r.error());
  return tx->commit();
}

}  // namespace vorn::db
