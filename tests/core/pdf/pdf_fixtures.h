#pragma once
// Small PDF files written by the tests themselves: hand-assembled objects with an exact
// cross-reference table, so every byte of a fixture is known.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing {

struct FixtureImage {
  int pixel_width = 8;
  int pixel_height = 8;
  // Placement in PDF user space (points, y up): lower-left corner and size.
  float x = 0, y = 0, width = 100, height = 100;
};

struct FixturePage {
  float width = 612;
  float height = 792;
  int rotate = 0;
  std::string content;  // extra content stream operators, drawn after the images
  std::vector<FixtureImage> images;
  // Adds font /F2: a Type3 font whose one glyph, code 0267 (a bullet, U+2022 by its ToUnicode
  // map), has a box reaching far below its baseline, as TeX's symbol fonts give their bullet.
  bool bullet_font = false;
};

struct FixtureBookmark {
  std::string title;
  int page = 0;  // 0-based; -1 for no destination
  std::vector<FixtureBookmark> children;
  bool as_action = false;  // the destination inside a go-to action instead of /Dest
};

struct FixtureDocument {
  std::vector<FixturePage> pages;
  std::vector<FixtureBookmark> outline;
  bool outline_cycle = false;  // the last top-level bookmark's /Next points to the first
  std::optional<std::string> author, title, creation_date;
};

// Text operators for Helvetica (font /F1) at user-space position x, y (y up). `render_mode` 3
// draws the text invisibly.
std::string text_at(float x, float y, float size, const std::string& text, int render_mode = 0);
// A PDF string literal with the needed escapes.
std::string pdf_string(const std::string& text);

std::string build_pdf(const FixtureDocument& doc);
// The document rewritten with AES-256 encryption and the user password `password`.
std::string encrypt_pdf(const std::string& pdf, const std::string& password);

// `count` filled outlines of letters, as a printer driver or `gs -dNoOutputFonts` draws text:
// rounded shapes of 6 x 8 points, 9 points apart in rows of 50 going down from (x, y) (y up).
std::string letter_outlines(float x, float y, int count);

// Lines of ordinary words filling a page from the top.
std::string paragraph(float x, float top_y, const std::vector<std::string>& lines, float size = 12);

// Writes `bytes` to a new file under the test's temporary folder and returns its path.
std::filesystem::path write_temp_file(const std::string& name, const std::string& bytes);

// The PDF files directly in `folder` (the shared odd PDFs, say), sorted by name.
std::vector<std::filesystem::path> pdf_files_in(const std::filesystem::path& folder);

// The ready-made fixtures of the extraction tests.
FixtureDocument plain_text_document();
FixtureDocument rotated_document();
FixtureDocument ligature_document();
FixtureDocument scanned_document();
FixtureDocument invisible_text_document();
FixtureDocument vector_paths_document();
FixtureDocument outline_cycle_document();

}  // namespace vorn::testing
