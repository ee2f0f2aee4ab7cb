#pragma once
// The MuPDF handles behind Engine, Document and Page, and the small helpers that the engine's
// files share. Only the .cpp files of core/pdf include this header (and with it MuPDF's).
#include <memory>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
}

#include "core/pdf/engine.h"

namespace vorn::pdf {

struct Engine::Context {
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
  Rect bounds;                    // fz space: rotation applied, y down; the origin need not be 0, 0
  fz_matrix to_fz = fz_identity;  // user space -> fz space
  ~State();
};

inline Rect to_rect(fz_rect r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }

// The message of the MuPDF error just caught.
inline std::string caught(fz_context* ctx) {
  const char* m = fz_caught_message(ctx);
  return (m && *m) ? std::string(m) : std::string("unknown MuPDF error");
}

}  // namespace vorn::pdf
