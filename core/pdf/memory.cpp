// The PDF engine's memory. Every block MuPDF and OpenJPEG take goes through the counted
// allocator here, with its size in front, against one ceiling for the whole process: a block
// past the ceiling, or larger than one block may be, fails as out of memory and the page or
// image at hand is left out, where it would otherwise grow the worker until the system kills it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <mupdf/fitz.h>
#include <openjpeg.h>
}

#include "core/log/log.h"
#include "core/pdf/engine_internal.h"

namespace vorn::pdf {

namespace {

std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};
std::atomic<std::size_t> g_ceiling{0};
std::atomic<std::uint64_t> g_ceiling_refusals{0};
std::atomic<int> g_refused_blocks{0};
// Refusals are logged up to this many per process; a page of a thousand such images would
// otherwise fill the log.
constexpr int kLoggedRefusals = 20;

// Every block carries its size in front, so that freeing can count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void log_refused_block(std::size_t size) {
  if (g_refused_blocks.fetch_add(1, std::memory_order_relaxed) >= kLoggedRefusals) return;
  try {
    vorn::log::get("vornpdf::pdf")
        ->warn(
            "left out an image or buffer of {} MiB: the PDF engine takes at most {} MiB in one "
            "block",
            size >> 20, kMaxBlockBytes >> 20);
  } catch (...) {
  }
}

bool reserve_bytes(std::size_t size) {
  const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
  const std::size_t before = g_live_bytes.fetch_add(size, std::memory_order_relaxed);
  if (ceiling != 0 && before + size > ceiling) {
    g_live_bytes.fetch_sub(size, std::memory_order_relaxed);
    g_ceiling_refusals.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const std::size_t now = before + size;
  std::size_t peak = g_peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !g_peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return true;
}

void* counted_malloc(void*, std::size_t size) {
  if (size > kMaxBlockBytes) {
    log_refused_block(size);
    return nullptr;
  }
  if (!reserve_bytes(size)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) {
    g_live_bytes.fetch_sub(size, std::memory_order_relaxed);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void counted_free(void*, void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  g_live_bytes.fetch_sub(size, std::memory_order_relaxed);
  std::free(block);
}

void* counted_realloc(void* user, void* pointer, std::size_t size) {
  if (!pointer) return counted_malloc(user, size);
  if (size == 0) {
    counted_free(user, pointer);
    return nullptr;
  }
  if (size > kMaxBlockBytes) {
    log_refused_block(size);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t old_size = 0;
  std::memcpy(&old_size, block, sizeof old_size);
  if (size > old_size && !reserve_bytes(size - old_size)) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  if (!grown) {
    if (size > old_size) g_live_bytes.fetch_sub(size - old_size, std::memory_order_relaxed);
    return nullptr;
  }
  if (size < old_size) g_live_bytes.fetch_sub(old_size - size, std::memory_order_relaxed);
  std::memcpy(grown, &size, sizeof size);
  return grown + kHeader;
}

fz_alloc_context g_counted_allocator{nullptr, counted_malloc, counted_realloc, counted_free};

}  // namespace

fz_alloc_context* counted_allocator() { return &g_counted_allocator; }

std::size_t room_below_ceiling() {
  const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
  if (ceiling == 0) return std::numeric_limits<std::size_t>::max();
  const std::size_t live = g_live_bytes.load(std::memory_order_relaxed);
  return ceiling > live ? ceiling - live : 0;
}

void set_allocation_ceiling(std::size_t bytes) { g_ceiling.store(bytes); }

std::size_t allocation_ceiling() { return g_ceiling.load(); }

std::size_t allocated_bytes() { return g_live_bytes.load(); }

std::size_t take_peak_allocated_bytes() {
  return g_peak_bytes.exchange(g_live_bytes.load(std::memory_order_relaxed));
}

std::uint64_t ceiling_refusals() { return g_ceiling_refusals.load(); }

}  // namespace vorn::pdf

// OpenJPEG allocates through these (the link wraps its calls), on whichever thread decodes: the
// counted allocator itself, which needs no MuPDF context. Sizes of 0 give no block, as in
// OpenJPEG's own functions.
namespace {

// A block aligned to `alignment` (a power of two below 256) carries its distance from the counted
// block in the byte in front of it.
void* counted_aligned_malloc(std::size_t size, std::size_t alignment) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() - alignment) return nullptr;
  auto* raw = static_cast<unsigned char*>(vorn::pdf::counted_malloc(nullptr, size + alignment));
  if (!raw) return nullptr;
  const std::size_t shift = alignment - (reinterpret_cast<std::uintptr_t>(raw) & (alignment - 1));
  unsigned char* aligned = raw + shift;
  aligned[-1] = static_cast<unsigned char>(shift);
  return aligned;
}

}  // namespace

extern "C" void* __wrap_opj_malloc(std::size_t size) {
  return size == 0 ? nullptr : vorn::pdf::counted_malloc(nullptr, size);
}

extern "C" void* __wrap_opj_calloc(std::size_t count, std::size_t size) {
  if (count == 0 || size == 0 || count > std::numeric_limits<std::size_t>::max() / size) {
    return nullptr;
  }
  void* block = vorn::pdf::counted_malloc(nullptr, count * size);
  if (block) std::memset(block, 0, count * size);
  return block;
}

extern "C" void* __wrap_opj_realloc(void* pointer, std::size_t size) {
  return size == 0 ? nullptr : vorn::pdf::counted_realloc(nullptr, pointer, size);
}

extern "C" void __wrap_opj_free(void* pointer) { vorn::pdf::counted_free(nullptr, pointer); }

extern "C" void* __wrap_opj_aligned_malloc(std::size_t size) {
  return counted_aligned_malloc(size, 16);
}

extern "C" void* __wrap_opj_aligned_32_malloc(std::size_t size) {
  return counted_aligned_malloc(size, 32);
}

extern "C" void __wrap_opj_aligned_free(void* pointer) {
  if (!pointer) return;
  auto* aligned = static_cast<unsigned char*>(pointer);
  vorn::pdf::counted_free(nullptr, aligned - aligned[-1]);
}

// MuPDF's JPEG 2000 loader reads the image header through this (the link wraps the call).
// OpenJPEG decodes each component into one block of four bytes a sample, after it has set up
// thousands of smaller ones for the code blocks: an image whose component could not have that
// block, or whose components together could not fit in what the engine may still take, is
// refused here, before any of it is taken, and MuPDF leaves it out of the page. A few kilobytes
// can declare thousands of components, each small enough on its own.
extern "C" OPJ_BOOL __real_opj_read_header(opj_stream_t* stream, opj_codec_t* codec,
                                           opj_image_t** image);
extern "C" OPJ_BOOL __wrap_opj_read_header(opj_stream_t* stream, opj_codec_t* codec,
                                           opj_image_t** image) {
  if (!__real_opj_read_header(stream, codec, image)) return OPJ_FALSE;
  const opj_image_t* header = *image;
  if (!header) return OPJ_TRUE;
  const auto refuse = [&](auto&& write_reason) {
    try {
      write_reason(vorn::log::get("vornpdf::pdf"));
    } catch (...) {
    }
    opj_image_destroy(*image);
    *image = nullptr;
    return OPJ_FALSE;
  };
  std::uint64_t decoded = 0;
  for (OPJ_UINT32 i = 0; i < header->numcomps; ++i) {
    const std::uint64_t samples = std::uint64_t{header->comps[i].w} * header->comps[i].h;
    decoded += samples * 4;
    if (samples <= vorn::pdf::kMaxBlockBytes / 4) continue;
    return refuse([&](const auto& logger) {
      logger->warn(
          "left out a JPEG 2000 image of {} x {} pixels: its decoding would take more than the {} "
          "MiB the PDF engine takes in one block",
          header->comps[i].w, header->comps[i].h, vorn::pdf::kMaxBlockBytes >> 20);
    });
  }
  const std::size_t room = vorn::pdf::room_below_ceiling();
  if (decoded <= room) return OPJ_TRUE;
  return refuse([&](const auto& logger) {
    logger->warn(
        "left out a JPEG 2000 image of {} x {} pixels in {} components: its decoding would take "
        "{} MiB, more than the {} MiB left of the {} MiB the PDF engine may hold",
        header->x1 - header->x0, header->y1 - header->y0, header->numcomps, decoded >> 20,
        room >> 20, vorn::pdf::allocation_ceiling() >> 20);
  });
}
