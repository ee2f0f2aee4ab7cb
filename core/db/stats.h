#pragma once
// Read-only summaries of the index for status lines, diagnostics and the command-line modes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

// Raised whenever what an extraction stores changes, so that the next pass reads such files
// again. 5: whole outlines (the page sections of long manuals past their 1,000th entry). 6: the
// page text in reading order (right-to-left lines in logical order, vertical lines, word gaps
// from glyph positions, words broken at a line's end joined). 7: compounds broken at their own
// hyphen at a line's end told apart by the words of the whole document. 8: what the filled fields
// of a form show read with the page; pages whose only text is their running header and footer sent
// to OCR; word gaps measured along the baseline and judged by the font before them and the word
// they stand in (words at a change of font, logos, slanted text, letter-spaced words, Korean);
// glyphs without a character left out; line-end hyphens between letters read by the whole document
// and joined past margin notes, into the next column and in OCR text layers; lines tilted off the
// page's axes read as words, a running header drawn after the body stored first, a maths line's
// glyph after a subscript a word of its own; Hebrew points and the Persian half-space folded in
// the index text, vowelled and pointed bodies kept as written. 9: a running header that changes
// with each chapter, standing beside the page number, read as chrome; pages with words of their own
// sent to OCR only where a picture or letter outlines could show more; OCR read as on an A4 page
// (small pages, tall ones in bands, pages turned upright, columns in order); a text layer OCR read
// the same kept as the page's text; /ActualText read for the glyphs it spans; soft hyphens and
// zero-width spaces inside a word left out; glyph advances by the file's widths where its glyphs
// stand by them; ligatures and unmapped glyphs read by their glyph names, blank unmapped glyphs as
// spaces, no control characters; Arabic ligatures in the text's order; radicals read as their
// ideographs; matplotlib's named glyph forms read as chars; a ToUnicode map over codes of several
// lengths read as written; forms asking for appearances read by their values, check boxes adding no
// text; FreeText notes read with the page; words under chords and second verses whole; line-end
// hyphens read by the commoner form, suspended hyphens and compounds with more hyphens kept; a
// footer drawn first stored last beside a header drawn last stored first. 10: glyph names that
// spell a char's Unicode name read as that char, a layer holding words in a script OCR does not
// read kept rather than read whole by OCR; a space glyph that moves the pen a word gap however
// small for its size; Type 3 fonts read at the em their widths tell; a zero-width space at a
// line's end the break of one word; a hyphen before a conjunction, a phrase's compound and an
// ending after a stem read by the document's words; a page denser than its memory bound keeps
// the text read up to it; an /ActualText span ends with its content stream, without control or
// direction characters, no longer than its glyphs could show. 11: a table and a contents listing
// stored row by row, pages of three, four and five columns column after column; a chord set close
// over a lyric read as a line of its own, the word under it whole; a scan read at its picture's
// own pixels, the seams of a wide page's tiles read once; words of OCR'd pages broken by a hyphen
// at a line's end stored whole, a running head the layer glues stored as OCR reads it.
// 12: breaks join past notes pushed down a margin; after a short prefix whole words win ties; a
// page set in one text object keeps the text read up to its bound; a glyph drawn mirrored over
// itself read once; two columns of an index's entries or of a numbered listing stored column
// after column rather than as one table's rows; a scan stretched over a page of another shape
// read in its picture's own shape; a grid of bare numbers read row by row; indexes of three equal
// columns column after column; words an OCR line ran together across a wide gap of its picture
// stored apart.
inline constexpr std::int64_t kExtractVersion = 12;

// The pages OCR has read: scanned pages whose text it gave, and pages whose pictures it read into
// their text layer (they keep their own text, so their source stays "native"). Counted from the
// index, so the figure a start shows is the one the session before it ended with.
inline constexpr const char* kOcrReadPagesSql =
    "SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr' OR ocr_boxes_blob IS NOT NULL";

struct IndexStats {
  std::int64_t indexed_files = 0;      // status 'indexed' or 'partial_ocr'
  std::int64_t text_files = 0;         // indexed files none of whose pages needed OCR
  std::int64_t scanned_files = 0;      // files with pages waiting for or read by OCR
  std::int64_t pending_ocr_pages = 0;  // pages waiting for OCR
  std::int64_t ocr_pages = 0;          // pages OCR has read (kOcrReadPagesSql)
  std::int64_t error_files = 0;
  std::int64_t encrypted_files = 0;
};

struct ProblemFile {
  std::string display_path;
  std::string file_name;
  bool encrypted = false;  // else the file failed with an error
  std::string error_msg;
  // The next scan tries the file again; else only a change of the file does.
  bool retried_at_next_scan = false;
};

DbResult<IndexStats> read_index_stats(Connection& conn);
// Encrypted files first, then failed ones, each group by file name.
DbResult<std::vector<ProblemFile>> list_problem_files(Connection& conn, std::uint64_t limit);
DbResult<std::int64_t> count_files_below_extract_version(Connection& conn);
// (files marked English, files marked not English)
DbResult<std::pair<std::int64_t, std::int64_t>> count_english_files(Connection& conn);
DbResult<std::int64_t> count_indexed_files(Connection& conn);
DbResult<std::int64_t> count_pages(Connection& conn);
DbResult<std::int64_t> count_layout_done_pages(Connection& conn);

}  // namespace vorn::db
