// The PDF engine's memory. Every block MuPDF and OpenJPEG take goes through the counted
// allocator here, with its size and the engine it is charged to in front. Two bounds apply: the
// ceiling of the whole process (set_allocation_ceiling), which holds everything the engines keep,
// a document's own tables included; and what the reading of one page may take on top of what its
// engine held when the page was loaded (set_page_read_bound). A block past either, or larger than
// one block may be, fails as out of memory and the page or image at hand is left out, where it
// would otherwise grow the worker until the system kills it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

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
std::atomic<std::size_t> g_page_bound{0};
std::atomic<int> g_refused_blocks{0};
// Refusals are logged up to this many per process; a page of a thousand such images would
// otherwise fill the log.
constexpr int kLoggedRefusals = 20;
// Each engine is used by one thread at a time, so a thread's refusals are those of the pages it
// reads, whatever other threads read meanwhile.
thread_local std::uint64_t t_refusals = 0;
thread_local std::uint64_t t_ceiling_refusals = 0;
// How many threads share the page bound with the pages read on this thread (PageBoundShare).
thread_local std::size_t t_page_bound_ways = 1;
// The account of the engine that allocated last on this thread. OpenJPEG allocates without a
// context, inside MuPDF's decoding of a picture for that engine, and is charged to it.
thread_local MemoryAccount* t_account = nullptr;

// Every block carries its size and the account it is charged to in front, so that freeing can
// count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t) + sizeof(MemoryAccount*));

void write_header(unsigned char* block, std::size_t size, MemoryAccount* account) {
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, &account, sizeof account);
}

void read_header(const unsigned char* block, std::size_t& size, MemoryAccount*& account) {
  std::memcpy(&size, block, sizeof size);
  std::memcpy(&account, block + sizeof size, sizeof account);
}

MemoryAccount* charged_account(void* user) {
  if (user) t_account = static_cast<MemoryAccount*>(user);
  return t_account;
}

void give_back(MemoryAccount* account, std::size_t size) {
  g_live_bytes.fetch_sub(size, std::memory_order_relaxed);
  if (account) account->live.fetch_sub(size, std::memory_order_relaxed);
}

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

bool reserve_bytes(MemoryAccount* account, std::size_t size) {
  const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
  const std::size_t before = g_live_bytes.fetch_add(size, std::memory_order_relaxed);
  const std::size_t limit = account ? account->limit.load(std::memory_order_relaxed) : 0;
  const std::size_t held = account ? account->live.fetch_add(size, std::memory_order_relaxed) : 0;
  const bool over_ceiling = ceiling != 0 && before + size > ceiling;
  if (over_ceiling || (limit != 0 && held + size > limit)) {
    give_back(account, size);
    ++t_refusals;
    if (over_ceiling) ++t_ceiling_refusals;
    return false;
  }
  const std::size_t now = before + size;
  std::size_t peak = g_peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !g_peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return true;
}

void* counted_malloc(void* user, std::size_t size) {
  if (size > kMaxBlockBytes) {
    log_refused_block(size);
    return nullptr;
  }
  MemoryAccount* account = charged_account(user);
  if (!reserve_bytes(account, size)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) {
    give_back(account, size);
    return nullptr;
  }
  write_header(block, size, account);
  return block + kHeader;
}

void counted_free(void*, void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t size = 0;
  MemoryAccount* account = nullptr;
  read_header(block, size, account);
  give_back(account, size);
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
  charged_account(user);
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t old_size = 0;
  MemoryAccount* account = nullptr;
  read_header(block, old_size, account);
  if (size > old_size && !reserve_bytes(account, size - old_size)) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  if (!grown) {
    if (size > old_size) give_back(account, size - old_size);
    return nullptr;
  }
  if (size < old_size) give_back(account, old_size - size);
  write_header(grown, size, account);
  return grown + kHeader;
}

}  // namespace

fz_alloc_context counted_allocator(MemoryAccount& account) {
  return fz_alloc_context{&account, counted_malloc, counted_realloc, counted_free};
}

void forget_account(const MemoryAccount& account) {
  if (t_account == &account) t_account = nullptr;
}

void start_page_read(MemoryAccount& account) {
  const std::size_t bound = g_page_bound.load(std::memory_order_relaxed) / t_page_bound_ways;
  account.limit = bound == 0 ? 0 : account.live.load(std::memory_order_relaxed) + bound;
}

bool charge_outside_bytes(MemoryAccount& account, std::size_t bytes) {
  return reserve_bytes(&account, bytes);
}

std::size_t charge_outside_units(MemoryAccount& account, std::size_t count, std::size_t unit,
                                 std::size_t spare) {
  if (count == 0 || unit == 0 || reserve_bytes(&account, count * unit)) return count;
  std::size_t room = std::numeric_limits<std::size_t>::max();
  if (const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed); ceiling != 0) {
    const std::size_t live = g_live_bytes.load(std::memory_order_relaxed);
    room = ceiling > live ? ceiling - live : 0;
  }
  if (const std::size_t limit = account.limit.load(std::memory_order_relaxed); limit != 0) {
    const std::size_t held = account.live.load(std::memory_order_relaxed);
    room = std::min(room, limit > held ? limit - held : 0);
  }
  // Another thread may take the room meanwhile; then none of them is charged.
  const std::size_t fit = std::min(count, room / (unit + spare));
  return fit != 0 && reserve_bytes(&account, fit * unit) ? fit : 0;
}

void release_outside_bytes(MemoryAccount& account, std::size_t bytes) {
  give_back(&account, bytes);
}

MemoryRoom memory_room() {
  MemoryRoom room;
  const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
  if (ceiling != 0) {
    const std::size_t live = g_live_bytes.load(std::memory_order_relaxed);
    room = MemoryRoom{ceiling > live ? ceiling - live : 0, ceiling, MemoryRoom::Bound::Ceiling};
  }
  const MemoryAccount* account = t_account;
  const std::size_t limit = account ? account->limit.load(std::memory_order_relaxed) : 0;
  if (limit != 0) {
    const std::size_t held = account->live.load(std::memory_order_relaxed);
    const std::size_t left = limit > held ? limit - held : 0;
    if (left < room.bytes) {
      room =
          MemoryRoom{left, g_page_bound.load(std::memory_order_relaxed), MemoryRoom::Bound::Page};
    }
  }
  return room;
}

void set_allocation_ceiling(std::size_t bytes) { g_ceiling.store(bytes); }

std::size_t allocation_ceiling() { return g_ceiling.load(); }

std::size_t allocated_bytes() { return g_live_bytes.load(); }

std::size_t take_peak_allocated_bytes() {
  return g_peak_bytes.exchange(g_live_bytes.load(std::memory_order_relaxed));
}

bool jpx_decoding_fits(PictureSize picture, std::span<const PictureSize> components) {
  const auto refuse = [&](auto&& write_reason) {
    try {
      write_reason(vorn::log::get("vornpdf::pdf"));
    } catch (...) {
    }
    return false;
  };
  std::uint64_t decoded = 0;
  for (const PictureSize& component : components) {
    const std::uint64_t samples = component.width * component.height;
    decoded += samples * 4;
    if (samples <= kMaxBlockBytes / 4) continue;
    return refuse([&](const auto& logger) {
      logger->warn(
          "left out a JPEG 2000 image of {} x {} pixels: its decoding would take more than the {} "
          "MiB the PDF engine takes in one block",
          component.width, component.height, kMaxBlockBytes >> 20);
    });
  }
  const MemoryRoom room = memory_room();
  if (decoded <= room.bytes) return true;
  return refuse([&](const auto& logger) {
    logger->warn(
        "left out a JPEG 2000 image of {} x {} pixels in {} components: its decoding would take "
        "{} MiB, more than the {} MiB left of the {} MiB {}",
        picture.width, picture.height, components.size(), decoded >> 20, room.bytes >> 20,
        room.bound >> 20,
        room.what == MemoryRoom::Bound::Page ? "the PDF engine may take for one page"
                                             : "the PDF engine may hold in this process");
  });
}

RefusalCount count_refusals() { return RefusalCount{t_refusals, t_ceiling_refusals}; }

MemoryBoundMet bound_met_since(const RefusalCount& before) {
  if (t_ceiling_refusals != before.ceiling) return MemoryBoundMet::Ceiling;
  return t_refusals != before.all ? MemoryBoundMet::Page : MemoryBoundMet::None;
}

void set_page_read_bound(std::size_t bytes) { g_page_bound.store(bytes); }

PageBoundShare::PageBoundShare(unsigned ways) : before_(t_page_bound_ways) {
  t_page_bound_ways = std::max(1u, ways);
}

PageBoundShare::~PageBoundShare() { t_page_bound_ways = before_; }

std::size_t page_read_bound() { return g_page_bound.load(); }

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
  std::vector<vorn::pdf::PictureSize> components;
  try {
    components.reserve(header->numcomps);
    for (OPJ_UINT32 i = 0; i < header->numcomps; ++i) {
      components.push_back({header->comps[i].w, header->comps[i].h});
    }
  } catch (...) {
    components.clear();
  }
  if (!components.empty() && vorn::pdf::jpx_decoding_fits(
                                 {header->x1 - header->x0, header->y1 - header->y0}, components)) {
    return OPJ_TRUE;
  }
  opj_image_destroy(*image);
  *image = nullptr;
  return OPJ_FALSE;
}
