#pragma once
// The MuPDF handles behind Engine, Document and Page, and the small helpers that the engine's
// files share. Only the .cpp files of core/pdf include this header (and with it MuPDF's).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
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

// What the allocations of one engine hold, and the most they may hold while a page is read: 0
// while no page is, or when no page bound is set (set_page_read_bound).
struct MemoryAccount {
  std::atomic<std::size_t> live{0};
  std::atomic<std::size_t> limit{0};
};

// The allocator of an engine's MuPDF context: its blocks are charged to `account` and count
// against the allocation ceiling.
fz_alloc_context counted_allocator(MemoryAccount& account);
// An engine that goes is no longer the one this thread's OpenJPEG blocks are charged to.
void forget_account(const MemoryAccount& account);
// Bounds the reading of a page about to be loaded from what the engine holds now: what earlier
// pages left in its caches is not charged to this one.
void start_page_read(MemoryAccount& account);
// Charges `bytes` that a page's reading holds outside the engine to `account`, against the page
// bound and the ceiling as the engine's own blocks are; false, counted as a refusal of the bound
// that had no room, when they do not fit. `release_outside_bytes` gives them back.
bool charge_outside_bytes(MemoryAccount& account, std::size_t bytes);
void release_outside_bytes(MemoryAccount& account, std::size_t bytes);

// What the engine allocating on this thread may still take, and the bound that leaves it least.
struct MemoryRoom {
  enum class Bound { None, Ceiling, Page };
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
  std::size_t bound = 0;
  Bound what = Bound::None;
};
MemoryRoom memory_room();

// Whether a JPEG 2000 picture of that size whose components decode to those sizes (four bytes a
// sample) fits: each component in one block, all of them in what the engine may still take. One
// that does not is logged as left out, with the bound it would pass.
struct PictureSize {
  std::uint64_t width = 0, height = 0;
};
bool jpx_decoding_fits(PictureSize picture, std::span<const PictureSize> components);

struct Engine::Context {
  MemoryAccount account;
  fz_alloc_context alloc{};  // the counted allocator, charging `account`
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
  // What the characters last read from the page, and what is made of them, are charged for
  // (read_chars), until the page goes.
  std::size_t outside_bytes = 0;
  Rect bounds;                    // fz space: rotation applied, y down; the origin need not be 0, 0
  fz_matrix to_fz = fz_identity;  // user space -> fz space
  ~State();
};

inline Rect to_rect(fz_rect r) { return Rect{r.x0, r.y0, r.x1, r.y1}; }
inline Point to_point(fz_point p) { return Point{p.x, p.y}; }

// The message of the MuPDF error just caught.
inline std::string caught(fz_context* ctx) {
  const char* m = fz_caught_message(ctx);
  return (m && *m) ? std::string(m) : std::string("unknown MuPDF error");
}

}  // namespace vorn::pdf
