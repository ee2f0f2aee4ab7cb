#pragma once
// The PDF engine: the one place that talks to MuPDF. Everything here is plain C++; MuPDF's
// own types and its setjmp-based errors stay inside the .cpp files of this folder.
//
// Coordinates: page space is the page as it is shown, in points, with the page's rotation
// applied, the origin at the top-left corner and y growing downwards.
//
// Threads: an Engine owns one MuPDF context and must be used by one thread at a time;
// documents and pages keep their engine alive and share its thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace vorn::pdf {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A glyph's box as it stands, turned with its line: the corners at its lower left, lower right,
// upper left and upper right as the glyph reads.
struct Quad {
  Point ll, lr, ul, ur;
};

// One character of a page's text layer, in reading order.
struct TextChar {
  char32_t code = 0;
  Rect box;       // bounding box of the glyph in page space
  Rect user_box;  // the same in the page's own user space (before rotation, y up)
  // The glyph's own box in the page's own user space. On a tilted line `user_box` is far
  // larger than the glyph: it holds the turned glyph upright.
  Quad user_quad;
  float size = 0;  // font size as drawn
  // The glyph's origin in the page's own user space (y up): a point of the line the glyph stands
  // on. Glyphs of one line stand on one line however tall their fonts make their boxes.
  Point origin;
  // The glyph's advance from its origin (in user space): where the pen ends along the line.
  // Unlike the box, origin and advance do not widen with a slanted font's overhang, so the gap
  // between two glyphs is the one the file positions them by.
  float advance_x = 0, advance_y = 0;
  // Writing direction of the char's line in the page's own user space (before the page's
  // rotation, y up), so upright text of a rotated page still runs along (1, 0).
  float dir_x = 1;
  float dir_y = 0;
  bool starts_line = false;  // first char of a line (or of a block)
  bool vertical = false;     // its line is written top to bottom (vertical writing)
  std::uint32_t font = 0;    // tells the page's fonts apart: the same number, the same font
  // First char of a new box of the word before it: the rest of a word broken at a line's end,
  // or a raised or lowered part of a word (see reading_order.h).
  bool starts_piece = false;
  // A hyphen between two letters at a line's end: its page read it as the break of one word or
  // a compound's own, and the whole document reads it again (`settle_guessed_breaks`).
  bool guessed_break = false;
  // A further char of the glyph before it: a ligature's next letter (the file's map gives the
  // glyph several chars). It keeps its place after that char whatever the line's order.
  bool continues_glyph = false;
};

struct ImageObject {
  Rect bounds;  // page space
  int pixel_width = 0;
  int pixel_height = 0;
  // Drawn a quarter turn round: its rows run down the page, its pixel_width along the page's
  // height.
  bool quarter_turned = false;
};

// What a page draws, as counted by a pass of our own device over its content.
struct PageObjects {
  std::vector<ImageObject> images;
  int path_count = 0;       // painted vector paths (a filled and stroked path counts once)
  int form_count = 0;       // form XObjects in the page's resources
  int visible_chars = 0;    // text drawn with a visible render mode
  int invisible_chars = 0;  // text drawn in render mode 3 (neither filled nor stroked)
  int shade_count = 0;
  // Outlines of filled paths the size of a letter (see kLetterShapeSides): text drawn as shapes
  // (a printer driver's glyphs, text turned into outlines) fills one or more per letter.
  int letter_shapes = 0;
};

// The sides, in points, of a filled outline that may be a letter: its longer side between these.
// A period is smaller; a rule, a box or a slide's frame is larger.
inline constexpr float kLetterShapeSides[2] = {1.0f, 150.0f};

// Pixels as red, green, blue, alpha bytes, rows from the top, no padding.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One bookmark as the outline walk meets it.
struct Bookmark {
  std::string title;    // UTF-8 as stored (not cleaned)
  int page_index = -1;  // 0-based destination page, -1 when none resolves
  int depth = 0;
};

// The text of a run of characters: lines joined with "\n"; codes that are not Unicode
// scalar values become U+FFFD; a soft hyphen (U+00AD, a hyphen only a line break shows) is left
// out, so the word it broke reads whole. With `keep_guessed_breaks`, a guessed break becomes
// U+00AD in the text whichever way the page guessed it, for `settle_guessed_breaks`.
std::string text_of_chars(const std::vector<TextChar>& chars, bool keep_guessed_breaks = false);

// What a character of a page's text holds outside the engine while the page is read, at most:
// its TextChar as read, its copies in the reading order's lines and words and in the order
// written out, its share of the page's words and text. Measured (bench/page-char-cost) on pages
// of 170,000 and 305,000 characters and on the densest page of the documentation corpus (116,555),
// what a character holds resident outside the engine at the page's peak is 410 to 520 bytes (the
// engine's own is 70 to 130 more), the blocks allocated for it 570 to 680.
inline constexpr std::size_t kOutsideBytesPerChar = 512;

class Engine;
class Page;

// A handle to an open document; copies share it and the last one closes it.
class Document {
 public:
  Document(const Document&);
  Document& operator=(const Document&);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  int page_count() const;
  // Whether the engine had to rebuild a damaged cross-reference table, at opening or later
  // while reading objects.
  bool was_repaired() const;
  Result<Page> load_page(int index) const;
  // An entry of the Info dictionary ("Author", "Title", "CreationDate") as UTF-8; none when
  // missing or empty.
  std::optional<std::string> info_entry(const char* key) const;
  // Walks the bookmark tree depth first (children before siblings). `visit` is called for
  // every bookmark popped that was not met before and returns false to stop the walk;
  // `max_visits` bounds the number of popped items, repeats included. False when the walk
  // stopped before the tree's end (at `max_visits`, or where `visit` asked).
  bool walk_bookmarks(int max_visits, const std::function<bool(const Bookmark&)>& visit) const;

 private:
  friend class Engine;
  friend class Page;
  struct State;
  explicit Document(std::shared_ptr<State> state);
  void cache_page_tree();
  std::shared_ptr<State> state_;
};

// Lets a render be given up while it runs, from another thread or a signal handler: abort()
// writes one flag that the renderer polls as it draws.
class RenderCookie {
 public:
  RenderCookie();
  ~RenderCookie();
  RenderCookie(const RenderCookie&) = delete;
  RenderCookie& operator=(const RenderCookie&) = delete;
  void abort() noexcept;
  bool aborted() const noexcept;
  // Clears the flag for the next render.
  void reset() noexcept;

 private:
  friend class Page;
  struct State;
  std::unique_ptr<State> state_;
};

class Page {
 public:
  Page(Page&&) noexcept;
  Page& operator=(Page&&) noexcept;
  ~Page();

  float width() const;
  float height() const;
  // The text layer as the engine reads it, characters in the order of its lines (ligatures
  // expanded). Without `guessed_spaces` only the spaces the file itself draws are reported, not
  // those guessed from gaps between glyphs. What the characters and the words, lines and text
  // made of them take outside the engine is charged to the page's reading as the characters are
  // read, until the page goes (kOutsideBytesPerChar a character). A page whose reading meets the
  // page bound or the ceiling keeps the characters read up to there, the first the page draws:
  // bound_met_since tells such a cut page from a whole one.
  Result<std::vector<TextChar>> read_chars(bool guessed_spaces = true) const;
  // The text layer as a reader reads it: order_for_reading (reading_order.h) of the engine's
  // characters. What the index stores, the viewer's words and its marks all come from this.
  Result<std::vector<TextChar>> read_text_chars() const;
  // A point of the page's user space (y up, before rotation) in page space.
  void user_to_page(float x, float y, float& px, float& py) const;
  // The page's text in reading order: text_of_chars of read_text_chars().
  Result<std::string> read_text() const;
  Result<PageObjects> scan_objects() const;
  // Renders the whole page scaled to `width` x `height` pixels on opaque white. With a cookie
  // that is aborted meanwhile the render stops early and fails.
  Result<Bitmap> render(int width, int height, RenderCookie* cookie = nullptr) const;
  // Renders only `box` of the page as it would appear in a `page_width` x `page_height`
  // rendering.
  Result<Bitmap> render_area(int page_width, int page_height, PixelBox box,
                             RenderCookie* cookie = nullptr) const;

 private:
  friend class Document;
  struct State;
  explicit Page(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A ceiling on the bytes every MuPDF context of this process holds at once: an allocation past it
// fails as out of memory (the page or document at hand fails, the process lives on) instead of
// growing until the system kills the process. 0, the start value, means none.
void set_allocation_ceiling(std::size_t bytes);
std::size_t allocation_ceiling();
// The bytes MuPDF holds right now, for tests and logs.
std::size_t allocated_bytes();
// The most MuPDF held at once since the last call (or the start); the next period starts at what
// it holds now.
std::size_t take_peak_allocated_bytes();
// What the reading of one page may take on top of what its engine held when the page was loaded
// (Document::load_page), below the ceiling: past it an allocation of that engine fails as out of
// memory. What earlier pages left in the engine's caches, the document's own tables and what
// other engines hold are not charged to the page, so a page gets the same verdict in any
// document and beside any other reading. 0, the start value, means none.
void set_page_read_bound(std::size_t bytes);
std::size_t page_read_bound();
// While one lives on a thread, the pages that thread reads take at most 1/`ways` of the page
// bound: the threads that read one document's pages side by side share one bound between them.
class PageBoundShare {
 public:
  explicit PageBoundShare(unsigned ways);
  ~PageBoundShare();
  PageBoundShare(const PageBoundShare&) = delete;
  PageBoundShare& operator=(const PageBoundShare&) = delete;

 private:
  std::size_t before_;
};
// How many allocations the ceiling or the page bound refused so far on the calling thread (all of
// them, and those of the ceiling), and which bound a read after `before` met: the ceiling where it
// refused anything meanwhile. A read that fails while they rise failed for want of memory, not
// because the file is damaged.
struct RefusalCount {
  std::uint64_t all = 0;
  std::uint64_t ceiling = 0;
};
enum class MemoryBoundMet { None, Page, Ceiling };
RefusalCount count_refusals();
MemoryBoundMet bound_met_since(const RefusalCount& before);

class Engine {
 public:
  // MuPDF's cache of decoded fonts and images: enough for the pages of one document, small
  // enough for a worker's memory budget.
  static constexpr std::size_t kDefaultStoreBytes = std::size_t{64} << 20;
  // A new engine with its own MuPDF context, whose cache of decoded resources holds at most
  // `store_bytes`.
  static Result<std::shared_ptr<Engine>> create(std::size_t store_bytes = kDefaultStoreBytes);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens a document from bytes in memory; the document keeps the bytes alive.
  Result<Document> open_memory(std::shared_ptr<const std::string> bytes);
  // Opens a document read from the file as needed (never held whole in memory).
  Result<Document> open_file(const std::filesystem::path& path);

  struct Context;

 private:
  Engine();
  std::shared_ptr<Context> context_;
};

}  // namespace vorn::pdf
