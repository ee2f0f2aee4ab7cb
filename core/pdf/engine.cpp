// The PDF engine: MuPDF's context with its counted allocator (OpenJPEG's too), documents and
// pages opened from damaged or forged files, and pages drawn into bitmaps. A page's text, the
// objects it draws and a document's own entries are read beside it (page_text.cpp,
// page_objects.cpp, document_info.cpp).
//
// MuPDF signals errors with setjmp/longjmp (fz_try/fz_catch). The rule kept throughout this
// file: inside an fz_try block only MuPDF calls and plain C values; every C++ object that
// owns memory lives outside the block, so a jump never skips a destructor.
#include "core/pdf/engine.h"

#include <algorithm>
#include <atomic>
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

// Resource dictionaries looked through for pictures the engine cannot read, at most.
constexpr std::size_t kMaxResourceDictionaries = 1000;
// What is read of a JPEG 2000 picture's data to find its header.
constexpr std::size_t kJpxHeadBytes = 64 * 1024;

std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t be16(const unsigned char* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// The sizes of the picture and of its components that a JPEG 2000 codestream's main header
// declares, or none when `head` (its first bytes, inside a JP2 file or bare) holds no such header.
struct JpxHeader {
  PictureSize picture;
  std::vector<PictureSize> components;
};
std::optional<JpxHeader> read_jpx_header(const unsigned char* head, std::size_t size) {
  std::size_t at = 0;
  // A JP2 file: boxes of (length, type) up to the codestream's.
  if (size >= 12 && be32(head) == 12 && be32(head + 4) == 0x6A502020) {
    while (at + 8 <= size) {
      std::uint64_t length = be32(head + at);
      std::size_t header = 8;
      if (length == 1 && at + 16 <= size) {
        length = std::uint64_t{be32(head + at + 8)} << 32 | be32(head + at + 12);
        header = 16;
      }
      if (be32(head + at + 4) == 0x6A703263) {  // "jp2c"
        at += header;
        break;
      }
      if (length < header || length > size - at) return std::nullopt;
      at += static_cast<std::size_t>(length);
    }
  }
  // SOC, then SIZ: its length, capabilities, the image and tile grids, the components.
  if (at + 42 > size || be16(head + at) != 0xFF4F || be16(head + at + 2) != 0xFF51) {
    return std::nullopt;
  }
  const unsigned char* siz = head + at + 4;
  const std::uint64_t x1 = be32(siz + 4), y1 = be32(siz + 8), x0 = be32(siz + 12),
                      y0 = be32(siz + 16);
  const std::uint32_t count = be16(siz + 36);
  if (x1 <= x0 || y1 <= y0 || at + 42 + 3 * std::size_t{count} > size) return std::nullopt;
  JpxHeader out{{x1 - x0, y1 - y0}, {}};
  try {
    out.components.reserve(count);
  } catch (...) {
    return std::nullopt;
  }
  for (std::uint32_t c = 0; c < count; ++c) {
    const std::uint64_t dx = siz[39 + 3 * c], dy = siz[40 + 3 * c];
    if (dx == 0 || dy == 0) return std::nullopt;
    out.components.push_back(
        {(x1 + dx - 1) / dx - (x0 + dx - 1) / dx, (y1 + dy - 1) / dy - (y0 + dy - 1) / dy});
  }
  return out;
}

// Whether a JPEG 2000 picture would be left out when loaded, told from the first bytes of its
// data: data that is not JPEG 2000 cannot be decoded, and one whose header declares more than
// the engine may still take is refused (as the check before OpenJPEG decodes does). Loading such
// a picture can take long before it fails: its data decompressed whole behind another filter, or
// the tables of thousands of components set up.
bool jpx_would_be_left_out(fz_context* ctx, pdf_obj* image) {
  int jpx = 0;
  fz_var(jpx);
  fz_try(ctx) { jpx = pdf_is_jpx_image(ctx, image); }
  fz_catch(ctx) { return false; }
  if (!jpx) return false;
  fz_stream* stm = nullptr;
  unsigned char head[kJpxHeadBytes];
  std::size_t size = 0;
  fz_var(stm);
  fz_var(size);
  fz_try(ctx) {
    stm = pdf_open_stream(ctx, image);
    size = fz_read(ctx, stm, head, sizeof head);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { return false; }
  const std::optional<JpxHeader> header = read_jpx_header(head, size);
  return !header || !jpx_decoding_fits(header->picture, header->components);
}

// Hides the image XObjects of the page for which `hide` says so (in its resources and those of
// its forms and patterns), so that the page is drawn without them: each is given a subtype the
// interpreter passes over, in the open document's memory only. Returns how many it hid.
template <typename Hide>
int hide_images(fz_context* ctx, fz_page* page, const Hide& hide) {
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
        if (!hide(pp, entry)) continue;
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

// The pictures that fail when loaded.
int hide_unloadable_images(fz_context* ctx, fz_page* page) {
  return hide_images(ctx, page, [ctx](pdf_page* pp, pdf_obj* entry) {
    fz_image* loaded = nullptr;
    int unreadable = 0;
    fz_var(loaded);
    fz_var(unreadable);
    fz_try(ctx) { loaded = pdf_load_image(ctx, pp->doc, entry); }
    fz_catch(ctx) { unreadable = 1; }
    fz_drop_image(ctx, loaded);
    return unreadable != 0;
  });
}

// The pictures known to be left out from their first bytes, before the drawing spends any time
// on them.
int hide_pictures_left_out(fz_context* ctx, fz_page* page) {
  return hide_images(
      ctx, page, [ctx](pdf_page*, pdf_obj* entry) { return jpx_would_be_left_out(ctx, entry); });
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

}  // namespace

// ---- Engine ------------------------------------------------------------------------------

Engine::Context::~Context() {
  if (ctx) fz_drop_context(ctx);
  forget_account(account);
}

Engine::Engine() = default;
Engine::~Engine() = default;

Result<std::shared_ptr<Engine>> Engine::create(std::size_t store_bytes) {
  auto context = std::make_shared<Context>();
  context->alloc = counted_allocator(context->account);
  fz_context* ctx = fz_new_context(&context->alloc, nullptr, store_bytes);
  if (!ctx) return make_error("cannot create a MuPDF context");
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
  context_->account.limit = 0;  // a document's own tables are not a page's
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
  context_->account.limit = 0;  // a document's own tables are not a page's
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
  start_page_read(state_->context->account);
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

// ---- Page --------------------------------------------------------------------------------

Page::State::~State() {
  if (page) fz_drop_page(document->context->ctx, page);
  release_outside_bytes(document->context->account, outside_bytes);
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
  hide_pictures_left_out(ctx, state_->page);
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
