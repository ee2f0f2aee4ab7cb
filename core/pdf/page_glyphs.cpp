// What a page's glyphs say, as the glyph device hands them to the engine's text device
// (page_content.cpp): the text an /ActualText span gives for the glyphs it covers, laid over their
// room in the text's order; the chars a font's glyph names give where the file maps a glyph to
// none or the engine cut a ligature's name short; a blank glyph mapped to nothing as a space, no
// control characters, a radical as its ideograph; and where the pen ends after each glyph, by the
// file's widths where the file places the font's glyphs by them. The fz_try rule of engine.cpp
// holds here too: inside a block only MuPDF calls and plain C values; C++ code runs outside the
// blocks and never lets an exception reach MuPDF's C frames.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "core/pdf/engine_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

constexpr int kUnmapped = 0xFFFD;

// A font's program and the file's widths part by more than this (in ems) where the file moved the
// pen by its own width: a word processor that embeds a Type 1 font it converted gives every glyph
// of the program one em.
constexpr float kWidthsDisagree = 0.01f;
// A glyph whose ink reaches this many ems past the end of the file's width for it is no glyph
// the file's widths place (a drop cap its program draws several ems wide beside the lines it
// stands by): the program's advance ends it.
constexpr float kInkPastWidth = 1.0f;

// A glyph that draws nothing is a space where it moves the pen by this much at least (in ems);
// a box smaller than kInkless (in ems) draws nothing.
constexpr float kMinSpaceWidth = 0.1f;
constexpr float kInkless = 0.001f;

// The glyphs of an /ActualText span stand on one line where their origins lie within this share
// of the font size across it.
constexpr float kSpanLineSlack = 0.25f;

// A text font's letters are about this many ems wide, and its box reaches from a fifth of an em
// below the baseline to four fifths above (em_of_size).
constexpr float kLetterWidth = 0.5f;
constexpr float kAscent = 0.8f, kDescent = -0.2f;
constexpr float kEmOfSizeSlack = 2.0f;

// MuPDF calls that may throw, each caught: false when it failed.
bool advance_of(fz_context* ctx, fz_font* font, int gid, float& advance) {
  float a = 0;
  int failed = 0;
  fz_var(a);
  fz_try(ctx) { a = fz_advance_glyph(ctx, font, gid, 0); }
  fz_catch(ctx) { failed = 1; }
  advance = a;
  return !failed;
}

}  // namespace

// ---- The glyphs of a page as the text device is to read them -----------------------------------

struct GlyphReader::Item {
  fz_font* font;
  fz_matrix trm;
  int gid;
  int ucs;
  int wmode;
  int bidi;
  fz_bidi_direction markup_dir;
  fz_text_language language;
};

// What the reader knows of a font's glyphs, by glyph number: whether its program moves the pen
// as the file's widths do, and what its name gives; and the font as the file describes it (its
// widths by code), where the page's own content set it.
struct GlyphReader::FontFacts {
  static constexpr std::uint8_t kWidthKnown = 1, kWidthsDiffer = 2, kNameKnown = 4, kNamed = 8,
                                kAsMapped = 16, kByName = 32;
  const fz_font* font = nullptr;
  pdf_font_desc* desc = nullptr;  // a reference of its own
  bool widths_differ = false;     // for some glyph
  float em_of_size = 0;           // a Type 3 font's (em_of_size); 0 until read
  std::vector<std::uint8_t> state;
  std::unordered_map<int, std::u32string> names;  // of the glyphs whose names give chars
  // The code (the CID) that draws each glyph: -1 none, -2 several.
  std::vector<int> code_of_gid;
  // The width of a glyph drawn by several codes, where their widths agree; -1 where not.
  std::unordered_map<int, float> shared_widths;
  std::uint8_t& at(int gid) {
    if (static_cast<std::size_t>(gid) >= state.size())
      state.resize(static_cast<std::size_t>(gid) + 1);
    return state[static_cast<std::size_t>(gid)];
  }
  int code_of(int gid) {
    if (!desc->cid_to_gid) return gid;  // CIDs are glyph numbers
    if (code_of_gid.empty()) {
      for (std::size_t cid = 0; cid < desc->cid_to_gid_len; ++cid) {
        const std::size_t g = desc->cid_to_gid[cid];
        if (g >= code_of_gid.size()) code_of_gid.resize(g + 1, -1);
        int& code = code_of_gid[g];
        code = code == -1 ? static_cast<int>(cid) : -2;
      }
    }
    return static_cast<std::size_t>(gid) < code_of_gid.size() ? code_of_gid[gid] : -1;
  }
};

GlyphReader::GlyphReader(GlyphAdvances& advances) : advances_(advances) {}

GlyphReader::~GlyphReader() = default;

void GlyphReader::release_held(fz_context* ctx) {
  for (auto& [text, ctm] : held_) fz_drop_text(ctx, text);
  held_.clear();
}

void GlyphReader::release(fz_context* ctx) {
  release_held(ctx);
  for (auto& f : fonts_) {
    pdf_drop_font(ctx, f->desc);
    f->desc = nullptr;
  }
}

void GlyphReader::note_font(fz_context* ctx, pdf_font_desc* desc) {
  if (!desc || !desc->font) return;
  FontFacts& f = facts(desc->font);
  if (!f.desc) f.desc = pdf_keep_font(ctx, desc);
}

// The glyph's advance in ems as the file moves the pen: by its widths where the file describes
// the font to the reader (a glyph drawn by one code), else by the font's program. (The engine's
// own table of widths by glyph is not the file's for fonts with an encoding of their own.)
float GlyphReader::file_width(fz_context* ctx, fz_font* font, int gid) {
  FontFacts& f = facts(font);
  // A substitute font the engine stretches to the file's widths already.
  if (f.desc && gid > 0 && !font->flags.ft_substitute) {
    const int code = f.code_of(gid);
    if (code >= 0) return static_cast<float>(pdf_lookup_hmtx(ctx, f.desc, code).w) / 1000.0f;
    // Drawn by several codes (an encoding of its own gives a glyph two places, and a width of
    // none to the one it does not use): their widths, the unused ones left out, where they agree.
    if (code == -2) {
      const auto known = f.shared_widths.find(gid);
      if (known != f.shared_widths.end()) {
        if (known->second >= 0) return known->second;
      } else {
        float shared = -1;
        bool agree = true;
        for (std::size_t cid = 0; cid < f.desc->cid_to_gid_len && agree; ++cid) {
          if (f.desc->cid_to_gid[cid] != gid) continue;
          const int w = pdf_lookup_hmtx(ctx, f.desc, static_cast<int>(cid)).w;
          if (w == 0) continue;
          const float width = static_cast<float>(w) / 1000.0f;
          agree = shared < 0 || std::fabs(shared - width) < 0.001f;
          shared = width;
        }
        f.shared_widths[gid] = agree ? shared : -1.0f;
        if (agree && shared >= 0) return shared;
      }
    }
  }
  float width = 0;
  return advance_of(ctx, font, gid, width) ? width : 0.0f;
}

// Whether the glyph draws nothing (the engine gives such a glyph a box of no size) and moves the
// pen by a space's width at least: a space, whatever the file maps it to. The font's .notdef
// stands for a glyph the font lacks, not for a space.
namespace {

// Whether the glyph's ink reaches right of `x` (in ems).
bool inks_past(fz_context* ctx, fz_font* font, int gid, float x) {
  fz_rect r{};
  int failed = 0;
  fz_var(r);
  fz_try(ctx) { r = fz_bound_glyph(ctx, font, gid, fz_identity); }
  fz_catch(ctx) { failed = 1; }
  return !failed && r.x1 > x;
}

}  // namespace

bool GlyphReader::blank_space_glyph(fz_context* ctx, fz_font* font, int gid) {
  if (gid <= 0 || pen_width(ctx, font, gid) < kMinSpaceWidth) return false;
  fz_rect r{};
  int failed = 0;
  fz_var(r);
  fz_try(ctx) { r = fz_bound_glyph(ctx, font, gid, fz_identity); }
  fz_catch(ctx) { failed = 1; }
  return !failed && !(r.x1 - r.x0 > kInkless && r.y1 - r.y0 > kInkless);
}

GlyphReader::FontFacts& GlyphReader::facts_of_another(const fz_font* font) {
  last_font_ = font;
  for (auto& f : fonts_) {
    if (f->font == font) return *(last_facts_ = f.get());
  }
  fonts_.push_back(std::make_unique<FontFacts>());
  fonts_.back()->font = font;
  return *(last_facts_ = fonts_.back().get());
}

// The chars the glyph's name gives; none when it gives none (or a control character).
const std::u32string* GlyphReader::named_chars(fz_context* ctx, fz_font* font, int gid) {
  FontFacts& f = facts(font);
  std::uint8_t& state = f.at(gid);
  if (!(state & FontFacts::kNameKnown)) {
    state |= FontFacts::kNameKnown;
    char name[64] = "";
    int failed = 0;
    fz_try(ctx) { fz_get_glyph_name(ctx, font, gid, name, static_cast<int>(sizeof name)); }
    fz_catch(ctx) { failed = 1; }
    std::u32string chars = failed ? std::u32string() : chars_of_glyph_name(name);
    if (!chars.empty() && std::none_of(chars.begin(), chars.end(),
                                       [](char32_t c) { return is_control_char(int(c)); })) {
      f.names.emplace(gid, std::move(chars));
      state |= FontFacts::kNamed;
    }
  }
  if (!(state & FontFacts::kNamed)) return nullptr;
  return &f.names.at(gid);
}

// Whether the glyph's name joins components by underscores (before any variant's suffix).
bool GlyphReader::ligature_name(fz_context* ctx, fz_font* font, int gid) {
  char name[64] = "";
  int failed = 0;
  fz_try(ctx) { fz_get_glyph_name(ctx, font, gid, name, static_cast<int>(sizeof name)); }
  fz_catch(ctx) { failed = 1; }
  const char* underscore = std::strchr(name, '_');
  const char* stop = std::strchr(name, '.');
  return !failed && underscore && (!stop || underscore < stop);
}

// The glyph's advance by the file's widths, where the font's program moves the pen otherwise.
void GlyphReader::note_advance(fz_context* ctx, fz_font* font, int gid, int ucs,
                               const fz_matrix& span_trm, float x, float y, fz_matrix ctm) {
  if (gid <= 0 || !font->ft_face || font->flags.ft_substitute) return;
  FontFacts& f = facts(font);
  if (!f.desc) return;
  std::uint8_t& state = f.at(gid);
  if (!(state & FontFacts::kWidthKnown)) {
    state |= FontFacts::kWidthKnown;
    float program = 0;
    const float file = file_width(ctx, font, gid);
    if (advance_of(ctx, font, gid, program) && std::fabs(file - program) > kWidthsDisagree &&
        !inks_past(ctx, font, gid, file + kInkPastWidth)) {
      state |= FontFacts::kWidthsDiffer;
      f.widths_differ = true;
    }
  }
  if (!(state & FontFacts::kWidthsDiffer)) return;
  fz_matrix trm = span_trm;
  trm.e = x;
  trm.f = y;
  trm = fz_concat(trm, ctm);
  advances_.add(font, ucs, fz_make_point(trm.e, trm.f),
                fz_transform_vector(fz_make_point(file_width(ctx, font, gid), 0), trm), true);
}

// The steps between the glyphs of a span whose widths disagree: each tells whether the file
// placed them by its own widths or by the font program's.
void GlyphReader::vote_on_widths(fz_context* ctx, const fz_text_span& span) {
  fz_font* font = span.font;
  if (span.wmode != 0 || !font->ft_face || font->flags.ft_substitute) return;
  FontFacts& f = facts(font);
  if (!f.desc || !f.widths_differ) return;
  const float em2 = span.trm.a * span.trm.a + span.trm.b * span.trm.b;
  if (!(em2 > 0)) return;
  int previous = -1;
  for (int i = 0; i < span.len; ++i) {
    if (span.items[i].gid < 0) continue;
    if (previous >= 0) {
      const fz_text_item& a = span.items[previous];
      const fz_text_item& b = span.items[i];
      // The step along the line in ems; a glyph drawn left of the one before (right-to-left
      // text) ends where that one starts.
      const float step = ((b.x - a.x) * span.trm.a + (b.y - a.y) * span.trm.b) / em2;
      const int gid = step >= 0 ? a.gid : b.gid;
      const std::uint8_t state = gid > 0 ? f.at(gid) : 0;
      if (state & FontFacts::kWidthsDiffer) {
        float program = 0;
        if (advance_of(ctx, font, gid, program)) {
          const float file = file_width(ctx, font, gid);
          const float d = std::fabs(step);
          advances_.vote(font, std::fabs(d - file) < std::fabs(d - program));
        }
      }
    }
    previous = i;
  }
}

// The glyph's advance as far as the file's steps tell so far: by the file's widths or by the
// font program's.
float GlyphReader::pen_width(fz_context* ctx, fz_font* font, int gid) {
  if (advances_.places_by_file_widths(font)) return file_width(ctx, font, gid);
  float width = 0;
  return advance_of(ctx, font, gid, width) ? width : 0.0f;
}

// A Type 3 font's glyph space is its producer's own, and the size it is set at need not be its
// em: Ghostscript writes a PK font's bitmaps in 100 units to the em of 12 pt type and sets them at
// 0.12, a mainframe's PDF library draws letters a tenth of the size it sets. Its letters are about
// half an em wide, as in other fonts: the median of its widths tells its em. A font whose widths
// tell about the size set (within twice or half of it) is taken as set at its size.
float GlyphReader::em_of_size(const fz_font* font) {
  // The engine keeps a glyph's procedure or, once it has run it, its display list.
  if (!font->t3widths || !(font->t3procs || font->t3lists)) return 1.0f;
  FontFacts& f = facts(font);
  if (f.em_of_size > 0) return f.em_of_size;
  std::vector<float> widths;
  for (int code = 0; code < 256; ++code) {
    const float w = std::fabs(font->t3widths[code]);
    const bool drawn =
        (font->t3procs && font->t3procs[code]) || (font->t3lists && font->t3lists[code]);
    if (drawn && std::isfinite(w) && w > 0) widths.push_back(w);
  }
  float em = 1.0f;
  if (!widths.empty()) {
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    const float told = *middle / kLetterWidth;
    if (told < 1.0f / kEmOfSizeSlack || told > kEmOfSizeSlack) em = told;
  }
  return f.em_of_size = em;
}

void GlyphReader::fit_to_em(fz_stext_char& ch) {
  const float em = em_of_size(ch.font);
  if (em == 1.0f) return;
  ch.size *= em;
  // The box across the line from the font's box, which such a font's producer does not give to
  // its glyphs' measure (Ghostscript's is a thousand units tall): a text font's, from the em.
  fz_point up = fz_make_point(ch.quad.ul.x - ch.quad.ll.x, ch.quad.ul.y - ch.quad.ll.y);
  const fz_point along = fz_make_point(ch.quad.lr.x - ch.quad.ll.x, ch.quad.lr.y - ch.quad.ll.y);
  if (!(std::hypot(up.x, up.y) > 0)) return;
  up = fz_normalize_vector(up);
  const float ascent = kAscent * ch.size, descent = kDescent * ch.size;
  ch.quad.ll = fz_make_point(ch.origin.x + up.x * descent, ch.origin.y + up.y * descent);
  ch.quad.ul = fz_make_point(ch.origin.x + up.x * ascent, ch.origin.y + up.y * ascent);
  ch.quad.lr = fz_make_point(ch.quad.ll.x + along.x, ch.quad.ll.y + along.y);
  ch.quad.ur = fz_make_point(ch.quad.ul.x + along.x, ch.quad.ul.y + along.y);
}

void GlyphReader::note_advance(fz_context* ctx, const Item& item, fz_matrix ctm) {
  if (item.wmode != 0) return;
  note_advance(ctx, item.font, item.gid, item.ucs, item.trm, item.trm.e, item.trm.f, ctm);
}

// Whether the file's ToUnicode map gives the glyph's code a line's or a page's end.
bool GlyphReader::mapped_to_line_end(const fz_font& font, int gid) {
  FontFacts& f = facts(&font);
  if (!f.desc || !f.desc->to_unicode || gid < 0) return false;
  const int code = f.code_of(gid);
  int chars[8];
  return code >= 0 &&
         pdf_lookup_cmap_full(f.desc->to_unicode, static_cast<unsigned>(code), chars) == 1 &&
         chars[0] >= 0x0A && chars[0] <= 0x0D;
}

// The chars to read for the glyph at `i` of `span` in place of what the file maps it to: by its
// name where the file maps it to none (or to a control character) or to the first letter of a
// ligature's name; a space for a blank glyph mapped to none; the ideograph for a radical. None
// when the file's char stands.
const std::u32string* GlyphReader::reading_of(fz_context* ctx, const fz_text_span& span, int i) {
  fz_font* font = span.font;
  const fz_text_item& it = span.items[i];
  // Most chars stand as the file maps them: any but ASCII, control characters, none and radicals.
  if (it.ucs > 0x9F && it.ucs != kUnmapped && !(it.ucs >= 0x2E80 && it.ucs <= 0x2EFF)) {
    return nullptr;
  }
  // A glyph drawn on a line breaks none: one the file's own map gives a line's or a page's end
  // (Ghostscript maps a PK font's "c" to a carriage return) is mapped to nothing it shows. (The
  // engine reads a font without such a map by its codes, and a symbol font's glyphs at those
  // codes stand apart as spaces would.)
  const bool line_end = it.ucs >= 0x0A && it.ucs <= 0x0D && mapped_to_line_end(*span.font, it.gid);
  const bool unmapped = it.ucs == kUnmapped || is_control_char(it.ucs) || line_end;
  // Only a font of the file names its glyphs as the file drew them: a substitute's glyph of the
  // same number is another glyph.
  const bool named_font = font->ft_face && !font->flags.ft_substitute;
  if (named_font && !unmapped && it.ucs <= 0x7F) {
    // An ASCII letter where the engine read a ligature's name ("f_f_i") by its first letter only:
    // where the file's map (if any) gives the glyph's code no chars and the glyph has no further
    // chars of its own.
    FontFacts& f = facts(font);
    std::uint8_t& state = f.at(it.gid);
    if (state & FontFacts::kAsMapped) return nullptr;
    if (state & FontFacts::kByName) return named_chars(ctx, font, it.gid);
    state |= FontFacts::kAsMapped;  // unless the name says otherwise below
    // The file's map gave the glyph chars of its own (its code, and so its chars, are the same
    // wherever it stands).
    if (i + 1 < span.len && span.items[i + 1].gid < 0) return nullptr;
    int chars[8];
    const int code = f.desc ? f.code_of(it.gid) : -1;
    const bool mapped_by_file =
        f.desc && f.desc->to_unicode &&
        (code < 0 ||
         pdf_lookup_cmap_full(f.desc->to_unicode, static_cast<unsigned>(code), chars) > 0);
    if (mapped_by_file || !ligature_name(ctx, font, it.gid)) return nullptr;
    const std::u32string* named = named_chars(ctx, font, it.gid);
    if (!named || named->size() < 2 || static_cast<int>((*named)[0]) != it.ucs) return nullptr;
    state = static_cast<std::uint8_t>((state & ~FontFacts::kAsMapped) | FontFacts::kByName);
    return named;
  }
  if (named_font && unmapped) {
    if (const std::u32string* named = named_chars(ctx, font, it.gid)) return named;
  }
  reading_.clear();
  if (is_control_char(it.ucs) || line_end) {
    reading_.push_back(static_cast<char32_t>(kUnmapped));
  } else if (it.ucs == kUnmapped && named_font && blank_space_glyph(ctx, font, it.gid)) {
    // A glyph that draws nothing and moves the pen stands for a space.
    reading_.push_back(U' ');
  } else if (it.ucs >= 0x2E80 && it.ucs <= 0x2EFF) {
    const char32_t ideograph = ideograph_of_radical(static_cast<char32_t>(it.ucs));
    if (ideograph != static_cast<char32_t>(it.ucs)) reading_.push_back(ideograph);
  }
  return reading_.empty() ? nullptr : &reading_;
}

// Where the text device will place the further chars of the glyph at `i` of `span` (drawn with
// `ctm`): where its pen stands after the glyph, by the font program's advance.
void GlyphReader::note_continuations(fz_context* ctx, const fz_text_span& span, int i,
                                     fz_matrix ctm) {
  fz_font* font = span.font;
  float program = 0;
  if (!advance_of(ctx, font, span.items[i].gid, program)) return;
  fz_matrix trm = span.trm;
  trm.e = span.items[i].x;
  trm.f = span.items[i].y;
  const fz_point pen = fz_transform_point(fz_make_point(program, 0), fz_concat(trm, ctm));
  for (int k = i + 1; k < span.len && span.items[k].gid < 0; ++k) {
    advances_.add_continuation(font, span.items[k].ucs, pen);
  }
}

fz_text* GlyphReader::read(fz_context* ctx, const fz_text* text, fz_matrix ctm) {
  if (in_span_) {
    held_.emplace_back(fz_keep_text(ctx, text), ctm);
    return nullptr;
  }
  // Most texts are read as the file maps them: those are handed on as they are, their advances
  // and further chars noted.
  bool changed = false;
  const fz_text_span* last_span = nullptr;
  int last_item = -1;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    FontFacts& f = facts(span->font);
    // Only a font of the file that the page's content set has widths by code to weigh.
    const bool weighed =
        span->wmode == 0 && f.desc && span->font->ft_face && !span->font->flags.ft_substitute;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& it = span->items[i];
      if (it.gid < 0) continue;
      last_span = span;
      last_item = i;
      // Most glyphs read as the file maps them: a char beyond ASCII and the C1 controls (but
      // none, or a radical), or an ASCII char of a glyph found so before.
      const int u = it.ucs;
      const bool as_mapped =
          (u > 0x9F && u != kUnmapped && (u < 0x2E80 || u > 0x2EFF)) ||
          (u >= 0x20 && u < 0x7F && static_cast<std::size_t>(it.gid) < f.state.size() &&
           (f.state[static_cast<std::size_t>(it.gid)] & FontFacts::kAsMapped));
      const std::u32string* reading = as_mapped ? nullptr : reading_of(ctx, *span, i);
      changed = changed || reading;
      if (weighed) {
        const std::uint8_t state =
            static_cast<std::size_t>(it.gid) < f.state.size() ? f.state[it.gid] : 0;
        if (!(state & FontFacts::kWidthKnown) || (state & FontFacts::kWidthsDiffer)) {
          note_advance(ctx, span->font, it.gid, reading ? static_cast<int>((*reading)[0]) : it.ucs,
                       span->trm, it.x, it.y, ctm);
        }
      }
      if (!reading && i + 1 < span->len && span->items[i + 1].gid < 0) {
        note_continuations(ctx, *span, i, ctm);
      }
    }
    vote_on_widths(ctx, *span);
  }
  if (last_span) {
    fz_matrix trm = last_span->trm;
    trm.e = last_span->items[last_item].x;
    trm.f = last_span->items[last_item].y;
    trm = fz_concat(trm, ctm);
    last_origin_ = fz_make_point(trm.e, trm.f);
    has_last_ = true;
  }
  if (!changed) return fz_keep_text(ctx, text);
  items_.clear();
  for (const fz_text_span* span = text->head; span; span = span->next) {
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& it = span->items[i];
      const std::u32string* reading = it.gid >= 0 ? reading_of(ctx, *span, i) : nullptr;
      if (!reading) {
        push(*span, it, it.gid, it.ucs);
        continue;
      }
      const std::u32string chars = *reading;
      push(*span, it, it.gid, static_cast<int>(chars[0]));
      for (std::size_t k = 1; k < chars.size(); ++k) {
        push(*span, it, -1, static_cast<int>(chars[k]));
      }
      if (chars.size() > 1) {
        // The further chars stand where the pen does after the glyph.
        float program = 0;
        if (advance_of(ctx, span->font, it.gid, program)) {
          fz_matrix trm = span->trm;
          trm.e = it.x;
          trm.f = it.y;
          const fz_point pen = fz_transform_point(fz_make_point(program, 0), fz_concat(trm, ctm));
          for (std::size_t k = 1; k < chars.size(); ++k) {
            advances_.add_continuation(span->font, static_cast<int>(chars[k]), pen);
          }
        }
      }
    }
  }
  return build(ctx);
}

void GlyphReader::push(const fz_text_span& span, const fz_text_item& it, int gid, int ucs) {
  fz_matrix trm = span.trm;
  trm.e = it.x;
  trm.f = it.y;
  items_.push_back(Item{span.font, trm, gid, ucs, static_cast<int>(span.wmode),
                        static_cast<int>(span.bidi_level),
                        static_cast<fz_bidi_direction>(span.markup_dir),
                        static_cast<fz_text_language>(span.language)});
}

// `items_` as a text of its own; none when it cannot be made.
fz_text* GlyphReader::build(fz_context* ctx) {
  fz_text* text = nullptr;
  const Item* items = items_.data();
  const std::size_t n = items_.size();
  fz_var(text);
  fz_try(ctx) {
    text = fz_new_text(ctx);
    for (std::size_t k = 0; k < n; ++k) {
      const Item& x = items[k];
      fz_show_glyph(ctx, text, x.font, x.trm, x.gid, x.ucs, x.wmode, x.bidi, x.markup_dir,
                    x.language);
    }
  }
  fz_catch(ctx) {
    fz_drop_text(ctx, text);
    text = nullptr;
    failed_ = true;
  }
  return text;
}

void GlyphReader::begin_actual_text(std::u32string chars) {
  in_span_ = true;
  span_chars_ = std::move(chars);
}

std::vector<std::pair<fz_text*, fz_matrix>> GlyphReader::end_actual_text(fz_context* ctx) {
  in_span_ = false;
  std::vector<std::pair<fz_text*, fz_matrix>> out;
  // The glyphs the span covers, in the order drawn, placed on the page.
  struct Covered {
    const fz_text_span* span;
    const fz_text_item* item;
    fz_matrix trm;  // on the page
  };
  std::vector<Covered> glyphs;
  for (const auto& [text, ctm] : held_) {
    for (const fz_text_span* span = text->head; span; span = span->next) {
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item& it = span->items[i];
        if (it.gid < 0) continue;
        fz_matrix trm = span->trm;
        trm.e = it.x;
        trm.f = it.y;
        glyphs.push_back({span, &it, fz_concat(trm, ctm)});
      }
    }
  }
  span_chars_.resize(
      std::min(span_chars_.size(), std::max(glyphs.size() * kMaxSpanCharsPerGlyph, kMinSpanChars)));
  const std::size_t chars = span_chars_.size();
  items_.clear();
  if (!glyphs.empty() && chars > 0) {
    // Along the first glyph's baseline: where the span starts and ends, and whether every glyph
    // stands on that line.
    const fz_matrix& first = glyphs[0].trm;
    const fz_point dir = fz_normalize_vector(fz_transform_vector(fz_make_point(1, 0), first));
    const float size = fz_matrix_expansion(first);
    float start = 0, end = 0, last_along = 0;
    bool one_line = size > 0;
    for (std::size_t k = 0; k < glyphs.size() && one_line; ++k) {
      const Covered& g = glyphs[k];
      const fz_point d = fz_normalize_vector(fz_transform_vector(fz_make_point(1, 0), g.trm));
      const float dx = g.trm.e - first.e, dy = g.trm.f - first.f;
      const float along = dx * dir.x + dy * dir.y;
      const float across = dy * dir.x - dx * dir.y;
      const float width = pen_width(ctx, g.span->font, g.item->gid) * fz_matrix_expansion(g.trm);
      one_line = g.span->wmode == 0 && d.x * dir.x + d.y * dir.y > 0.999f &&
                 std::fabs(across) <= kSpanLineSlack * size;
      start = k == 0 ? along : std::min(start, along);
      end = k == 0 ? along + width : std::max(end, along + width);
      last_along = along;
    }
    // Right-to-left text is drawn from the right in its own order (cairo), or from the left in
    // the order it shows (a browser, an office suite, inside /ReversedChars): the span's glyphs
    // tell which, else the glyph drawn before it on its line.
    const bool right_to_left = std::any_of(span_chars_.begin(), span_chars_.end(), [](char32_t c) {
      return unicode::strong_direction(c) == unicode::StrongDirection::right_to_left;
    });
    bool shown_order = true;
    if (right_to_left && !reversed_chars_) {
      if (glyphs.size() >= 2) {
        shown_order = last_along > 0;
      } else {
        const float dx = last_origin_.x - first.e, dy = last_origin_.y - first.f;
        const bool beside =
            has_last_ && std::fabs(dy * dir.x - dx * dir.y) <= kSpanLineSlack * size;
        shown_order = beside && dx * dir.x + dy * dir.y < 0;
      }
    }
    const bool from_the_right = right_to_left && !shown_order;
    const bool reversed = right_to_left && shown_order;
    if (one_line && end > start) {
      // The span's text in its order over the room its glyphs take, each char that takes room an
      // equal share, marks none (drawn over the char before): the glyphs' own order (a vowel
      // sign drawn before its consonant, a reph after the letter it precedes) says nothing of
      // the text's, and the words around read the span as one piece.
      const auto spacing = static_cast<std::size_t>(
          std::count_if(span_chars_.begin(), span_chars_.end(),
                        [](char32_t c) { return !unicode::is_zero_width_char(c); }));
      const float room = spacing > 0 ? (end - start) / static_cast<float>(spacing) : 0.0f;
      // Drawn from the right, the text runs from the span's right end leftwards; shown from the
      // left, its chars are handed on in the order shown, as the glyphs around them are.
      float at = from_the_right ? end : start;
      for (std::size_t n = 0; n < chars; ++n) {
        const std::size_t c = reversed ? chars - 1 - n : n;
        const Covered& g = glyphs[std::min(n, glyphs.size() - 1)];
        const float share = unicode::is_zero_width_char(span_chars_[c]) ? 0.0f : room;
        if (from_the_right) at -= share;
        fz_matrix trm = g.trm;
        trm.e = first.e + dir.x * at;
        trm.f = first.f + dir.y * at;
        items_.push_back(Item{g.span->font, trm, g.item->gid, static_cast<int>(span_chars_[c]), 0,
                              static_cast<int>(g.span->bidi_level),
                              static_cast<fz_bidi_direction>(g.span->markup_dir),
                              static_cast<fz_text_language>(g.span->language)});
        advances_.add(g.span->font, static_cast<int>(span_chars_[c]), fz_make_point(trm.e, trm.f),
                      fz_make_point(dir.x * share, dir.y * share));
        if (!from_the_right) at += share;
      }
    } else {
      // Over several lines: a char to a glyph in the order drawn, the last glyph that has one
      // taking the chars left over.
      const std::size_t carrying = std::min(chars, glyphs.size());
      for (std::size_t c = 0; c < carrying; ++c) {
        const Covered& g = glyphs[c];
        const std::size_t last = c + 1 == carrying ? chars : c + 1;
        for (std::size_t k = c; k < last; ++k) {
          items_.push_back(Item{g.span->font, g.trm, k == c ? g.item->gid : -1,
                                static_cast<int>(span_chars_[k]), static_cast<int>(g.span->wmode),
                                static_cast<int>(g.span->bidi_level),
                                static_cast<fz_bidi_direction>(g.span->markup_dir),
                                static_cast<fz_text_language>(g.span->language)});
        }
        note_advance(ctx, items_[items_.size() - (last - c)], fz_identity);
      }
    }
  }
  // Placed on the page already: the text is handed on with no transformation of its own.
  if (!items_.empty()) {
    if (fz_text* rewritten = build(ctx)) out.emplace_back(rewritten, fz_identity);
  }
  release_held(ctx);
  span_chars_.clear();
  return out;
}

std::vector<std::pair<fz_text*, fz_matrix>> GlyphReader::drop_actual_text() {
  in_span_ = false;
  span_chars_.clear();
  return std::exchange(held_, {});
}

}  // namespace vorn::pdf
