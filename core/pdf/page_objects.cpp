// What a page draws, counted without drawing it: paths, shadings, visible and invisible text,
// and its pictures with their places and sizes (Page::scan_objects). The fz_try rule of
// engine.cpp holds here too: inside a block only MuPDF calls and plain C values.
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

void scan_fill_path(fz_context*, fz_device* dev, const fz_path* path, int, fz_matrix,
                    fz_colorspace*, const float*, float, fz_color_params) {
  scan_path(dev, path);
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
    d->out->images.push_back(
        ImageObject{to_rect(fz_transform_rect(fz_unit_rect, ctm)), image->w, image->h});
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
