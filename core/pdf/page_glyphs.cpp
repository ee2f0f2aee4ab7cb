// What a page's glyphs say, read between the PDF interpreter and the engine's text device: the
// text an /ActualText span gives for the glyphs it covers, the characters a font's glyph names
// give where the file maps a glyph to none or cuts a ligature's name short, and where the pen
// moves after each glyph by the file's own widths. The fz_try rule of engine.cpp holds here too:
// inside a block only MuPDF calls and plain C values; C++ code runs outside the blocks and never
// lets an exception reach MuPDF's C frames.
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

// A glyph that draws nothing is a space where it moves the pen by this much at least (in ems);
// a box smaller than kInkless (in ems) draws nothing.
constexpr float kMinSpaceWidth = 0.1f;
constexpr float kInkless = 0.001f;

// The glyphs of an /ActualText span stand on one line where their origins lie within this share
// of the font size across it.
constexpr float kSpanLineSlack = 0.25f;

// Control characters are no text: a glyph the file or its name maps to one (a check box's tick
// read through a Zapf Dingbats name) is taken as mapped to none.
bool is_control(int c) {
  return (c >= 0 && c < 0x20 && !(c >= 0x09 && c <= 0x0D)) || (c >= 0x7F && c <= 0x9F);
}

bool is_scalar(std::uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool hex_digits(std::string_view s, std::uint32_t& value) {
  value = 0;
  for (const char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return !s.empty();
}

// One component of a glyph name by the Adobe Glyph List's rules: a name of the list, "uni"
// followed by groups of four hexadecimal digits, or "u" followed by four to six. Nothing when it
// is none of these.
std::u32string chars_of_component(std::string_view name) {
  std::u32string out;
  if (name.empty() || name.size() >= 64) return out;
  char buffer[64];
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  if (const int c = fz_unicode_from_glyph_name_strict(buffer); c > 0) {
    out.push_back(static_cast<char32_t>(c));
    return out;
  }
  std::uint32_t value = 0;
  if (name.starts_with("uni") && name.size() > 3 && (name.size() - 3) % 4 == 0) {
    for (std::size_t at = 3; at < name.size(); at += 4) {
      if (!hex_digits(name.substr(at, 4), value) || !is_scalar(value)) return {};
      out.push_back(static_cast<char32_t>(value));
    }
    return out;
  }
  if (name.starts_with('u') && name.size() >= 5 && name.size() <= 7 &&
      hex_digits(name.substr(1), value) && is_scalar(value)) {
    out.push_back(static_cast<char32_t>(value));
  }
  return out;
}

// The CJK Radicals Supplement and the ideograph each radical stands for (Unicode's
// EquivalentUnifiedIdeograph.txt). A font gives a radical and its ideograph one glyph, and a
// producer that maps the glyph back through the font's map may name the radical: "延⻓" for
// "延长", which no reader types.
constexpr std::pair<char32_t, char32_t> kRadicalIdeographs[] = {
    {0x2E81, 0x5382},  {0x2E82, 0x4E5B},  {0x2E83, 0x4E5A},  {0x2E84, 0x4E59},  {0x2E85, 0x4EBB},
    {0x2E86, 0x5182},  {0x2E87, 0x20628}, {0x2E88, 0x5200},  {0x2E89, 0x5202},  {0x2E8A, 0x535C},
    {0x2E8B, 0x353E},  {0x2E8C, 0x5C0F},  {0x2E8D, 0x5C0F},  {0x2E8E, 0x5140},  {0x2E8F, 0x5C23},
    {0x2E90, 0x5C22},  {0x2E91, 0x21BC2}, {0x2E92, 0x5DF3},  {0x2E93, 0x5E7A},  {0x2E94, 0x5F51},
    {0x2E95, 0x2B739}, {0x2E96, 0x5FC4},  {0x2E97, 0x5FC3},  {0x2E98, 0x624C},  {0x2E99, 0x6535},
    {0x2E9B, 0x65E1},  {0x2E9C, 0x65E5},  {0x2E9D, 0x6708},  {0x2E9E, 0x6B7A},  {0x2E9F, 0x6BCD},
    {0x2EA0, 0x6C11},  {0x2EA1, 0x6C35},  {0x2EA2, 0x6C3A},  {0x2EA3, 0x706C},  {0x2EA4, 0x722B},
    {0x2EA5, 0x722B},  {0x2EA6, 0x4E2C},  {0x2EA7, 0x725B},  {0x2EA8, 0x72AD},  {0x2EA9, 0x738B},
    {0x2EAA, 0x24D14}, {0x2EAB, 0x76EE},  {0x2EAC, 0x793A},  {0x2EAD, 0x793B},  {0x2EAE, 0x25AD7},
    {0x2EAF, 0x7CF9},  {0x2EB0, 0x7E9F},  {0x2EB1, 0x7F53},  {0x2EB2, 0x7F52},  {0x2EB3, 0x34C1},
    {0x2EB4, 0x5197},  {0x2EB5, 0x2626B}, {0x2EB6, 0x7F8A},  {0x2EB7, 0x2634C}, {0x2EB8, 0x2634B},
    {0x2EB9, 0x8002},  {0x2EBA, 0x8080},  {0x2EBB, 0x807F},  {0x2EBC, 0x8089},  {0x2EBD, 0x26951},
    {0x2EBE, 0x8279},  {0x2EBF, 0x8279},  {0x2EC0, 0x8279},  {0x2EC1, 0x864E},  {0x2EC2, 0x8864},
    {0x2EC3, 0x8980},  {0x2EC4, 0x897F},  {0x2EC5, 0x89C1},  {0x2EC6, 0x89D2},  {0x2EC7, 0x278B2},
    {0x2EC8, 0x8BA0},  {0x2EC9, 0x8D1D},  {0x2ECA, 0x27FB7}, {0x2ECB, 0x8F66},  {0x2ECC, 0x8FB6},
    {0x2ECD, 0x8FB6},  {0x2ECE, 0x8FB6},  {0x2ECF, 0x9091},  {0x2ED0, 0x9485},  {0x2ED1, 0x9577},
    {0x2ED2, 0x9578},  {0x2ED3, 0x957F},  {0x2ED4, 0x95E8},  {0x2ED5, 0x28E0F}, {0x2ED6, 0x961D},
    {0x2ED7, 0x96E8},  {0x2ED8, 0x9752},  {0x2ED9, 0x97E6},  {0x2EDA, 0x9875},  {0x2EDB, 0x98CE},
    {0x2EDC, 0x98DE},  {0x2EDD, 0x98DF},  {0x2EDE, 0x2967F}, {0x2EDF, 0x98E0},  {0x2EE0, 0x9963},
    {0x2EE1, 0x29810}, {0x2EE2, 0x9A6C},  {0x2EE3, 0x9AA8},  {0x2EE4, 0x9B3C},  {0x2EE5, 0x9C7C},
    {0x2EE6, 0x9E1F},  {0x2EE7, 0x5364},  {0x2EE8, 0x9EA6},  {0x2EE9, 0x9EC4},  {0x2EEA, 0x9EFE},
    {0x2EEB, 0x6589},  {0x2EEC, 0x9F50},  {0x2EED, 0x6B6F},  {0x2EEE, 0x9F7F},  {0x2EEF, 0x7ADC},
    {0x2EF0, 0x9F99},  {0x2EF1, 0x9F9C},  {0x2EF2, 0x4E80},  {0x2EF3, 0x9F9F},
};

// The ideograph a radical of the supplement stands for; `c` itself when it is none.
char32_t ideograph_of_radical(char32_t c) {
  if (c < 0x2E80 || c > 0x2EFF) return c;
  const auto* end = std::end(kRadicalIdeographs);
  const auto* found = std::lower_bound(
      std::begin(kRadicalIdeographs), end, c,
      [](const std::pair<char32_t, char32_t>& entry, char32_t key) { return entry.first < key; });
  return found != end && found->first == c ? found->second : c;
}

}  // namespace

std::u32string chars_of_glyph_name(std::string_view name) {
  // What follows the first full stop is a variant's suffix ("a.sc", "f_i.alt"); the components
  // of a ligature stand apart by underscores ("f_f_i"). A name with any component the rules do
  // not read gives nothing.
  name = name.substr(0, name.find('.'));
  std::u32string out;
  while (!name.empty()) {
    const std::size_t end = name.find('_');
    const std::u32string part = chars_of_component(name.substr(0, end));
    if (part.empty()) return {};
    out += part;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return out;
}

namespace {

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
  std::vector<std::uint8_t> state;
  std::unordered_map<int, std::u32string> names;  // of the glyphs whose names give chars
  // The code (the CID) that draws each glyph: -1 none, -2 several.
  std::vector<int> code_of_gid;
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
  }
  float width = 0;
  return advance_of(ctx, font, gid, width) ? width : 0.0f;
}

// Whether the glyph draws nothing (the engine gives such a glyph a box of no size) and moves the
// pen by a space's width at least: a space, whatever the file maps it to. The font's .notdef
// stands for a glyph the font lacks, not for a space.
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
    if (!chars.empty() &&
        std::none_of(chars.begin(), chars.end(), [](char32_t c) { return is_control(int(c)); })) {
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
    if (advance_of(ctx, font, gid, program) &&
        std::fabs(file_width(ctx, font, gid) - program) > kWidthsDisagree) {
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

void GlyphReader::note_advance(fz_context* ctx, const Item& item, fz_matrix ctm) {
  if (item.wmode != 0) return;
  note_advance(ctx, item.font, item.gid, item.ucs, item.trm, item.trm.e, item.trm.f, ctm);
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
  const bool unmapped = it.ucs == kUnmapped || is_control(it.ucs);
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
    const bool continued = i + 1 < span.len && span.items[i + 1].gid < 0;
    if (continued) return nullptr;
    if (state & FontFacts::kByName) return named_chars(ctx, font, it.gid);
    state |= FontFacts::kAsMapped;  // unless the name says otherwise below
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
  if (is_control(it.ucs)) {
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

// ---- The device between the interpreter and the text device ------------------------------------

namespace {

struct GlyphDevice {
  fz_device super;
  fz_device* target;
  GlyphReader* reader;
};

constexpr float kBlack[FZ_MAX_COLORS] = {};

void hand_on(fz_context* ctx, GlyphDevice* d, fz_text* text, fz_matrix ctm) {
  // The text device reads every kind of text the same way: filled, stroked, clipping or
  // invisible.
  fz_try(ctx) {
    fz_fill_text(ctx, d->target, text, ctm, fz_device_gray(ctx), kBlack, 1.0f,
                 fz_default_color_params);
  }
  fz_always(ctx) { fz_drop_text(ctx, text); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void read_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  auto* d = reinterpret_cast<GlyphDevice*>(dev);
  fz_text* out = nullptr;
  bool failed = false;
  try {
    out = d->reader->read(ctx, text, ctm);
    failed = d->reader->failed();
  } catch (...) {
    failed = true;
  }
  if (failed) {
    if (out) fz_drop_text(ctx, out);
    fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory while reading the page's glyphs");
  }
  if (out) hand_on(ctx, d, out, ctm);
}

void glyph_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                     fz_colorspace*, const float*, float, fz_color_params) {
  read_text(ctx, dev, text, ctm);
}

void glyph_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                       fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  read_text(ctx, dev, text, ctm);
}

void glyph_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  read_text(ctx, dev, text, ctm);
}

void glyph_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                            const fz_stroke_state*, fz_matrix ctm, fz_rect) {
  read_text(ctx, dev, text, ctm);
}

void glyph_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  read_text(ctx, dev, text, ctm);
}

// Hands on what an /ActualText span covered, rewritten.
void end_actual_text(fz_context* ctx, GlyphDevice* d) {
  std::vector<std::pair<fz_text*, fz_matrix>>* texts = nullptr;
  bool failed = false;
  try {
    texts = new std::vector<std::pair<fz_text*, fz_matrix>>(d->reader->end_actual_text(ctx));
    failed = d->reader->failed();
  } catch (...) {
    failed = true;
  }
  std::size_t n = texts ? texts->size() : 0;
  fz_var(n);
  fz_try(ctx) {
    if (failed) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory while reading the page's glyphs");
    for (std::size_t k = 0; k < n; ++k) {
      std::pair<fz_text*, fz_matrix>& t = (*texts)[k];
      fz_text* text = t.first;
      t.first = nullptr;
      hand_on(ctx, d, text, t.second);
    }
  }
  fz_always(ctx) {
    if (texts) {
      for (auto& t : *texts) fz_drop_text(ctx, t.first);
    }
    delete texts;
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void glyph_close(fz_context* ctx, fz_device* dev) {
  auto* d = reinterpret_cast<GlyphDevice*>(dev);
  if (d->reader->in_actual_text()) end_actual_text(ctx, d);
}

void glyph_drop(fz_context* ctx, fz_device* dev) {
  reinterpret_cast<GlyphDevice*>(dev)->reader->release(ctx);
}

// ---- Marked content: where an /ActualText span begins and ends ---------------------------------

// How deep the graphics states of a page's own content are followed.
constexpr int kMaxStates = 64;
// The codes of a ToUnicode map read again at most (a map may declare all 65,536 and more).
constexpr int kMaxCodes = 65536;
// The glyph forms of a page whose ink is kept once measured.
constexpr int kMaxGlyphForms = 256;

struct MarkedContent {
  pdf_processor super;
  pdf_processor* chain;  // the interpreter's run processor, drawing to the glyph device
  GlyphDevice* device;
  int depth = 0;           // marked-content sequences open
  int span_depth = 0;      // the depth at which the /ActualText span opened; 0 when none is
  int reversed_depth = 0;  // the same for a /ReversedChars sequence
  // The current transformation of the page's own content, by its graphics states saved and
  // restored; `states` past kMaxStates are not followed (`lost` counts them).
  fz_matrix ctm[kMaxStates];
  int states = 0;
  int lost = 0;
  pdf_document* doc;
  pdf_obj* resources;  // the page's
  // Where the ink of the glyph forms read so far ends, in glyph space.
  pdf_obj* glyph_forms[kMaxGlyphForms];
  float glyph_ends[kMaxGlyphForms];
  int glyph_form_count = 0;
};

// Hands every operator on to the run processor as it comes.
template <typename Op>
struct Forward;
template <typename... A>
struct Forward<void (*)(fz_context*, pdf_processor*, A...)> {
  using Fn = void (*)(fz_context*, pdf_processor*, A...);
  template <Fn pdf_processor::*op>
  static void call(fz_context* ctx, pdf_processor* proc, A... args) {
    pdf_processor* chain = reinterpret_cast<MarkedContent*>(proc)->chain;
    (chain->*op)(ctx, chain, args...);
  }
};

// The run processor keeps the text of a text object until the object ends or the graphics state
// changes under it. The glyphs of a span are to reach the device between its begin and its end:
// a line width, which means nothing to text, makes the processor hand on what it holds.
void hand_on_held_text(fz_context* ctx, MarkedContent* p) {
  if (p->chain->op_w) p->chain->op_w(ctx, p->chain, 1.0f);
}

void end_span(fz_context* ctx, MarkedContent* p) {
  if (p->span_depth == 0) return;
  hand_on_held_text(ctx, p);
  p->span_depth = 0;
  end_actual_text(ctx, p->device);
}

// A marked-content sequence of right-to-left text whose chars come in the order shown.
void note_reversed_chars(MarkedContent* p, const char* tag) {
  if (p->reversed_depth == 0 && tag && std::strcmp(tag, "ReversedChars") == 0) {
    p->reversed_depth = p->depth;
    p->device->reader->set_reversed_chars(true);
  }
}

void marked_BMC(fz_context* ctx, pdf_processor* proc, const char* tag) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  if (p->chain->op_BMC) p->chain->op_BMC(ctx, p->chain, tag);
  p->super.hidden = p->chain->hidden;
  ++p->depth;
  note_reversed_chars(p, tag);
}

void marked_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw,
                pdf_obj* cooked) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  if (p->chain->op_BDC) p->chain->op_BDC(ctx, p->chain, tag, raw, cooked);
  p->super.hidden = p->chain->hidden;
  ++p->depth;
  note_reversed_chars(p, tag);
  if (p->span_depth != 0) return;  // a span inside a span: the outer one's text stands
  pdf_obj* properties = pdf_is_dict(ctx, cooked) ? cooked : raw;
  pdf_obj* actual = pdf_dict_get(ctx, properties, PDF_NAME(ActualText));
  if (!pdf_is_string(ctx, actual)) return;
  const char* text = pdf_to_text_string(ctx, actual);
  hand_on_held_text(ctx, p);
  bool failed = false;
  try {
    std::u32string chars;
    const std::string_view utf8(text);
    for (std::size_t at = 0; at < utf8.size();) chars.push_back(unicode::decode_utf8(utf8, at));
    p->device->reader->begin_actual_text(std::move(chars));
  } catch (...) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory while reading the page's glyphs");
  p->span_depth = p->depth;
}

void marked_EMC(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  if (p->span_depth != 0 && p->depth == p->span_depth) end_span(ctx, p);
  if (p->reversed_depth != 0 && p->depth == p->reversed_depth) {
    p->reversed_depth = 0;
    p->device->reader->set_reversed_chars(false);
  }
  if (p->depth > 0) --p->depth;
  if (p->chain->op_EMC) p->chain->op_EMC(ctx, p->chain);
  p->super.hidden = p->chain->hidden;
}

void marked_q(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  p->chain->op_q(ctx, p->chain);
  if (p->lost == 0 && p->states + 1 < kMaxStates) {
    p->ctm[p->states + 1] = p->ctm[p->states];
    ++p->states;
  } else {
    ++p->lost;
  }
}

void marked_Q(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  p->chain->op_Q(ctx, p->chain);
  if (p->lost > 0) {
    --p->lost;
  } else if (p->states > 0) {
    --p->states;
  }
}

void marked_cm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e,
               float f) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  p->chain->op_cm(ctx, p->chain, a, b, c, d, e, f);
  fz_matrix& ctm = p->ctm[p->states];
  ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), ctm);
}

// matplotlib draws a char its Type 3 font does not hold (Cyrillic, Greek) as a form of its own,
// named by the font's resource, the font and the glyph ("F1-DejaVuSans-uni0412"), its glyph
// space a thousandth of an em: such a form is that char, where the form's content draws it.
void read_named_glyph_form(fz_context* ctx, MarkedContent* p, const char* name, pdf_obj* form,
                           pdf_obj* resources) {
  if (!name || p->lost > 0) return;
  const char* first = std::strchr(name, '-');
  const char* last = std::strrchr(name, '-');
  if (!first || first == last || first == name || !last[1]) return;
  char key[64];
  const std::size_t key_length = static_cast<std::size_t>(first - name);
  if (key_length >= sizeof key) return;
  std::memcpy(key, name, key_length);
  key[key_length] = '\0';
  pdf_obj* font = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)), key);
  if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3))) return;
  char32_t c = 0;
  bool read = false;
  try {
    const std::u32string chars = chars_of_glyph_name(last + 1);
    read = chars.size() == 1;
    if (read) c = chars[0];
  } catch (...) {
    read = false;
  }
  if (!read || is_control(static_cast<int>(c))) return;
  // The form's ink: the char ends where it does.
  float ink_end = 0;
  int known = 0;
  while (known < p->glyph_form_count && p->glyph_forms[known] != form) ++known;
  if (known < p->glyph_form_count) {
    ink_end = p->glyph_ends[known];
  } else {
    fz_rect ink = fz_empty_rect;
    fz_device* bbox = fz_new_bbox_device(ctx, &ink);
    pdf_processor* run = nullptr;
    fz_var(run);
    fz_try(ctx) {
      run = pdf_new_run_processor(ctx, bbox, fz_identity, "View", nullptr, nullptr, nullptr);
      pdf_process_contents(ctx, run, pdf_get_bound_document(ctx, form),
                           pdf_dict_get(ctx, form, PDF_NAME(Resources)), form, nullptr);
      pdf_close_processor(ctx, run);
      fz_close_device(ctx, bbox);
    }
    fz_always(ctx) {
      pdf_drop_processor(ctx, run);
      fz_drop_device(ctx, bbox);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    ink_end = fz_is_empty_rect(ink) ? 0.0f : ink.x1;
    if (p->glyph_form_count < kMaxGlyphForms) {
      p->glyph_forms[p->glyph_form_count] = form;
      p->glyph_ends[p->glyph_form_count] = ink_end;
      ++p->glyph_form_count;
    }
  }
  if (!(ink_end > 0)) return;
  // Read in a font of the engine's own (its glyph for the char, or another: the text device
  // needs a glyph to place, its advance is the form's ink).
  fz_font* stand_in = fz_new_base14_font(ctx, "Helvetica");
  fz_text* text = nullptr;
  fz_var(text);
  const fz_matrix trm = fz_concat(fz_scale(1000, 1000), p->ctm[p->states]);
  fz_try(ctx) {
    text = fz_new_text(ctx);
    fz_show_glyph(ctx, text, stand_in, trm, fz_encode_character(ctx, stand_in, 'o'),
                  static_cast<int>(c), 0, 0, FZ_BIDI_NEUTRAL, FZ_LANG_UNSET);
    p->device->reader->note_glyph_advance(
        stand_in, static_cast<int>(c), fz_make_point(trm.e, trm.f),
        fz_transform_vector(fz_make_point(ink_end / 1000.0f, 0), trm));
    read_text(ctx, &p->device->super, text, fz_identity);
  }
  fz_always(ctx) {
    fz_drop_text(ctx, text);
    fz_drop_font(ctx, stand_in);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void marked_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                    pdf_obj* resources) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  p->chain->op_Do_form(ctx, p->chain, name, form, resources);
  read_named_glyph_form(ctx, p, name, form, resources);
}

// Whether the codes of a CMap are all of one length (one byte for a simple font, two for
// Identity-H and most others).
bool codes_of_one_length(const pdf_cmap* cmap) {
  for (int k = 1; k < cmap->codespace_len; ++k) {
    if (cmap->codespace[k].n != cmap->codespace[0].n) return false;
  }
  return true;
}

// A Type 0 font whose codes have several lengths (the Haru library's UTF-8 encoding: ASCII in one
// byte, Cyrillic in two, each code to the CID of its char) and a ToUnicode map: the engine keys
// the map by CID within the codes' own ranges and so drops every CID outside them. The map is
// read again from the file, each code's chars under its CID, over all CIDs.
void read_to_unicode_by_cid(fz_context* ctx, MarkedContent* p, const char* name,
                            pdf_font_desc* font) {
  if (!font || !font->encoding || !font->to_unicode || !name) return;
  // Read again already: its map is keyed by CIDs of two bytes.
  if (codes_of_one_length(font->encoding) || codes_of_one_length(font->to_unicode)) return;
  pdf_obj* dict = pdf_dict_gets(ctx, pdf_dict_get(ctx, p->resources, PDF_NAME(Font)), name);
  pdf_obj* stream = pdf_dict_get(ctx, dict, PDF_NAME(ToUnicode));
  if (!pdf_is_stream(ctx, stream)) return;
  pdf_cmap* by_code = pdf_load_embedded_cmap(ctx, p->doc, stream);
  pdf_cmap* by_cid = nullptr;
  fz_var(by_cid);
  fz_try(ctx) {
    by_cid = pdf_new_cmap(ctx);
    pdf_add_codespace(ctx, by_cid, 0, 0xFFFF, 2);
    int mapped = 0;
    auto map = [&](unsigned int code, int ucs) {
      const int cid = pdf_lookup_cmap(font->encoding, code);
      if (cid < 0 || cid > 0xFFFF || mapped >= kMaxCodes) return;
      pdf_map_range_to_range(ctx, by_cid, static_cast<unsigned int>(cid),
                             static_cast<unsigned int>(cid), ucs);
      ++mapped;
    };
    for (int r = 0; r < by_code->rlen; ++r) {
      const pdf_range& range = by_code->ranges[r];
      for (unsigned int code = range.low; code <= range.high && mapped < kMaxCodes; ++code) {
        map(code, range.out + static_cast<int>(code - range.low));
      }
    }
    for (int r = 0; r < by_code->xlen; ++r) {
      const pdf_xrange& range = by_code->xranges[r];
      for (unsigned int code = range.low; code <= range.high && mapped < kMaxCodes; ++code) {
        map(code, static_cast<int>(range.out + (code - range.low)));
      }
    }
    for (int r = 0; r < by_code->mlen; ++r) {
      const pdf_mrange& range = by_code->mranges[r];
      const int cid = pdf_lookup_cmap(font->encoding, range.low);
      int* many = by_code->dict + range.out;
      if (cid >= 0 && cid <= 0xFFFF && many[0] > 0) {
        pdf_map_one_to_many(ctx, by_cid, static_cast<unsigned int>(cid), many + 1,
                            static_cast<std::size_t>(many[0]));
      }
    }
    pdf_sort_cmap(ctx, by_cid);
    pdf_drop_cmap(ctx, font->to_unicode);
    font->to_unicode = by_cid;
    by_cid = nullptr;
  }
  fz_always(ctx) {
    pdf_drop_cmap(ctx, by_code);
    pdf_drop_cmap(ctx, by_cid);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void marked_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font,
               float size) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  fz_try(ctx) {
    read_to_unicode_by_cid(ctx, p, name, font);
    p->device->reader->note_font(ctx, font);
  }
  fz_catch(ctx) {
    // The map stays as the engine read it.
    fz_warn(ctx, "cannot read the font's ToUnicode map again: %s", fz_caught_message(ctx));
  }
  p->chain->op_Tf(ctx, p->chain, name, font, size);
}

void marked_END(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  end_span(ctx, p);
  if (p->chain->op_END) p->chain->op_END(ctx, p->chain);
}

void marked_close(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  end_span(ctx, p);
  pdf_close_processor(ctx, p->chain);
}

void marked_drop(fz_context* ctx, pdf_processor* proc) {
  pdf_drop_processor(ctx, reinterpret_cast<MarkedContent*>(proc)->chain);
}

#define VORN_FORWARD(op)                                                          \
  if (chain->op) {                                                                \
    p->super.op = Forward<decltype(pdf_processor::op)>::call<&pdf_processor::op>; \
  }

// A processor that hands every operator to `chain` (which it takes over) and tells the device
// where /ActualText spans begin and end.
pdf_processor* new_marked_content_processor(fz_context* ctx, pdf_processor* chain,
                                            GlyphDevice* device, fz_matrix ctm, pdf_document* doc,
                                            pdf_obj* resources) {
  MarkedContent* p = nullptr;
  fz_var(p);
  fz_try(ctx) { p = static_cast<MarkedContent*>(pdf_new_processor(ctx, sizeof(MarkedContent))); }
  fz_catch(ctx) {
    pdf_drop_processor(ctx, chain);
    fz_rethrow(ctx);
  }
  p->chain = chain;
  p->device = device;
  p->depth = 0;
  p->span_depth = 0;
  p->reversed_depth = 0;
  p->ctm[0] = ctm;
  p->states = 0;
  p->lost = 0;
  p->glyph_form_count = 0;
  p->doc = doc;
  p->resources = resources;
  p->super.usage = chain->usage;
  p->super.close_processor = marked_close;
  p->super.drop_processor = marked_drop;
  VORN_FORWARD(op_w)
  VORN_FORWARD(op_j)
  VORN_FORWARD(op_J)
  VORN_FORWARD(op_M)
  VORN_FORWARD(op_d)
  VORN_FORWARD(op_ri)
  VORN_FORWARD(op_i)
  VORN_FORWARD(op_gs_begin)
  VORN_FORWARD(op_gs_BM)
  VORN_FORWARD(op_gs_ca)
  VORN_FORWARD(op_gs_CA)
  VORN_FORWARD(op_gs_SMask)
  VORN_FORWARD(op_gs_end)
  VORN_FORWARD(op_q)
  VORN_FORWARD(op_Q)
  VORN_FORWARD(op_cm)
  VORN_FORWARD(op_m)
  VORN_FORWARD(op_l)
  VORN_FORWARD(op_c)
  VORN_FORWARD(op_v)
  VORN_FORWARD(op_y)
  VORN_FORWARD(op_h)
  VORN_FORWARD(op_re)
  VORN_FORWARD(op_S)
  VORN_FORWARD(op_s)
  VORN_FORWARD(op_F)
  VORN_FORWARD(op_f)
  VORN_FORWARD(op_fstar)
  VORN_FORWARD(op_B)
  VORN_FORWARD(op_Bstar)
  VORN_FORWARD(op_b)
  VORN_FORWARD(op_bstar)
  VORN_FORWARD(op_n)
  VORN_FORWARD(op_W)
  VORN_FORWARD(op_Wstar)
  VORN_FORWARD(op_BT)
  VORN_FORWARD(op_ET)
  VORN_FORWARD(op_Tc)
  VORN_FORWARD(op_Tw)
  VORN_FORWARD(op_Tz)
  VORN_FORWARD(op_TL)
  VORN_FORWARD(op_Tf)
  VORN_FORWARD(op_Tr)
  VORN_FORWARD(op_Ts)
  VORN_FORWARD(op_Td)
  VORN_FORWARD(op_TD)
  VORN_FORWARD(op_Tm)
  VORN_FORWARD(op_Tstar)
  VORN_FORWARD(op_TJ)
  VORN_FORWARD(op_Tj)
  VORN_FORWARD(op_squote)
  VORN_FORWARD(op_dquote)
  VORN_FORWARD(op_d0)
  VORN_FORWARD(op_d1)
  VORN_FORWARD(op_CS)
  VORN_FORWARD(op_cs)
  VORN_FORWARD(op_SC_pattern)
  VORN_FORWARD(op_sc_pattern)
  VORN_FORWARD(op_SC_shade)
  VORN_FORWARD(op_sc_shade)
  VORN_FORWARD(op_SC_color)
  VORN_FORWARD(op_sc_color)
  VORN_FORWARD(op_G)
  VORN_FORWARD(op_g)
  VORN_FORWARD(op_RG)
  VORN_FORWARD(op_rg)
  VORN_FORWARD(op_K)
  VORN_FORWARD(op_k)
  VORN_FORWARD(op_BI)
  VORN_FORWARD(op_sh)
  VORN_FORWARD(op_Do_image)
  VORN_FORWARD(op_Do_form)
  VORN_FORWARD(op_MP)
  VORN_FORWARD(op_DP)
  VORN_FORWARD(op_BX)
  VORN_FORWARD(op_EX)
  VORN_FORWARD(op_gs_OP)
  VORN_FORWARD(op_gs_op)
  VORN_FORWARD(op_gs_OPM)
  VORN_FORWARD(op_gs_UseBlackPtComp)
  if (chain->op_q && chain->op_Q && chain->op_cm) {
    p->super.op_q = marked_q;
    p->super.op_Q = marked_Q;
    p->super.op_cm = marked_cm;
    if (chain->op_Do_form) p->super.op_Do_form = marked_Do_form;
  }
  if (chain->op_Tf) p->super.op_Tf = marked_Tf;
  p->super.op_BMC = marked_BMC;
  p->super.op_BDC = marked_BDC;
  p->super.op_EMC = marked_EMC;
  p->super.op_END = marked_END;
  return &p->super;
}

#undef VORN_FORWARD

}  // namespace

fz_device* new_glyph_device(fz_context* ctx, fz_device* target, GlyphReader& reader) {
  auto* d = fz_new_derived_device(ctx, GlyphDevice);
  d->target = target;
  d->reader = &reader;
  // The interpreter spares work the text device does without (decoding pictures, say).
  d->super.hints = target->hints;
  d->super.flags = target->flags;
  d->super.close_device = glyph_close;
  d->super.drop_device = glyph_drop;
  d->super.fill_text = glyph_fill_text;
  d->super.stroke_text = glyph_stroke_text;
  d->super.clip_text = glyph_clip_text;
  d->super.clip_stroke_text = glyph_clip_stroke_text;
  d->super.ignore_text = glyph_ignore_text;
  return &d->super;
}

namespace {

bool shows_typed_values(enum pdf_widget_type type) {
  return type == PDF_WIDGET_TYPE_TEXT || type == PDF_WIDGET_TYPE_COMBOBOX ||
         type == PDF_WIDGET_TYPE_LISTBOX;
}

// A form filled by a script that leaves drawing the values to the reader (/NeedAppearances, the
// appearance streams still those of the empty form) shows them as the engine draws them. The
// engine draws appearances only for a document it has changed: the form's own request, written
// again, is that change (in memory only; the file stays as it is).
void make_requested_appearances(fz_context* ctx, pdf_page* page) {
  fz_try(ctx) {
    pdf_document* doc = page->doc;
    pdf_obj* form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
    if (pdf_to_bool(ctx, pdf_dict_gets(ctx, form, "NeedAppearances"))) {
      int fields = 0;
      for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
        fields += shows_typed_values(pdf_widget_type(ctx, w)) ? 1 : 0;
      }
      if (fields > 0 && !pdf_has_unsaved_changes(ctx, doc)) {
        pdf_dict_puts(ctx, form, "NeedAppearances", PDF_TRUE);
      }
      for (pdf_annot* w = pdf_first_widget(ctx, page); w && fields > 0;
           w = pdf_next_widget(ctx, w)) {
        if (!shows_typed_values(pdf_widget_type(ctx, w))) continue;
        pdf_annot_request_resynthesis(ctx, w);
        pdf_update_annot(ctx, w);
      }
    }
  }
  fz_catch(ctx) {
    // The fields show what their appearance streams draw.
    fz_warn(ctx, "cannot draw the form's fields: %s", fz_caught_message(ctx));
  }
}

}  // namespace

void run_page_text(fz_context* ctx, fz_page* page, fz_device* dev) {
  pdf_page* pp = pdf_page_from_fz_page(ctx, page);
  if (!pp) {
    fz_run_page_contents(ctx, page, dev, fz_identity, nullptr);
    fz_run_page_widgets(ctx, page, dev, fz_identity, nullptr);
    return;
  }
  auto* device = reinterpret_cast<GlyphDevice*>(dev);
  fz_matrix page_ctm = fz_identity;
  fz_rect mediabox{};
  pdf_page_transform(ctx, pp, &mediabox, &page_ctm);
  pdf_obj* resources = pdf_page_resources(ctx, pp);
  pdf_obj* contents = pdf_page_contents(ctx, pp);
  pdf_processor* proc = nullptr;
  fz_var(proc);
  fz_try(ctx) {
    proc = new_marked_content_processor(
        ctx, pdf_new_run_processor(ctx, dev, page_ctm, "View", nullptr, nullptr, nullptr), device,
        page_ctm, pp->doc, resources);
    pdf_process_contents(ctx, proc, pp->doc, resources, contents, nullptr);
    pdf_close_processor(ctx, proc);
  }
  fz_always(ctx) { pdf_drop_processor(ctx, proc); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  // What the fields of a form show (the values of filled text and choice fields, the labels of
  // buttons, as their appearance streams draw them) and the notes typed onto the page (FreeText
  // annotations) are read with the page: a reader sees them as the page's own text.
  make_requested_appearances(ctx, pp);
  for (pdf_annot* widget = pdf_first_widget(ctx, pp); widget;
       widget = pdf_next_widget(ctx, widget)) {
    // A check box or a radio button shows a mark, never words.
    const enum pdf_widget_type type = pdf_widget_type(ctx, widget);
    if (type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON) continue;
    pdf_run_annot(ctx, widget, dev, fz_identity, nullptr);
  }
  for (pdf_annot* annot = pdf_first_annot(ctx, pp); annot; annot = pdf_next_annot(ctx, annot)) {
    if (pdf_annot_type(ctx, annot) == PDF_ANNOT_FREE_TEXT) {
      pdf_run_annot(ctx, annot, dev, fz_identity, nullptr);
    }
  }
}

}  // namespace vorn::pdf
