#pragma once
// The MuPDF handles behind Engine, Document and Page, and the small helpers that the engine's
// files share. Only the .cpp files of core/pdf include this header (and with it MuPDF's).
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "core/pdf/engine.h"

namespace vorn::pdf {

// No single block may be larger than this: 8,192 x 8,192 pixels of four bytes, more than a page
// drawn at the largest render size or at OCR resolution takes. A few bytes of a file can declare
// an image of billions of pixels, and its decoder asks for them in one piece: asking fails at
// once, the image is left out of its page and the rest of the page is read.
inline constexpr std::size_t kMaxBlockBytes = std::size_t{256} << 20;

// What the allocations of one engine hold, and the most they may hold while a page is read: 0
// while no page is, or when no page bound is set (set_page_read_bound).
struct MemoryAccount {
  std::atomic<std::size_t> live{0};
  std::atomic<std::size_t> limit{0};
};

// The allocator of an engine's MuPDF context: its blocks are charged to `account` and count
// against the allocation ceiling.
fz_alloc_context counted_allocator(MemoryAccount& account);
// An engine that goes is no longer the one this thread's OpenJPEG blocks are charged to.
void forget_account(const MemoryAccount& account);
// Bounds the reading of a page about to be loaded from what the engine holds now: what earlier
// pages left in its caches is not charged to this one.
void start_page_read(MemoryAccount& account);
// Charges `bytes` that a page's reading holds outside the engine to `account`, against the page
// bound and the ceiling as the engine's own blocks are; false, counted as a refusal of the bound
// that had no room, when they do not fit. `release_outside_bytes` gives them back.
bool charge_outside_bytes(MemoryAccount& account, std::size_t bytes);
// Charges `unit` bytes for each of the first of `count` items there is room for, with `spare`
// more left free for each beside it, and returns how many that is; a refusal, as above, when it
// is fewer than `count`.
std::size_t charge_outside_units(MemoryAccount& account, std::size_t count, std::size_t unit,
                                 std::size_t spare);
// What the text device takes in the engine for a character it holds, at most (bench/page-char-cost
// measures 73 to 150 bytes).
inline constexpr std::size_t kEngineBytesPerChar = 160;
void release_outside_bytes(MemoryAccount& account, std::size_t bytes);

// What the engine allocating on this thread may still take, and the bound that leaves it least.
struct MemoryRoom {
  enum class Bound { None, Ceiling, Page };
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
  std::size_t bound = 0;
  Bound what = Bound::None;
};
MemoryRoom memory_room();

// Whether a JPEG 2000 picture of that size whose components decode to those sizes (four bytes a
// sample) fits: each component in one block, all of them in what the engine may still take. One
// that does not is logged as left out, with the bound it would pass.
struct PictureSize {
  std::uint64_t width = 0, height = 0;
};
bool jpx_decoding_fits(PictureSize picture, std::span<const PictureSize> components);

struct Engine::Context {
  MemoryAccount account;
  fz_alloc_context alloc{};  // the counted allocator, charging `account`
  fz_context* ctx = nullptr;
  ~Context();
};

struct Document::State {
  std::shared_ptr<Engine::Context> context;
  std::shared_ptr<const std::string> bytes;  // the memory a document opened from memory reads
  fz_document* doc = nullptr;
  int page_count = 0;
  bool page_tree_cached = false;  // the engine's page map is loaded and must be dropped
  ~State();
};

struct Page::State {
  std::shared_ptr<Document::State> document;
  fz_page* page = nullptr;
  // What the characters last read from the page, and what is made of them, are charged for
  // (read_chars), until the page goes.
  std::size_t outside_bytes = 0;
  Rect bounds;                    // fz space: rotation applied, y down; the origin need not be 0, 0
  fz_matrix to_fz = fz_identity;  // user space -> fz space
  ~State();
};

inline Rect to_rect(fz_rect r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }
inline Point to_point(fz_point p) { return Point{p.x, p.y}; }

// The message of the MuPDF error just caught.
inline std::string caught(fz_context* ctx) {
  const char* m = fz_caught_message(ctx);
  return (m && *m) ? std::string(m) : std::string("unknown MuPDF error");
}

// ---- A page's glyphs (page_glyphs.cpp, page_content.cpp) ---------------------------------------

// Control characters are no text: a glyph the file or its name maps to one (a check box's tick
// read through a Zapf Dingbats name) is taken as mapped to none.
inline bool is_control_char(int c) {
  return (c >= 0 && c < 0x20 && !(c >= 0x09 && c <= 0x0D)) || (c >= 0x7F && c <= 0x9F);
}

// The characters a glyph name gives by the Adobe Glyph List's rules: the list's own names,
// "uniXXXX" (one or more groups of four hexadecimal digits), "uXXXX" to "uXXXXXX", and ligatures
// of such components joined by underscores ("f_f_i"); a variant's suffix after a full stop is
// left out. A name that is none of these may spell a char's Unicode name
// (chars_of_character_name). Empty when it does not.
std::u32string chars_of_glyph_name(std::string_view name);

// The ideograph a radical of the CJK Radicals Supplement stands for; `c` itself when it is none.
char32_t ideograph_of_radical(char32_t c);

// Where the pen ends after a glyph, by the file's widths, for glyphs whose font moves it
// otherwise (or whose char takes the room of glyphs drawn after it): keyed by the glyph's font,
// its char and its origin on the page, as the text device places it (a mark may stand where its
// letter does).
class GlyphAdvances {
 public:
  // `by_widths`: the advance is the file's width of the glyph, where the font's program gives
  // another: it stands only where the file places the font's glyphs by those widths (`vote`).
  void add(const fz_font* font, int c, fz_point origin, fz_point advance, bool by_widths = false) {
    advances_[key(font, c, origin)] = Advance{advance, by_widths};
  }
  // Where two glyphs of a font follow each other, whether the file's widths or the font
  // program's account for the step between them: a file may place glyphs by either (LuaTeX by
  // kerns, to the program's widths, where the file's are off).
  void vote(const fz_font* font, bool file_widths) {
    auto& [file, program] = votes_[font];
    ++(file_widths ? file : program);
  }
  bool places_by_file_widths(const fz_font* font) const {
    const auto found = votes_.find(font);
    return found == votes_.end() || found->second.first >= found->second.second;
  }
  // A char the text device places where its pen stands after the glyph before, taking no room:
  // a further char of that glyph (a ligature's next letter).
  void add_continuation(const fz_font* font, int c, fz_point origin) {
    continuations_.insert(key(font, c, origin));
  }
  bool continues(const fz_font* font, int c, fz_point origin) const {
    return !continuations_.empty() && continuations_.contains(key(font, c, origin));
  }
  std::optional<fz_point> find(const fz_font* font, int c, fz_point origin) const {
    if (advances_.empty()) return std::nullopt;
    const auto found = advances_.find(key(font, c, origin));
    if (found == advances_.end()) return std::nullopt;
    if (found->second.by_widths && !places_by_file_widths(font)) return std::nullopt;
    return found->second.advance;
  }

 private:
  struct Key {
    const fz_font* font;
    int c;
    std::int64_t x, y;  // hundredths of a point
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.font) ^ (std::hash<std::int64_t>()(k.x) * 31) ^
             (std::hash<std::int64_t>()(k.y) * 1009) ^ (std::hash<int>()(k.c) * 7919);
    }
  };
  // The char as the text device keeps it: a ligature's first letter (its others follow with no
  // advance), any space as a space.
  static int kept_char(int c) {
    if (c >= 0xFB00 && c <= 0xFB04) return 'f';
    if (c == 0xFB05 || c == 0xFB06) return 's';
    if (c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
        c == 0x205F || c == 0x3000) {
      return ' ';
    }
    return c;
  }
  static std::int64_t hundredths(float v) {
    const double scaled = double(v) * 100;
    return static_cast<std::int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
  }
  static Key key(const fz_font* font, int c, fz_point p) {
    return Key{font, kept_char(c), hundredths(p.x), hundredths(p.y)};
  }
  struct Advance {
    fz_point advance;
    bool by_widths;
  };
  std::unordered_map<Key, Advance, KeyHash> advances_;
  std::unordered_map<const fz_font*, std::pair<int, int>> votes_;  // file, program
  std::unordered_set<Key, KeyHash> continuations_;
};

// The most chars an /ActualText span's text keeps: this many for each glyph it covers, more than
// the letters of the longest ligature (an Arabic phrase drawn as one glyph has eighteen), and
// kMinSpanChars however few its glyphs (an icon that copies as the command line it stands for).
inline constexpr std::size_t kMaxSpanCharsPerGlyph = 32;
inline constexpr std::size_t kMinSpanChars = 256;

// What the text device is to read for the glyphs the interpreter draws: the text an /ActualText
// span gives for the glyphs it covers, a glyph the file maps to no character (or to a control
// character, or to a ligature's first letter) read by its name, a blank glyph mapped to nothing
// read as a space. Advances by the file's widths go to `advances`.
class GlyphReader {
 public:
  explicit GlyphReader(GlyphAdvances& advances);
  ~GlyphReader();
  GlyphReader(const GlyphReader&) = delete;
  GlyphReader& operator=(const GlyphReader&) = delete;

  // The text the device is to read for `text` (a reference of its own), or none while an
  // /ActualText span holds it.
  fz_text* read(fz_context* ctx, const fz_text* text, fz_matrix ctm);
  void begin_actual_text(std::u32string chars);
  // Where the pen ends after a char the page draws otherwise than by a glyph of a font.
  void note_glyph_advance(const fz_font* font, int c, fz_point origin, fz_point advance) {
    advances_.add(font, c, origin, advance);
  }
  // Inside a /ReversedChars sequence: right-to-left text comes in the order it shows.
  void set_reversed_chars(bool reversed) { reversed_chars_ = reversed; }
  bool in_actual_text() const { return in_span_; }
  // What the span covered, its text over its glyphs, each with its ctm (references of their own).
  // A span's text longer than its glyphs could show (kMaxSpanCharsPerGlyph a glyph, at least
  // kMinSpanChars) is cut there.
  std::vector<std::pair<fz_text*, fz_matrix>> end_actual_text(fz_context* ctx);
  // Ends the span without its text: what it covered as drawn (references of their own), to be
  // read again.
  std::vector<std::pair<fz_text*, fz_matrix>> drop_actual_text();
  // A text could not be made (out of memory).
  bool failed() const { return failed_; }
  // The font the page's content sets, as the file describes it (its widths by code).
  void note_font(fz_context* ctx, pdf_font_desc* desc);
  // Gives back what the reader holds of the engine's (texts held for a span, fonts).
  void release(fz_context* ctx);
  // How many times its size a font's em is: 1 but for a Type 3 font whose widths tell another
  // em. `fit_to_em` gives a char of such a font that em as its size, and its box the height of
  // its type.
  float em_of_size(const fz_font* font);
  void fit_to_em(fz_stext_char& ch);

 private:
  struct Item;
  struct FontFacts;
  FontFacts& facts(const fz_font* font) {
    return font == last_font_ && last_facts_ ? *last_facts_ : facts_of_another(font);
  }
  FontFacts& facts_of_another(const fz_font* font);
  float file_width(fz_context* ctx, fz_font* font, int gid);
  bool blank_space_glyph(fz_context* ctx, fz_font* font, int gid);
  void release_held(fz_context* ctx);
  const std::u32string* named_chars(fz_context* ctx, fz_font* font, int gid);
  bool ligature_name(fz_context* ctx, fz_font* font, int gid);
  const std::u32string* reading_of(fz_context* ctx, const fz_text_span& span, int i);
  bool mapped_to_line_end(const fz_font& font, int gid);
  void note_advance(fz_context* ctx, fz_font* font, int gid, int ucs, const fz_matrix& span_trm,
                    float x, float y, fz_matrix ctm);
  void note_advance(fz_context* ctx, const Item& item, fz_matrix ctm);
  void note_continuations(fz_context* ctx, const fz_text_span& span, int i, fz_matrix ctm);
  void vote_on_widths(fz_context* ctx, const fz_text_span& span);
  float pen_width(fz_context* ctx, fz_font* font, int gid);
  void push(const fz_text_span& span, const fz_text_item& it, int gid, int ucs);
  fz_text* build(fz_context* ctx);

  GlyphAdvances& advances_;
  std::vector<Item> items_;
  std::u32string reading_;
  std::vector<std::unique_ptr<FontFacts>> fonts_;
  FontFacts* last_facts_ = nullptr;
  const fz_font* last_font_ = nullptr;
  std::vector<std::pair<fz_text*, fz_matrix>> held_;
  std::u32string span_chars_;
  bool in_span_ = false;
  bool reversed_chars_ = false;
  bool failed_ = false;
  // Where the last glyph handed on stands on the page.
  fz_point last_origin_{};
  bool has_last_ = false;
};

// A device that hands the text `reader` reads to `target` (and nothing else: it serves the text
// device). What its characters will take outside the engine (kOutsideBytesPerChar each) is
// charged to `account` before they are handed on and added up in `charged`: where that does not
// fit, the reading fails as out of memory with the characters handed on so far in `target`.
fz_device* new_glyph_device(fz_context* ctx, fz_device* target, GlyphReader& reader,
                            MemoryAccount& account, std::size_t& charged);

// Runs the page's contents and what its form fields show through `dev`, a glyph device: the
// contents by an interpreter that tells it where /ActualText spans begin and end.
void run_page_text(fz_context* ctx, fz_page* page, fz_device* dev);

}  // namespace vorn::pdf
