#include "core/pdf/inspect.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/pdf/reading_order.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

// A picture this large with next to no drawn text is what a scanner produces.
constexpr float kScannedImageShare = 0.5f;
constexpr int kScannedMaxVisibleChars = 40;
// Fewer letters and digits than this is no usable text layer.
constexpr int kThinTextChars = 21;
// Glyph outlines of a page of text come to hundreds of paths.
constexpr int kVectorTextPaths = 300;
constexpr int kMinInvisibleChars = 20;
// A text layer with this share of unmappable characters reads as garbage.
constexpr float kGarbledShare = 0.25f;
constexpr int kMinGarbledSample = 20;

bool is_suspicious(char32_t c) {
  return c == unicode::kReplacementChar || (c >= 0xE000 && c <= 0xF8FF) ||
         (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0);
}

float clipped_area(const Rect& r, float width, float height) {
  const float w = std::min(r.x1, width) - std::max(r.x0, 0.0f);
  const float h = std::min(r.y1, height) - std::max(r.y0, 0.0f);
  return (w > 0 && h > 0) ? w * h : 0.0f;
}

PageEvidence gather_evidence(const Page& page, const std::vector<TextChar>& chars,
                             std::optional<InspectedPage::Scan>& scan) {
  PageEvidence e;
  e.page_area = page.width() * page.height();
  for (const TextChar& c : chars) {
    if (unicode::is_white_space(c.code)) continue;
    e.text_chars++;
    if (unicode::is_alphanumeric(c.code)) e.alphanumeric_chars++;
    if (is_suspicious(c.code)) e.suspicious_chars++;
  }
  if (auto objects = page.scan_objects()) {
    e.path_count = objects->path_count;
    e.visible_chars = objects->visible_chars;
    e.invisible_chars = objects->invisible_chars;
    if (e.page_area > 0) {
      for (const ImageObject& image : objects->images) {
        const float share = clipped_area(image.bounds, page.width(), page.height()) / e.page_area;
        e.largest_image_share = std::max(e.largest_image_share, std::min(share, 1.0f));
      }
    }
    scan = InspectedPage::Scan{page.width(), page.height(), std::move(*objects)};
  }
  return e;
}

// The helper threads' engines cache less: they only read pages, and several of them share the
// worker's memory budget.
constexpr std::size_t kHelperStoreBytes = std::size_t{16} << 20;
constexpr unsigned kMaxInspectionThreads = 4;

struct PageResult {
  InspectedPage page;
  std::vector<std::string> verdicts;
};

PageResult inspect_page(const Document& doc, int i, const LineOrder& order) {
  PageResult r;
  r.page.index = static_cast<std::uint32_t>(i);
  r.page.needs_ocr = true;
  const RefusalCount refused = count_refusals();
  if (auto loaded = doc.load_page(i)) {
    // The evidence counts the glyphs as the engine reports them: the reading leaves out those
    // the file maps to no character, which tell a garbled text layer.
    auto chars = loaded->read_chars(false);
    r.page.bound_met = bound_met_since(refused);
    if (chars && order) order(*loaded, *chars);
    const std::vector<TextChar> none;
    const std::vector<TextChar>& used = chars ? *chars : none;
    r.page.text = text_of_chars(order_for_reading(used), true);
    // A page cut at its bound keeps the text read; drawing it for OCR, or counting what it
    // draws, would meet the bound again.
    if (r.page.bound_met != MemoryBoundMet::None) {
      r.page.needs_ocr = false;
      return r;
    }
    const PageEvidence evidence = gather_evidence(*loaded, used, r.page.scan);
    r.verdicts = page_verdicts(evidence);
    r.page.needs_ocr = inspection_needs_ocr(evidence, r.verdicts);
  }
  return r;
}

// A hyphen at a line's end that its page could not read is read by the words of every page.
Inspection join_results(std::vector<PageResult>& results) {
  Inspection out;
  out.pages.reserve(results.size());
  std::vector<std::string*> texts;
  texts.reserve(results.size());
  for (PageResult& r : results) {
    if (!r.verdicts.empty()) {
      out.verdicts.push_back(PageVerdicts{r.page.index + 1, std::move(r.verdicts)});
    }
    out.pages.push_back(std::move(r.page));
  }
  for (InspectedPage& page : out.pages) texts.push_back(&page.text);
  settle_guessed_breaks(texts);
  return out;
}

// Pages of a document mended while they were read may draw otherwise when read again.
void forget_scans(Inspection& inspection) {
  for (InspectedPage& page : inspection.pages) page.scan.reset();
}

// Which page the threads of one document read next, and how. Side by side each page has its
// thread's share of the page bound; a page that does not fit in it is read again alone with the
// whole bound, and so are the pages after it (a dense page is seldom alone in its document), one
// at a time on the caller's thread while the helpers stop: what a helper's engine holds, and what
// the allocator keeps for each thread of what it freed, would stand beside a whole bound. Each
// thread takes the next page as it is free, so a few heavy pages do not leave the others idle.
class PageTurns {
 public:
  explicit PageTurns(int count) : count_(count) {}

  struct Turn {
    int index = 0;
    bool alone = false;
  };
  // The next page for the caller's thread or a helper to read; none when the thread is done.
  std::optional<Turn> take(bool caller) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!alone_ && next_ < count_) {
        ++in_flight_;
        return Turn{next_++, false};
      }
      if (!caller) return std::nullopt;
      if (alone_ && in_flight_ == 0) {
        if (!again_.empty()) {
          const int index = again_.front();
          again_.erase(again_.begin());
          ++in_flight_;
          return Turn{index, true};
        }
        if (next_ < count_) {
          ++in_flight_;
          return Turn{next_++, true};
        }
      }
      // The caller stays while a page read side by side may yet not fit, to read it again.
      if (next_ >= count_ && again_.empty() && in_flight_ == 0) return std::nullopt;
      changed_.wait(lock);
    }
  }
  void done(const Turn& turn, const PageResult& r) {
    {
      std::lock_guard lock(mutex_);
      --in_flight_;
      if (!turn.alone && r.page.bound_met != MemoryBoundMet::None) {
        again_.push_back(turn.index);
        alone_ = true;
      }
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int count_;
  int next_ = 0;
  bool alone_ = false;  // pages are read alone from now on
  int in_flight_ = 0;
  std::vector<int> again_;  // pages to read again alone
};

void inspect_shared(const Document& doc, bool caller, unsigned threads, PageTurns& turns,
                    std::vector<PageResult>& out, const LineOrder& order) {
  while (const std::optional<PageTurns::Turn> turn = turns.take(caller)) {
    const PageBoundShare share(turn->alone ? 1 : threads);
    try {
      out[turn->index] = inspect_page(doc, turn->index, order);
    } catch (...) {
      // The caller reads on, waiting for no page of this thread.
      turns.done(*turn, PageResult{});
      throw;
    }
    turns.done(*turn, out[turn->index]);
  }
}

}  // namespace

std::vector<std::string> page_verdicts(const PageEvidence& e) {
  std::vector<std::string> verdicts;
  const bool thin = e.alphanumeric_chars < kThinTextChars;
  if (e.largest_image_share >= kScannedImageShare && e.visible_chars <= kScannedMaxVisibleChars) {
    verdicts.emplace_back(kVerdictScanned);
  }
  if (e.invisible_chars >= kMinInvisibleChars && e.invisible_chars >= e.visible_chars) {
    verdicts.emplace_back(kVerdictInvisibleText);
  }
  if (e.text_chars >= kMinGarbledSample &&
      static_cast<float>(e.suspicious_chars) >= kGarbledShare * static_cast<float>(e.text_chars)) {
    verdicts.emplace_back(kVerdictGarbledText);
  }
  if (e.path_count >= kVectorTextPaths && thin) verdicts.emplace_back(kVerdictVectorText);
  return verdicts;
}

bool inspection_needs_ocr(const PageEvidence& e, const std::vector<std::string>& verdicts) {
  auto has = [&](std::string_view v) {
    return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end();
  };
  if (has(kVerdictGarbledText) || has(kVerdictVectorText)) return true;
  // A scan with a hidden text layer has been recognised already.
  if (has(kVerdictScanned)) return !has(kVerdictInvisibleText);
  return e.alphanumeric_chars < kThinTextChars;
}

Result<Inspection> inspect_document(Engine& engine, std::shared_ptr<const std::string> bytes,
                                    const LineOrder& order) {
  auto doc = engine.open_memory(std::move(bytes));
  if (!doc) return std::unexpected(doc.error());
  return inspect_document(*doc, order);
}

Inspection inspect_document(const Document& doc, const LineOrder& order) {
  std::vector<PageResult> results;
  const int count = doc.page_count();
  results.reserve(static_cast<std::size_t>(count));
  const bool repaired_before = doc.was_repaired();
  for (int i = 0; i < count; ++i) results.push_back(inspect_page(doc, i, order));
  Inspection out = join_results(results);
  if (doc.was_repaired() && !repaired_before) forget_scans(out);
  return out;
}

unsigned inspection_thread_count() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxInspectionThreads);
}

Inspection inspect_document(const Document& doc, std::shared_ptr<const std::string> bytes,
                            unsigned threads, int min_pages, const LineOrder& order) {
  const int count = doc.page_count();
  if (threads <= 1 || !bytes || count < std::max(min_pages, 2)) {
    return inspect_document(doc, order);
  }
  threads = std::min(threads, static_cast<unsigned>(count));
  const bool repaired_before = doc.was_repaired();

  std::vector<PageResult> results(static_cast<std::size_t>(count));
  // The pages read side by side share one page bound, and the worker's memory: a page that did
  // not fit in its share, or found the memory used up by another, is read again alone with the
  // whole bound, and only one that meets it then is over the bound.
  PageTurns turns(count);
  // A helper whose engine cannot open the bytes simply takes no pages.
  std::atomic<bool> helper_repaired{false};
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&] {
        auto engine = Engine::create(kHelperStoreBytes);
        if (!engine) return;
        auto own = (*engine)->open_memory(bytes);
        if (!own) return;
        const bool at_open = own->was_repaired();
        inspect_shared(*own, false, threads, turns, results, order);
        if (own->was_repaired() && !at_open) helper_repaired = true;
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the pages
    }
  }
  inspect_shared(doc, true, threads, turns, results, order);
  for (std::jthread& helper : helpers) helper.join();

  // A damaged file that is mended while its pages are read changes what later pages read; in
  // one thread that depends on page order, so such a file is read again in order, afresh.
  if (helper_repaired || (doc.was_repaired() && !repaired_before)) {
    std::optional<Inspection> again;
    if (auto engine = Engine::create()) {
      if (auto fresh = (*engine)->open_memory(bytes)) again = inspect_document(*fresh, order);
    }
    if (!again) again = inspect_document(doc, order);
    forget_scans(*again);
    return std::move(*again);
  }
  return join_results(results);
}

}  // namespace vorn::pdf
