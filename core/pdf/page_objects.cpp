// What a page draws, counted without drawing it: paths, shadings, visible and invisible text,
// and its pictures with their places and sizes (Page::scan_objects). The fz_try rule of
// engine.cpp holds here too: inside a block only MuPDF calls and plain C values.
#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "core/pdf/engine.h"
#include "core/pdf/engine_internal.h"

namespace vorn::pdf {

namespace {

struct ScanDevice {
  fz_device super;
  PageObjects* out;
  const fz_path* last_path;
};

int text_length(const fz_text* text) {
  int n = 0;
  for (const fz_text_span* span = text->head; span; span = span->next) n += span->len;
  return n;
}

void scan_path(fz_device* dev, const fz_path* path) {
  auto* d = reinterpret_cast<ScanDevice*>(dev);
  // The "fill and stroke" operators reach the device as two calls with the same path.
  if (path != d->last_path) d->out->path_count++;
  d->last_path = path;
}

// The outlines of a path, each measured on the page as it is walked. An upright rectangle is no
// letter's outline (a table's cell, a bar of a chart, a swatch of colour): glyphs curve or slant.
struct OutlineWalk {
  fz_matrix ctm;
  fz_rect box = fz_empty_rect;
  fz_point last{};
  int corners = 0;
  bool upright_lines = true;  // every segment so far runs across or down the page
  int letters = 0;

  void add(fz_point p) {
    box = fz_include_point_in_rect(box, p);
    last = p;
  }
  void start(float x, float y) {
    end();
    add(fz_transform_point_xy(x, y, ctm));
  }
  void line(float x, float y) {
    const fz_point p = fz_transform_point_xy(x, y, ctm);
    constexpr float kSlack = 0.01f;
    if (std::fabs(p.x - last.x) > kSlack && std::fabs(p.y - last.y) > kSlack) {
      upright_lines = false;
    }
    ++corners;
    add(p);
  }
  void curve(float x1, float y1, float x2, float y2, float x3, float y3) {
    upright_lines = false;
    add(fz_transform_point_xy(x1, y1, ctm));
    add(fz_transform_point_xy(x2, y2, ctm));
    add(fz_transform_point_xy(x3, y3, ctm));
  }
  void end() {
    const bool rectangle = upright_lines && corners <= 4;
    if (!fz_is_empty_rect(box) && !rectangle) {
      const float longer = std::max(box.x1 - box.x0, box.y1 - box.y0);
      if (longer >= kLetterShapeSides[0] && longer <= kLetterShapeSides[1]) ++letters;
    }
    box = fz_empty_rect;
    corners = 0;
    upright_lines = true;
  }
};

void walk_move(fz_context*, void* arg, float x, float y) {
  static_cast<OutlineWalk*>(arg)->start(x, y);
}
void walk_line(fz_context*, void* arg, float x, float y) {
  static_cast<OutlineWalk*>(arg)->line(x, y);
}
void walk_curve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                float y3) {
  static_cast<OutlineWalk*>(arg)->curve(x1, y1, x2, y2, x3, y3);
}
void walk_close(fz_context*, void*) {}
// A rectangle operator draws an outline of its own that no letter is.
void walk_rect(fz_context*, void* arg, float, float, float, float) {
  static_cast<OutlineWalk*>(arg)->end();
}

// Outlines the size of a letter in the filled path (a walk that fails counts what it saw).
int count_letter_shapes(fz_context* ctx, const fz_path* path, fz_matrix ctm) {
  static const fz_path_walker walker = {walk_move, walk_line, walk_curve, walk_close,
                                        nullptr,   nullptr,   nullptr,    walk_rect};
  OutlineWalk walk{ctm};
  fz_try(ctx) { fz_walk_path(ctx, path, &walker, &walk); }
  fz_catch(ctx) {}
  walk.end();
  return walk.letters;
}

void scan_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                    fz_colorspace*, const float*, float, fz_color_params) {
  scan_path(dev, path);
  reinterpret_cast<ScanDevice*>(dev)->out->letter_shapes += count_letter_shapes(ctx, path, ctm);
}

void scan_stroke_path(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                      fz_matrix, fz_colorspace*, const float*, float, fz_color_params) {
  scan_path(dev, path);
}

void scan_fill_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix, fz_colorspace*,
                    const float*, float, fz_color_params) {
  reinterpret_cast<ScanDevice*>(dev)->out->visible_chars += text_length(text);
}

void scan_stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                      fz_matrix, fz_colorspace*, const float*, float, fz_color_params) {
  reinterpret_cast<ScanDevice*>(dev)->out->visible_chars += text_length(text);
}

void scan_ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix) {
  reinterpret_cast<ScanDevice*>(dev)->out->invisible_chars += text_length(text);
}

void add_image(fz_device* dev, const fz_image* image, fz_matrix ctm) {
  auto* d = reinterpret_cast<ScanDevice*>(dev);
  try {
    const bool quarter_turned =
        std::fabs(ctm.a) + std::fabs(ctm.d) < std::fabs(ctm.b) + std::fabs(ctm.c);
    d->out->images.push_back(ImageObject{to_rect(fz_transform_rect(fz_unit_rect, ctm)), image->w,
                                         image->h, quarter_turned});
  } catch (...) {
    // Out of memory while counting: the image is left out.
  }
}

void scan_fill_image(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm, float,
                     fz_color_params) {
  add_image(dev, image, ctm);
}

void scan_fill_image_mask(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm,
                          fz_colorspace*, const float*, float, fz_color_params) {
  add_image(dev, image, ctm);
}

void scan_fill_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
  reinterpret_cast<ScanDevice*>(dev)->out->shade_count++;
}

int count_form_xobjects(fz_context* ctx, fz_page* page) {
  int forms = 0;
  fz_var(forms);
  fz_try(ctx) {
    pdf_page* pp = pdf_page_from_fz_page(ctx, page);
    if (pp) {
      pdf_obj* xobjects = pdf_dict_get(ctx, pdf_page_resources(ctx, pp), PDF_NAME(XObject));
      int n = pdf_dict_len(ctx, xobjects);
      for (int i = 0; i < n; ++i) {
        pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form))) forms++;
      }
    }
  }
  fz_catch(ctx) { forms = 0; }
  return forms;
}

}  // namespace

Result<PageObjects> Page::scan_objects() const {
  fz_context* ctx = state_->document->context->ctx;
  PageObjects objects;
  ScanDevice* dev = nullptr;
  fz_var(dev);
  fz_try(ctx) {
    dev = fz_new_derived_device(ctx, ScanDevice);
    dev->out = &objects;
    dev->last_path = nullptr;
    dev->super.fill_path = scan_fill_path;
    dev->super.stroke_path = scan_stroke_path;
    dev->super.fill_text = scan_fill_text;
    dev->super.stroke_text = scan_stroke_text;
    dev->super.ignore_text = scan_ignore_text;
    dev->super.fill_image = scan_fill_image;
    dev->super.fill_image_mask = scan_fill_image_mask;
    dev->super.fill_shade = scan_fill_shade;
    fz_run_page_contents(ctx, state_->page, &dev->super,
                         fz_translate(-state_->bounds.x0, -state_->bounds.y0), nullptr);
    fz_close_device(ctx, &dev->super);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev ? &dev->super : nullptr); }
  fz_catch(ctx) { return make_error(caught(ctx)); }
  objects.form_count = count_form_xobjects(ctx, state_->page);
  return objects;
}

}  // namespace vorn::pdf
