// A developer tool: what a character of a page's text costs while the page is read, inside the
// PDF engine and outside it (its TextChar, the lines, words and order made of it, the page's
// text), page by page as the extraction reads them. The figure the page bound charges for each
// character outside the engine (kOutsideBytesPerChar) is set from what this prints for dense
// pages.
//
//   page-char-cost FILE [FIRST_PAGE [LAST_PAGE]]     (pages count from 1)
//
// Prints one line a page: its characters; the most the engine and the most the rest of the
// program allocated at once above what they held before the page; the most the process held
// resident above what it held before (with what the allocator kept of earlier pages given back
// first, so a page read first in a fresh process tells it best); and each per character.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/engine.h"
#include "core/pdf/reading_order.h"
#include "core/worker/stored_text.h"

namespace {

// The program's own blocks (the engine's go through its counted allocator, not through these).
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void count_in(void* p) {
  if (!p) return;
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void* counted_new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  count_in(p);
  return p;
}

void counted_delete(void* p) {
  if (!p) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

std::size_t take_outside_peak() { return g_peak.exchange(g_live.load()); }

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(std::string_view field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::size_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    const std::string_view l = line;
    if (l.starts_with(field) && l.size() > field.size() && l[field.size()] == ':') {
      kb = std::strtoull(line + field.size() + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb << 10;
}

// The process's peak of resident memory starts again from what it holds now.
void reset_resident_peak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

bool parse_page(const char* arg, int& out) {
  const std::string_view s = arg;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && out >= 1;
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

int main(int argc, char** argv) {
  int first = 1, last = 0;
  if (argc < 2 || argc > 4 || (argc > 2 && !parse_page(argv[2], first)) ||
      (argc > 3 && !parse_page(argv[3], last))) {
    std::fprintf(stderr, "usage: %s FILE [FIRST_PAGE [LAST_PAGE]]\n", argv[0]);
    return 2;
  }
  auto engine = vorn::pdf::Engine::create();
  if (!engine) return 1;
  auto doc = (*engine)->open_file(argv[1]);
  if (!doc) {
    std::fprintf(stderr, "page-char-cost: %s\n", doc.error().message.c_str());
    return 1;
  }
  last = last == 0 ? doc->page_count() : std::min(last, doc->page_count());
  std::printf(
      "page\tchars\tengine_peak\toutside_peak\tresident_peak\tengine/char\toutside/char\t"
      "resident/char\n");
  for (int p = first; p <= last; ++p) {
    const std::size_t engine_before = vorn::pdf::allocated_bytes();
    const std::size_t outside_before = g_live.load();
    vorn::pdf::take_peak_allocated_bytes();
    take_outside_peak();
    malloc_trim(0);
    reset_resident_peak();
    const std::size_t resident_before = status_bytes("VmRSS");
    std::size_t chars = 0;
    std::string text;
    {
      auto page = doc->load_page(p - 1);
      if (!page) continue;
      auto read = page->read_chars(false);
      if (!read) {
        std::printf("%d\t-\t%s\n", p, read.error().message.c_str());
        continue;
      }
      chars = read->size();
      vorn::worker::order_lines_as_copied(*page, *read);
      text = vorn::pdf::text_of_chars(vorn::pdf::order_for_reading(*read), true);
    }
    // The engine's count holds what the page's reading charges for its characters outside it.
    const std::size_t engine_peak = vorn::pdf::take_peak_allocated_bytes() - engine_before -
                                    chars * vorn::pdf::kOutsideBytesPerChar;
    const std::size_t outside_peak = take_outside_peak() - outside_before;
    const std::size_t resident_peak = status_bytes("VmHWM") - resident_before;
    const double n = static_cast<double>(std::max<std::size_t>(chars, 1));
    std::printf("%d\t%zu\t%zu\t%zu\t%zu\t%.0f\t%.0f\t%.0f\n", p, chars, engine_peak, outside_peak,
                resident_peak, static_cast<double>(engine_peak) / n,
                static_cast<double>(outside_peak) / n, static_cast<double>(resident_peak) / n);
  }
  return 0;
}
