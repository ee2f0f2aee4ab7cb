// How a page's text reaches the engine's text device: its contents run by an interpreter that
// tells the glyph device where /ActualText and /ReversedChars sequences begin and end, reads the
// chars matplotlib draws as named glyph forms, and reads again a ToUnicode map the engine reads
// short; the glyph device hands on what the glyph reader (page_glyphs.cpp) reads; then what the
// form fields show, drawn as the form asks, and the notes typed onto the page. The fz_try rule of
// engine.cpp holds here too: inside a block only MuPDF calls and plain C values; C++ code runs
// outside the blocks and never lets an exception reach MuPDF's C frames.
#include <algorithm>
#include <cstddef>
#include <cstring>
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

// ---- The device between the interpreter and the text device ------------------------------------

namespace {

struct GlyphDevice {
  fz_device super;
  fz_device* target;
  GlyphReader* reader;
  MemoryAccount* account;
  std::size_t* charged;
};

constexpr float kBlack[FZ_MAX_COLORS] = {};

void hand_on(fz_context* ctx, GlyphDevice* d, fz_text* text, fz_matrix ctm) {
  // The characters are charged before the text device holds them, so that a page whose text does
  // not fit stops where its bound is met with what it read so far. One text object may hold a
  // whole page (a generator's listing sets every line in one): those of its characters that fit
  // are handed on, so the page keeps them.
  std::size_t chars = 0;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    chars += static_cast<std::size_t>(span->len);
  }
  // The text device needs room in the engine too for those it is handed.
  const std::size_t kept =
      charge_outside_units(*d->account, chars, kOutsideBytesPerChar, kEngineBytesPerChar);
  *d->charged += kept * kOutsideBytesPerChar;
  if (kept < chars) {
    std::size_t left = kept;
    for (fz_text_span* span = text->head; span; span = span->next) {
      span->len =
          static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(span->len)));
      left -= static_cast<std::size_t>(span->len);
    }
  }
  // The text device reads every kind of text the same way: filled, stroked, clipping or
  // invisible.
  fz_try(ctx) {
    if (kept != 0) {
      fz_fill_text(ctx, d->target, text, ctm, fz_device_gray(ctx), kBlack, 1.0f,
                   fz_default_color_params);
    }
  }
  fz_always(ctx) { fz_drop_text(ctx, text); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  if (kept < chars) {
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory: the page's characters take more than it may");
  }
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

// Hands on what an /ActualText span covered as it was drawn, without the span's text.
void drop_actual_text(fz_context* ctx, GlyphDevice* d) {
  std::vector<std::pair<fz_text*, fz_matrix>>* texts = nullptr;
  try {
    texts = new std::vector<std::pair<fz_text*, fz_matrix>>(d->reader->drop_actual_text());
  } catch (...) {
    texts = nullptr;
  }
  if (!texts) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while reading the page's glyphs");
  const std::size_t n = texts->size();
  fz_try(ctx) {
    for (std::size_t k = 0; k < n; ++k) {
      read_text(ctx, &d->super, (*texts)[k].first, (*texts)[k].second);
    }
  }
  fz_always(ctx) {
    for (auto& t : *texts) fz_drop_text(ctx, t.first);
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
  int depth = 0;               // marked-content sequences open
  int span_depth = 0;          // the depth at which the /ActualText span opened; 0 when none is
  int reversed_depth = 0;      // the same for a /ReversedChars sequence
  std::size_t span_bytes = 0;  // what the open span's text is charged for while it is held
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

void release_span_text(MarkedContent* p) {
  release_outside_bytes(*p->device->account, std::exchange(p->span_bytes, 0));
}

// Ends the open span: its text stands for the glyphs it covered, or they are read as drawn.
void end_span(fz_context* ctx, MarkedContent* p, bool as_drawn = false) {
  if (p->span_depth == 0) return;
  hand_on_held_text(ctx, p);
  p->span_depth = 0;
  release_span_text(p);
  if (as_drawn) {
    drop_actual_text(ctx, p->device);
  } else {
    end_actual_text(ctx, p->device);
  }
}

// A span still open where the content stream it was opened in ends (never closed, or closed by
// an EMC of a form it drew, which ends nothing of the page's) says nothing of which glyphs its
// text stands for: they are read as drawn.
void end_stream(fz_context* ctx, MarkedContent* p) { end_span(ctx, p, true); }

// The chars of an /ActualText string: UTF-16 after its byte order mark (in either order), UTF-8
// after its own, PDFDocEncoding otherwise. Control characters (a NUL among them) and the marks
// that set a direction of their own are left out: they would stand as chars of the text, or
// turn its words round, where the span's text is its chars in their logical order. A tab or a
// line end parts words, as a space does.
std::u32string actual_text_chars(std::string_view s) {
  std::u32string chars;
  const auto add = [&](char32_t c) {
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x2028 ||
        c == 0x2029) {
      chars.push_back(' ');
    } else if (!is_control_char(static_cast<int>(c)) && !unicode::is_bidi_control(c) &&
               c != 0xFEFF) {
      chars.push_back(c);
    }
  };
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const bool big = s.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  const bool little = s.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  if (big || little) {
    const auto unit = [&](std::size_t i) -> char32_t {
      return big ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
    };
    for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
      char32_t c = unit(i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < s.size()) {
        const char32_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      add(c >= 0xD800 && c <= 0xDFFF ? unicode::kReplacementChar : c);
    }
  } else if (s.starts_with("\xEF\xBB\xBF")) {
    for (std::size_t i = 3; i < s.size();) add(unicode::decode_utf8(s, i));
  } else {
    for (std::size_t i = 0; i < s.size(); ++i) add(fz_unicode_from_pdf_doc_encoding[byte(i)]);
  }
  return chars;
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
  const std::string_view bytes(pdf_to_str_buf(ctx, actual), pdf_to_str_len(ctx, actual));
  hand_on_held_text(ctx, p);
  // The span's text counts against the page's bound while it is held, as its chars do once
  // they are read.
  std::size_t charge = 0;
  bool failed = false;
  try {
    std::u32string chars = actual_text_chars(bytes);
    charge = chars.size() * sizeof(char32_t);
    failed = !charge_outside_bytes(*p->device->account, charge);
    if (!failed) p->device->reader->begin_actual_text(std::move(chars));
  } catch (...) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while reading the page's glyphs");
  p->span_bytes = charge;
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
  if (!read || is_control_char(static_cast<int>(c))) return;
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
  end_stream(ctx, p);
  if (p->chain->op_END) p->chain->op_END(ctx, p->chain);
}

void marked_close(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  end_stream(ctx, p);
  pdf_close_processor(ctx, p->chain);
}

void marked_drop(fz_context* ctx, pdf_processor* proc) {
  auto* p = reinterpret_cast<MarkedContent*>(proc);
  release_span_text(p);
  pdf_drop_processor(ctx, p->chain);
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
  p->span_bytes = 0;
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

fz_device* new_glyph_device(fz_context* ctx, fz_device* target, GlyphReader& reader,
                            MemoryAccount& account, std::size_t& charged) {
  auto* d = fz_new_derived_device(ctx, GlyphDevice);
  d->target = target;
  d->reader = &reader;
  d->account = &account;
  d->charged = &charged;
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
// again, is that change (in memory only; the file stays as it is). Every field is asked for its
// appearance first and the page's are then drawn in one go: the engine's update of one
// annotation looks through every annotation of the open pages, so an update a field would take
// time with the square of the fields.
void make_requested_appearances(fz_context* ctx, pdf_page* page) {
  fz_try(ctx) {
    pdf_document* doc = page->doc;
    pdf_obj* form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
    if (pdf_to_bool(ctx, pdf_dict_gets(ctx, form, "NeedAppearances"))) {
      int fields = 0;
      for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
        if (!shows_typed_values(pdf_widget_type(ctx, w))) continue;
        if (fields++ == 0 && !pdf_has_unsaved_changes(ctx, doc)) {
          pdf_dict_puts(ctx, form, "NeedAppearances", PDF_TRUE);
        }
        pdf_annot_request_resynthesis(ctx, w);
      }
      if (fields > 0) pdf_update_page(ctx, page);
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
