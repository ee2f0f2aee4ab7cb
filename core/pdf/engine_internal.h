#pragma once
// The MuPDF handles behind Engine, Document and Page. Only the .cpp files of core/pdf include
// this header (and with it MuPDF's).
#include <cstddef>
#include <memory>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
}

#include "core/pdf/engine.h"

namespace vorn::pdf {

// No single block may be larger than this: 8,192 x 8,192 pixels of four bytes, more than a page
// drawn at the largest render size or at OCR resolution takes. A few bytes of a file can declare
// an image of billions of pixels, and its decoder asks for them in one piece: asking fails at
// once, the image is left out of its page and the rest of the page is read.
inline constexpr std::size_t kMaxBlockBytes = std::size_t{256} << 20;

// The allocator of every MuPDF context: its blocks count against the allocation ceiling.
fz_alloc_context* counted_allocator();
// What the engine may still take before the ceiling; the most a size can say without one.
std::size_t room_below_ceiling();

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

}  // namespace vorn::pdf
