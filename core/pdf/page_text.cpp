// A page's text: its characters as the engine reports them, read through what the page's glyphs
// say (page_glyphs.cpp), with what the filled fields of a form show (Page::read_chars), in reading
// order (Page::read_text_chars) and as one string (Page::read_text, text_of_chars). The fz_try rule
// of engine.cpp holds here too: inside a block only MuPDF calls and plain C values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "core/pdf/engine.h"
#include "core/pdf/engine_internal.h"
#include "core/pdf/reading_order.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

// The font OCR programs set their invisible text layer in: it draws nothing, and each word is
// stretched (Tz) so that its letters and the space after them fill the word's width in the
// picture below.
bool is_ocr_layer_font(fz_context* ctx, fz_font* font) {
  const std::string_view name = font ? fz_font_name(ctx, font) : "";
  return name.ends_with("GlyphLessFont");
}

// `space` is set right after `letter` in the same stretched run of an OCR layer: the picture's
// word ends where the space ends, so the letter's box takes the space's in.
bool closes_ocr_layer_word(fz_context* ctx, const fz_stext_char& letter,
                           const fz_stext_char& space) {
  if (letter.font != space.font || !is_ocr_layer_font(ctx, space.font)) return false;
  if (unicode::is_white_space(static_cast<char32_t>(letter.c))) return false;
  const float slack = 0.05f * space.size;
  return std::fabs(space.quad.ll.x - letter.quad.lr.x) <= slack &&
         std::fabs(space.quad.ll.y - letter.quad.lr.y) <= slack;
}

// Whether the glyph is drawn mirrored (flipped across one axis, not turned): its box runs from
// its origin the other way round.
bool drawn_mirrored(const TextChar& c) {
  const Quad& q = c.user_quad;
  const float across =
      (q.lr.x - q.ll.x) * (q.ul.y - q.ll.y) - (q.lr.y - q.ll.y) * (q.ul.x - q.ll.x);
  return across < 0;
}

float area_of(const Rect& r) { return std::max(0.0f, r.x1 - r.x0) * std::max(0.0f, r.y1 - r.y0); }

// Whether `copy` covers most of `glyph`'s box and `glyph` most of its.
bool same_place(const TextChar& copy, const TextChar& glyph) {
  const Rect& a = copy.user_box;
  const Rect& b = glyph.user_box;
  const Rect both{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                  std::min(a.y1, b.y1)};
  const float shared = area_of(both);
  return shared > 0 && shared >= 0.6f * area_of(a) && shared >= 0.6f * area_of(b);
}

// How far apart, in the order the page draws them, a glyph and its mirrored copy are looked for:
// the copy is drawn beside the glyph (a figure's example of a transformed box), and a page drawn
// mirrored as a whole is not searched glyph by glyph.
constexpr std::size_t kMirroredCopyReach = 16;

// A glyph drawn again mirrored over itself (a reflected box laid over the letter it reflects)
// shows one letter: the copy would read as a letter of its own, and join the word beside it.
void drop_mirrored_copies(std::vector<TextChar>& chars) {
  std::vector<bool> copy;  // made for the first copy met: most pages hold none
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const TextChar& c = chars[i];
    if (c.continues_glyph || unicode::is_white_space(c.code) || !drawn_mirrored(c)) continue;
    const std::size_t from = i > kMirroredCopyReach ? i - kMirroredCopyReach : 0;
    const std::size_t to = std::min(chars.size(), i + kMirroredCopyReach + 1);
    for (std::size_t j = from; j < to; ++j) {
      const TextChar& glyph = chars[j];
      if (j != i && glyph.code == c.code && !drawn_mirrored(glyph) && same_place(c, glyph)) {
        if (copy.empty()) copy.assign(chars.size(), false);
        copy[i] = true;
        break;
      }
    }
  }
  if (copy.empty()) return;
  std::size_t k = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (copy[i]) {
      // The first char of a line dropped hands its line's start on.
      if (chars[i].starts_line && i + 1 < chars.size()) chars[i + 1].starts_line = true;
      continue;
    }
    chars[k++] = chars[i];
  }
  chars.resize(k);
}

}  // namespace

Result<std::vector<TextChar>> Page::read_chars(bool guessed_spaces) const {
  fz_context* ctx = state_->document->context->ctx;
  MemoryAccount& account = state_->document->context->account;
  release_outside_bytes(account, std::exchange(state_->outside_bytes, 0));
  fz_stext_page* text = nullptr;
  fz_device* dev = nullptr;
  fz_device* glyphs = nullptr;
  fz_var(text);
  fz_var(dev);
  fz_var(glyphs);
  fz_stext_options options{};
  options.flags = FZ_STEXT_MEDIABOX_CLIP | (guessed_spaces ? 0 : FZ_STEXT_INHIBIT_SPACES);
  GlyphAdvances advances;
  GlyphReader reader(advances);
  // What the glyph device charged for the characters it handed on, read after a jump out of the
  // reading too.
  std::size_t charged = 0;
  fz_var(charged);
  const RefusalCount refused = count_refusals();
  fz_try(ctx) {
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, state_->page));
    dev = fz_new_stext_device(ctx, text, &options);
    glyphs = new_glyph_device(ctx, dev, reader, account, charged);
    run_page_text(ctx, state_->page, glyphs);
    fz_close_device(ctx, glyphs);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, glyphs);
    fz_drop_device(ctx, dev);
  }
  fz_catch(ctx) {
    // A page whose reading met its bound keeps the characters read up to there.
    if (!text || bound_met_since(refused) == MemoryBoundMet::None) {
      fz_drop_stext_page(ctx, text);
      release_outside_bytes(account, charged);
      return make_error(caught(ctx));
    }
  }
  std::size_t count = 0;
  for (fz_stext_block* block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) ++count;
    }
  }
  // The text device may have made more characters than it was handed (the spaces it guessed, a
  // ligature's letters) or fewer (those outside the page): what is charged is what they take,
  // and a page whose further characters do not fit keeps those charged for.
  if (count * kOutsideBytesPerChar > charged &&
      !charge_outside_bytes(account, count * kOutsideBytesPerChar - charged)) {
    count = charged / kOutsideBytesPerChar;
  }
  state_->outside_bytes = count * kOutsideBytesPerChar;
  if (state_->outside_bytes < charged) {
    release_outside_bytes(account, charged - state_->outside_bytes);
  }
  const float ox = state_->bounds.x0;
  const float oy = state_->bounds.y0;
  const fz_matrix to_user = fz_invert_matrix(state_->to_fz);
  std::vector<TextChar> chars;
  std::vector<const fz_font*> fonts;  // a font's number is its place here
  try {
    chars.reserve(count);
    for (fz_stext_block* block = text->first_block; block && chars.size() < count;
         block = block->next) {
      if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* line = block->u.t.first_line; line && chars.size() < count;
           line = line->next) {
        bool first = true;
        const fz_stext_char* previous = nullptr;
        const fz_point dir = fz_transform_vector(line->dir, to_user);
        for (fz_stext_char* ch = line->first_char; ch && chars.size() < count; ch = ch->next) {
          // A further char of a glyph, as the engine places it: taking no room.
          const bool continues = ch->quad.lr.x == ch->quad.ll.x && ch->quad.lr.y == ch->quad.ll.y &&
                                 advances.continues(ch->font, ch->c, ch->origin);
          // The pen ends where the file's widths put it (the engine takes the font program's).
          if (const auto advance = advances.find(ch->font, ch->c, ch->origin)) {
            ch->quad.lr = fz_make_point(ch->quad.ll.x + advance->x, ch->quad.ll.y + advance->y);
            ch->quad.ur = fz_make_point(ch->quad.ul.x + advance->x, ch->quad.ul.y + advance->y);
          }
          reader.fit_to_em(*ch);
          fz_rect r = fz_rect_from_quad(ch->quad);
          TextChar c;
          c.code = static_cast<char32_t>(ch->c);
          c.box = Rect{r.x0 - ox, r.y0 - oy, r.x1 - ox, r.y1 - oy};
          c.user_box = to_rect(fz_transform_rect(r, to_user));
          c.user_quad = Quad{to_point(fz_transform_point(ch->quad.ll, to_user)),
                             to_point(fz_transform_point(ch->quad.lr, to_user)),
                             to_point(fz_transform_point(ch->quad.ul, to_user)),
                             to_point(fz_transform_point(ch->quad.ur, to_user))};
          c.size = ch->size;
          c.origin = to_point(fz_transform_point(ch->origin, to_user));
          const fz_point advance = fz_transform_vector(
              fz_make_point(ch->quad.lr.x - ch->quad.ll.x, ch->quad.lr.y - ch->quad.ll.y), to_user);
          c.advance_x = advance.x;
          c.advance_y = advance.y;
          c.dir_x = dir.x;
          c.dir_y = dir.y;
          c.starts_line = first;
          c.vertical = line->wmode != 0;
          c.continues_glyph = continues;
          const auto known = std::find(fonts.begin(), fonts.end(), ch->font);
          c.font = static_cast<std::uint32_t>(known - fonts.begin());
          if (known == fonts.end()) fonts.push_back(ch->font);
          first = false;
          if (ch != line->first_char && unicode::is_white_space(c.code) && !chars.empty() &&
              closes_ocr_layer_word(ctx, *previous, *ch)) {
            TextChar& letter = chars.back();
            letter.box = Rect{std::min(letter.box.x0, c.box.x0), std::min(letter.box.y0, c.box.y0),
                              std::max(letter.box.x1, c.box.x1), std::max(letter.box.y1, c.box.y1)};
            letter.user_box = Rect{std::min(letter.user_box.x0, c.user_box.x0),
                                   std::min(letter.user_box.y0, c.user_box.y0),
                                   std::max(letter.user_box.x1, c.user_box.x1),
                                   std::max(letter.user_box.y1, c.user_box.y1)};
            letter.user_quad.lr = c.user_quad.lr;
            letter.user_quad.ur = c.user_quad.ur;
          }
          previous = ch;
          chars.push_back(c);
        }
      }
    }
  } catch (...) {
    fz_drop_stext_page(ctx, text);
    return make_error("out of memory while reading the page text");
  }
  fz_drop_stext_page(ctx, text);
  drop_mirrored_copies(chars);
  return chars;
}

Result<std::vector<TextChar>> Page::read_text_chars() const {
  auto chars = read_chars(false);
  if (!chars) return std::unexpected(chars.error());
  return order_for_reading(*chars);
}

Result<std::string> Page::read_text() const {
  auto chars = read_text_chars();
  if (!chars) return std::unexpected(chars.error());
  return text_of_chars(*chars);
}

std::string text_of_chars(const std::vector<TextChar>& chars, bool keep_guessed_breaks) {
  std::string out;
  for (const TextChar& c : chars) {
    if (c.starts_line && !out.empty()) out.push_back('\n');
    // Glyphs MuPDF could not map (U+FFFD) the reading left out; anything that is not a scalar
    // value would make the text invalid UTF-8.
    char32_t code = c.code;
    if (keep_guessed_breaks && c.guessed_break) {
      unicode::append_utf8(out, kSoftHyphen);
      continue;
    }
    if (code == kSoftHyphen) continue;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = unicode::kReplacementChar;
    unicode::append_utf8(out, code);
  }
  return out;
}

}  // namespace vorn::pdf
