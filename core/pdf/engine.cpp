// MuPDF signals errors with setjmp/longjmp (fz_try/fz_catch). The rule kept throughout this
// file: inside an fz_try block only MuPDF calls and plain C values; every C++ object that
// owns memory lives outside the block, so a jump never skips a destructor.
#include "core/pdf/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "core/log/log.h"
#include "core/pdf/engine_internal.h"
#include "core/pdf/reading_order.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

// A rendering is one block of the engine's memory at most.
constexpr std::int64_t kMaxBitmapBytes = static_cast<std::int64_t>(kMaxBlockBytes);

// Above this many declared pages the page tree is walked to see how many it really holds: a
// few hundred bytes can declare billions, and every per-page table is sized from the count.
constexpr int kTrustedPageCount = 4096;
// Documents with fewer pages are read fast enough by walking the page tree.
constexpr int kPageMapFromPages = 256;

// The leaves below the page tree's root, counted up to `limit`. Nodes are told apart as the
// engine's own page lookup does (a /Pages node, or a node with kids and no media box, holds
// pages); a node met twice (a cycle) and anything unreadable is passed over. `limit` when the
// tree cannot be read at all, so an unreadable tree changes nothing.
int count_page_tree_leaves(fz_context* ctx, pdf_document* doc, int limit) {
  pdf_obj* root = nullptr;
  fz_var(root);
  fz_try(ctx) { root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); }
  fz_catch(ctx) { return limit; }
  if (!root) return limit;
  std::vector<pdf_obj*> stack{root};
  std::vector<pdf_obj*> marked;
  int leaves = 0;
  while (!stack.empty() && leaves < limit) {
    pdf_obj* node = stack.back();
    stack.pop_back();
    int seen = 0;
    int kids_count = 0;
    int is_branch = 0;
    pdf_obj* kids = nullptr;
    fz_var(seen);
    fz_var(kids_count);
    fz_var(is_branch);
    fz_var(kids);
    fz_try(ctx) {
      seen = pdf_mark_obj(ctx, node);
      if (!seen) {
        pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
        kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        is_branch = type
                        ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                        : (pdf_is_array(ctx, kids) && !pdf_dict_get(ctx, node, PDF_NAME(MediaBox)));
        if (is_branch) kids_count = pdf_array_len(ctx, kids);
      }
    }
    fz_catch(ctx) { continue; }
    if (seen) continue;
    marked.push_back(node);
    if (!is_branch) {
      ++leaves;
      continue;
    }
    // Kids are pushed last first, so the walk meets pages in document order.
    for (int i = kids_count - 1; i >= 0; --i) {
      pdf_obj* kid = nullptr;
      fz_try(ctx) { kid = pdf_array_get(ctx, kids, i); }
      fz_catch(ctx) { kid = nullptr; }
      if (kid) stack.push_back(kid);
    }
  }
  for (pdf_obj* node : marked) {
    fz_try(ctx) { pdf_unmark_obj(ctx, node); }
    fz_catch(ctx) {}
  }
  return leaves;
}

// MuPDF hands out a page looked up through its page map with a reference of its own that none of
// its callers (page loading, link and outline resolution) gives back, so every page dictionary
// looked up would outlive its document: a worker that reads thousands of long documents would
// grow without end. Once the document's last page is gone, nothing but the cross-reference table
// holds a page dictionary, so every reference past that one is such a left-over reference.
void release_page_map_references(fz_context* ctx, pdf_document* pdf) {
  // The map holds object numbers here; one that holds the objects keeps and drops them itself.
  static_assert(std::is_same_v<decltype(pdf->fwd_page_map), int*>);
  if (!pdf->fwd_page_map) return;
  for (int i = 0; i < pdf->map_page_count; ++i) {
    const int num = pdf->fwd_page_map[i];
    fz_try(ctx) {
      if (num > 0 && num < pdf_xref_len(ctx, pdf)) {
        if (pdf_obj* page = pdf_get_xref_entry_no_null(ctx, pdf, num)->obj) {
          for (int refs = pdf_obj_refs(ctx, page); refs > 1; --refs) pdf_drop_obj(ctx, page);
        }
      }
    }
    fz_catch(ctx) {}
  }
}

void log_mupdf_warning(void*, const char* message) {
  try {
    vorn::log::get("vornpdf::pdf")->debug("mupdf: {}", message);
  } catch (...) {
  }
}

Rect to_rect(fz_rect r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }

std::string caught(fz_context* ctx) {
  const char* m = fz_caught_message(ctx);
  return (m && *m) ? std::string(m) : std::string("unknown MuPDF error");
}

// Opens `stm` as a PDF and checks that it can be read without a password and has pages.
// Takes over the stream reference.
Result<fz_document*> open_stream(fz_context* ctx, fz_stream* stm) {
  fz_document* doc = nullptr;
  int needs_password = 0;
  int count = 0;
  fz_var(doc);
  fz_var(needs_password);
  fz_var(count);
  fz_try(ctx) {
    doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
    needs_password = fz_needs_password(ctx, doc);
    if (!needs_password) count = fz_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    return make_error(caught(ctx));
  }
  if (needs_password) {
    fz_drop_document(ctx, doc);
    return make_error("document is encrypted and needs a password");
  }
  // MuPDF rebuilds almost any damaged file; one from which no page could be recovered is
  // refused like a file that does not parse at all.
  if (count <= 0) {
    fz_drop_document(ctx, doc);
    return make_error("no pages could be read from the document");
  }
  return doc;
}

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

// Resource dictionaries looked through for pictures the engine cannot read, at most.
constexpr std::size_t kMaxResourceDictionaries = 1000;

// Hides the image XObjects of the page that the engine cannot load (in its resources and those
// of its forms and patterns), so that the page is drawn without them: each is given a subtype
// the interpreter passes over, in the open document's memory only. Returns how many it hid.
int hide_unloadable_images(fz_context* ctx, fz_page* page) {
  pdf_page* pp = nullptr;
  pdf_obj* resources = nullptr;
  fz_var(pp);
  fz_var(resources);
  fz_try(ctx) {
    pp = pdf_page_from_fz_page(ctx, page);
    if (pp) resources = pdf_page_resources(ctx, pp);
  }
  fz_catch(ctx) { return 0; }
  if (!resources) return 0;
  std::vector<pdf_obj*> pending{resources};
  std::set<pdf_obj*> seen;  // shared and cyclic resources are looked through once
  int hidden = 0;
  while (!pending.empty() && seen.size() < kMaxResourceDictionaries) {
    pdf_obj* dictionary = pending.back();
    pending.pop_back();
    if (!seen.insert(dictionary).second) continue;
    for (pdf_obj* kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
      pdf_obj* entries = nullptr;
      int count = 0;
      fz_var(entries);
      fz_var(count);
      fz_try(ctx) {
        entries = pdf_dict_get(ctx, dictionary, kind);
        count = pdf_dict_len(ctx, entries);
      }
      fz_catch(ctx) { count = 0; }
      for (int i = 0; i < count; ++i) {
        pdf_obj* entry = nullptr;
        pdf_obj* inner = nullptr;
        int image = 0;
        fz_var(entry);
        fz_var(inner);
        fz_var(image);
        fz_try(ctx) {
          entry = pdf_dict_get_val(ctx, entries, i);
          image = pdf_name_eq(ctx, pdf_dict_get(ctx, entry, PDF_NAME(Subtype)), PDF_NAME(Image));
          if (!image)
            inner = pdf_resolve_indirect(ctx, pdf_dict_get(ctx, entry, PDF_NAME(Resources)));
        }
        fz_catch(ctx) { continue; }
        if (!image) {
          if (inner) pending.push_back(inner);
          continue;
        }
        fz_image* loaded = nullptr;
        int unreadable = 0;
        fz_var(loaded);
        fz_var(unreadable);
        fz_try(ctx) { loaded = pdf_load_image(ctx, pp->doc, entry); }
        fz_catch(ctx) { unreadable = 1; }
        fz_drop_image(ctx, loaded);
        if (!unreadable) continue;
        fz_try(ctx) { pdf_dict_put_name(ctx, entry, PDF_NAME(Subtype), "Unreadable"); }
        fz_catch(ctx) { continue; }
        ++hidden;
      }
    }
  }
  if (hidden > 0) {
    try {
      vorn::log::get("vornpdf::pdf")
          ->warn("drawing a page without {} picture(s) the PDF engine cannot read", hidden);
    } catch (...) {
    }
  }
  return hidden;
}

// The map from the page's user space to fz space (rotated, y down).
fz_matrix user_space_transform(fz_context* ctx, fz_page* page) {
  fz_matrix ctm = fz_scale(1, -1);
  fz_var(ctm);
  fz_try(ctx) {
    pdf_page* pp = pdf_page_from_fz_page(ctx, page);
    if (pp) {
      fz_rect mediabox;
      pdf_page_transform(ctx, pp, &mediabox, &ctm);
    }
  }
  fz_catch(ctx) { ctm = fz_scale(1, -1); }
  return ctm;
}

int lookup_metadata(fz_context* ctx, fz_document* doc, const char* key, char* buf, int size) {
  int n = -1;
  fz_var(n);
  fz_try(ctx) { n = fz_lookup_metadata(ctx, doc, key, buf, size); }
  fz_catch(ctx) { n = -1; }
  return n;
}

}  // namespace

// ---- Engine ------------------------------------------------------------------------------

Engine::Context::~Context() {
  if (ctx) fz_drop_context(ctx);
}

Engine::Engine() = default;
Engine::~Engine() = default;

Result<std::shared_ptr<Engine>> Engine::create(std::size_t store_bytes) {
  fz_context* ctx = fz_new_context(counted_allocator(), nullptr, store_bytes);
  if (!ctx) return make_error("cannot create a MuPDF context");
  auto context = std::make_shared<Context>();
  context->ctx = ctx;
  fz_set_warning_callback(ctx, log_mupdf_warning, nullptr);
  fz_set_error_callback(ctx, log_mupdf_warning, nullptr);
  bool ok = true;
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { ok = false; }
  if (!ok) return make_error("cannot register the MuPDF document handlers");
  std::shared_ptr<Engine> engine(new Engine());
  engine->context_ = std::move(context);
  return engine;
}

Result<Document> Engine::open_memory(std::shared_ptr<const std::string> bytes) {
  if (!bytes) return make_error("no document bytes");
  fz_context* ctx = context_->ctx;
  fz_stream* stm = nullptr;
  fz_var(stm);
  fz_try(ctx) {
    stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  }
  fz_catch(ctx) { return make_error(caught(ctx)); }
  auto doc = open_stream(ctx, stm);
  if (!doc) return std::unexpected(doc.error());
  auto state = std::make_shared<Document::State>();
  state->context = context_;
  state->bytes = std::move(bytes);
  state->doc = *doc;
  return Document(std::move(state));
}

Result<Document> Engine::open_file(const std::filesystem::path& path) {
  // A device or a pipe would be read without end or block the worker.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return make_error(ec ? ec.message() : std::string("not a regular file"));
  }
  fz_context* ctx = context_->ctx;
  fz_stream* stm = nullptr;
  fz_var(stm);
  const std::string native = path.native();
  fz_try(ctx) { stm = fz_open_file(ctx, native.c_str()); }
  fz_catch(ctx) { return make_error(caught(ctx)); }
  auto doc = open_stream(ctx, stm);
  if (!doc) return std::unexpected(doc.error());
  auto state = std::make_shared<Document::State>();
  state->context = context_;
  state->doc = *doc;
  return Document(std::move(state));
}

// ---- Document ----------------------------------------------------------------------------

Document::State::~State() {
  if (!doc) return;
  if (page_tree_cached) {
    if (pdf_document* pdf = pdf_document_from_fz_document(context->ctx, doc)) {
      release_page_map_references(context->ctx, pdf);
      pdf_drop_page_tree(context->ctx, pdf);
    }
  }
  fz_drop_document(context->ctx, doc);
}

Document::Document(std::shared_ptr<State> state) : state_(std::move(state)) {
  fz_context* ctx = state_->context->ctx;
  int count = 0;
  fz_var(count);
  fz_try(ctx) { count = fz_count_pages(ctx, state_->doc); }
  fz_catch(ctx) { count = 0; }
  if (count > kTrustedPageCount) {
    pdf_document* pdf = nullptr;
    fz_var(pdf);
    fz_try(ctx) { pdf = pdf_specifics(ctx, state_->doc); }
    fz_catch(ctx) { pdf = nullptr; }
    // Pages past the leaves the tree holds can never load: what is declared beyond them is
    // not a page.
    if (pdf) count = std::min(count, count_page_tree_leaves(ctx, pdf, count));
  }
  state_->page_count = count;
  cache_page_tree();
}

// Without the engine's page map every page lookup walks the page tree from its root, so reading
// all pages of a document with one long list of pages takes time growing with the square of the
// page count (hours for 100,000 pages). The map is made only where the tree holds as many leaves
// as it declares: its size follows the declared count, which a forged document may inflate.
// Nothing here changes a document after it is opened, as the map requires.
void Document::cache_page_tree() {
  if (state_->page_count < kPageMapFromPages) return;
  fz_context* ctx = state_->context->ctx;
  pdf_document* pdf = pdf_document_from_fz_document(ctx, state_->doc);
  if (!pdf) return;
  int declared = 0;
  fz_var(declared);
  fz_try(ctx) { declared = pdf_count_pages(ctx, pdf); }
  fz_catch(ctx) { return; }
  if (declared != state_->page_count) return;
  fz_try(ctx) {
    pdf_load_page_tree(ctx, pdf);
    state_->page_tree_cached = true;
  }
  fz_catch(ctx) { state_->page_tree_cached = false; }
}
Document::Document(const Document&) = default;
Document& Document::operator=(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

int Document::page_count() const { return state_->page_count; }

bool Document::was_repaired() const {
  fz_context* ctx = state_->context->ctx;
  pdf_document* pdf = pdf_document_from_fz_document(ctx, state_->doc);
  return pdf && pdf_was_repaired(ctx, pdf);
}

Result<Page> Document::load_page(int index) const {
  if (index < 0 || index >= state_->page_count) {
    return make_error("page index " + std::to_string(index) + " is out of range");
  }
  fz_context* ctx = state_->context->ctx;
  fz_page* page = nullptr;
  fz_rect bounds{};
  fz_var(page);
  fz_var(bounds);
  fz_try(ctx) {
    page = fz_load_page(ctx, state_->doc, index);
    bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, page);
    return make_error(caught(ctx));
  }
  auto state = std::make_shared<Page::State>();
  state->document = state_;
  state->page = page;
  state->bounds = Rect{bounds.x0, bounds.y0, bounds.x1, bounds.y1};
  state->to_fz = user_space_transform(ctx, page);
  return Page(std::move(state));
}

std::optional<std::string> Document::info_entry(const char* key) const {
  fz_context* ctx = state_->context->ctx;
  const std::string full_key = std::string("info:") + key;
  std::string value(1024, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int n = lookup_metadata(ctx, state_->doc, full_key.c_str(), value.data(),
                                  static_cast<int>(value.size()));
    if (n <= 1) return std::nullopt;  // missing, or only the terminating NUL
    if (static_cast<std::size_t>(n) <= value.size()) {
      value.resize(static_cast<std::size_t>(n) - 1);
      return value;
    }
    value.assign(static_cast<std::size_t>(n), '\0');
  }
  return std::nullopt;
}

// ---- Page --------------------------------------------------------------------------------

Page::State::~State() {
  if (page) fz_drop_page(document->context->ctx, page);
}

Page::Page(std::shared_ptr<State> state) : state_(std::move(state)) {}
Page::Page(Page&&) noexcept = default;
Page& Page::operator=(Page&&) noexcept = default;
Page::~Page() = default;

float Page::width() const { return state_->bounds.width(); }
float Page::height() const { return state_->bounds.height(); }

void Page::user_to_page(float x, float y, float& px, float& py) const {
  const fz_point p = fz_transform_point(fz_make_point(x, y), state_->to_fz);
  px = p.x - state_->bounds.x0;
  py = p.y - state_->bounds.y0;
}

Result<std::vector<TextChar>> Page::read_chars(bool guessed_spaces) const {
  fz_context* ctx = state_->document->context->ctx;
  fz_stext_page* text = nullptr;
  fz_var(text);
  fz_stext_options options{};
  options.flags = FZ_STEXT_MEDIABOX_CLIP | (guessed_spaces ? 0 : FZ_STEXT_INHIBIT_SPACES);
  fz_try(ctx) { text = fz_new_stext_page_from_page(ctx, state_->page, &options); }
  fz_catch(ctx) { return make_error(caught(ctx)); }
  const float ox = state_->bounds.x0;
  const float oy = state_->bounds.y0;
  const fz_matrix to_user = fz_invert_matrix(state_->to_fz);
  std::vector<TextChar> chars;
  std::vector<const fz_font*> fonts;  // a font's number is its place here
  try {
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
      if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
        bool first = true;
        const fz_point dir = fz_transform_vector(line->dir, to_user);
        for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
          fz_rect r = fz_rect_from_quad(ch->quad);
          TextChar c;
          c.code = static_cast<char32_t>(ch->c);
          c.box = Rect{r.x0 - ox, r.y0 - oy, r.x1 - ox, r.y1 - oy};
          c.user_box = to_rect(fz_transform_rect(r, to_user));
          c.size = ch->size;
          c.baseline = fz_transform_point(ch->origin, to_user).y;
          c.dir_x = dir.x;
          c.dir_y = dir.y;
          c.starts_line = first;
          c.vertical = line->wmode != 0;
          const auto known = std::find(fonts.begin(), fonts.end(), ch->font);
          c.font = static_cast<std::uint32_t>(known - fonts.begin());
          if (known == fonts.end()) fonts.push_back(ch->font);
          first = false;
          chars.push_back(c);
        }
      }
    }
  } catch (...) {
    fz_drop_stext_page(ctx, text);
    return make_error("out of memory while reading the page text");
  }
  fz_drop_stext_page(ctx, text);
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
    // Codes MuPDF could not map come out as U+FFFD; anything that is not a scalar value
    // would make the text invalid UTF-8.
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

struct RenderCookie::State {
  fz_cookie cookie{};
};

RenderCookie::RenderCookie() : state_(std::make_unique<State>()) {}
RenderCookie::~RenderCookie() = default;
void RenderCookie::abort() noexcept { state_->cookie.abort = 1; }
bool RenderCookie::aborted() const noexcept { return state_->cookie.abort != 0; }
void RenderCookie::reset() noexcept { state_->cookie = fz_cookie{}; }

Result<Bitmap> Page::render(int width, int height, RenderCookie* cookie) const {
  return render_area(width, height, PixelBox{0, 0, width, height}, cookie);
}

Result<Bitmap> Page::render_area(int page_width, int page_height, PixelBox box,
                                 RenderCookie* cookie) const {
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  if (page_width <= 0 || page_height <= 0 || w <= 0 || h <= 0) {
    return make_error("empty bitmap size");
  }
  if (std::int64_t{w} * h * 4 > kMaxBitmapBytes) {
    return make_error("bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels is too large");
  }
  const float pw = state_->bounds.width();
  const float ph = state_->bounds.height();
  if (!(pw > 0) || !(ph > 0)) return make_error("page has no area");
  fz_context* ctx = state_->document->context->ctx;
  const fz_matrix ctm = fz_concat(fz_translate(-state_->bounds.x0, -state_->bounds.y0),
                                  fz_scale(page_width / pw, page_height / ph));
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(pix);
  fz_var(dev);
  // A picture the engine cannot read fails the whole drawing: the page is drawn again without
  // such pictures, once.
  for (int attempt = 0;; ++attempt) {
    std::optional<std::string> failed;
    fz_try(ctx) {
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx),
                                    fz_make_irect(box.left, box.top, box.right, box.bottom),
                                    nullptr, 1);
      fz_clear_pixmap_with_value(ctx, pix, 0xFF);
      dev = fz_new_draw_device(ctx, fz_identity, pix);
      fz_run_page(ctx, state_->page, dev, ctm, cookie ? &cookie->state_->cookie : nullptr);
      fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, dev);
      dev = nullptr;
    }
    fz_catch(ctx) {
      fz_drop_pixmap(ctx, pix);
      pix = nullptr;
      if (cookie && cookie->aborted()) return make_error("render abandoned");
      failed = caught(ctx);
    }
    if (!failed) break;
    if (attempt > 0 || hide_unloadable_images(ctx, state_->page) == 0) {
      return make_error(*failed);
    }
  }
  // A stopped render leaves a page half drawn: not a picture of the page.
  if (cookie && cookie->aborted()) {
    fz_drop_pixmap(ctx, pix);
    return make_error("render abandoned");
  }
  Bitmap bitmap;
  try {
    bitmap.width = w;
    bitmap.height = h;
    bitmap.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    for (int y = 0; y < h; ++y) {
      std::memcpy(bitmap.rgba.data() + static_cast<std::size_t>(y) * w * 4, samples + y * stride,
                  static_cast<std::size_t>(w) * 4);
    }
  } catch (...) {
    fz_drop_pixmap(ctx, pix);
    return make_error("out of memory for the bitmap");
  }
  fz_drop_pixmap(ctx, pix);
  return bitmap;
}

}  // namespace vorn::pdf
