// The outline (bookmarks) of a PDF, walked from the catalogue's /Outlines in reading order with
// each entry's depth and target page; a cycle or an entry that cannot be read is passed over.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "core/pdf/engine_internal.h"

namespace vorn::pdf {

namespace {

// Identity of a bookmark dictionary for the cycle test: its object number when it is an
// indirect object, otherwise its address (tagged so the two never collide).
std::uintptr_t bookmark_key(fz_context* ctx, pdf_obj* ref) {
  if (pdf_is_indirect(ctx, ref)) return static_cast<std::uintptr_t>(pdf_to_num(ctx, ref)) << 1;
  return reinterpret_cast<std::uintptr_t>(pdf_resolve_indirect(ctx, ref)) | 1;
}

int resolve_dest_page(fz_context* ctx, pdf_document* pdoc, pdf_obj* dest) {
  if (!dest) return -1;
  char* uri = nullptr;
  int page = -1;
  fz_var(uri);
  fz_var(page);
  fz_try(ctx) {
    uri = pdf_parse_link_dest(ctx, pdoc, dest);
    if (uri) page = pdf_resolve_link(ctx, pdoc, uri, nullptr, nullptr);
  }
  fz_always(ctx) { fz_free(ctx, uri); }
  fz_catch(ctx) { page = -1; }
  return page;
}

struct BookmarkFields {
  std::uintptr_t key = 0;
  pdf_obj* next = nullptr;
  pdf_obj* child = nullptr;
  const char* title = nullptr;
  pdf_obj* dest = nullptr;
  pdf_obj* action_dest = nullptr;
};

bool read_bookmark_fields(fz_context* ctx, pdf_obj* ref, BookmarkFields* f) {
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) {
    if (!pdf_is_dict(ctx, ref)) fz_throw(ctx, FZ_ERROR_GENERIC, "bookmark is not a dictionary");
    f->key = bookmark_key(ctx, ref);
    f->next = pdf_dict_get(ctx, ref, PDF_NAME(Next));
    f->child = pdf_dict_get(ctx, ref, PDF_NAME(First));
    f->title = pdf_dict_get_text_string(ctx, ref, PDF_NAME(Title));
    f->dest = pdf_dict_get(ctx, ref, PDF_NAME(Dest));
    pdf_obj* action = pdf_dict_get(ctx, ref, PDF_NAME(A));
    if (action && pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))) {
      f->action_dest = pdf_dict_get(ctx, action, PDF_NAME(D));
    }
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

bool Document::walk_bookmarks(int max_visits,
                              const std::function<bool(const Bookmark&)>& visit) const {
  fz_context* ctx = state_->context->ctx;
  pdf_document* pdoc = pdf_specifics(ctx, state_->doc);
  if (!pdoc) return true;
  struct Item {
    pdf_obj* ref;
    int depth;
  };
  std::vector<Item> stack;
  std::set<std::uintptr_t> seen;
  pdf_obj* first = nullptr;
  fz_var(first);
  fz_try(ctx) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdoc), PDF_NAME(Root));
    first = pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Outlines)), PDF_NAME(First));
  }
  fz_catch(ctx) { return true; }
  if (first) stack.push_back({first, 0});
  int visits = 0;
  Bookmark mark;
  fz_var(visits);
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (++visits > max_visits) return false;
    BookmarkFields f;
    if (!read_bookmark_fields(ctx, item.ref, &f)) continue;
    if (!seen.insert(f.key).second) continue;
    if (f.next) stack.push_back({f.next, item.depth});
    if (f.child) stack.push_back({f.child, item.depth + 1});
    int page = resolve_dest_page(ctx, pdoc, f.dest);
    if (page < 0) page = resolve_dest_page(ctx, pdoc, f.action_dest);
    mark.title = f.title ? f.title : "";
    mark.page_index = page;
    mark.depth = item.depth;
    if (!visit(mark)) return false;
  }
  return true;
}

}  // namespace vorn::pdf
