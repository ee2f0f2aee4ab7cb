#include "core/worker/extract.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "core/hash/sha256.h"
#include "core/log/log.h"
#include "core/pdf/inspect.h"
#include "core/platform/process.h"
#include "core/unicode/unicode.h"
#include "core/worker/file_bytes.h"
#include "core/worker/ocr_need.h"
#include "core/worker/page_words.h"
#include "core/worker/resources.h"
#include "core/worker/stored_text.h"
#include "core/worker_pool/memory_plan.h"
#include "core/worker_pool/pool.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHashChunkBytes = 65'536;
constexpr std::size_t kReturnFreedMemoryAbove = std::size_t{64} << 20;

protocol::response::Error error(std::string message, bool encrypted, bool transient) {
  return protocol::response::Error{to_valid_utf8(message), encrypted, transient};
}

std::optional<std::string> trimmed_entry(const pdf::Document& document, const char* key) {
  auto value = document.info_entry(key);
  if (!value || !unicode::is_valid_utf8(*value)) return std::nullopt;
  const std::string_view t = unicode::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string collapse_whitespace(std::string_view s) {
  std::string out;
  bool pending_space = false;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = unicode::decode_utf8(s, i);
    if (unicode::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    unicode::append_utf8(out, c);
  }
  return out;
}

std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < s.size(); ++count) unicode::decode_utf8(s, i);
  return std::string(s.substr(0, i));
}

// Days from 1970-01-01 to a proleptic Gregorian date (eras of 400 years, March-based years).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Result<std::string> hash_file_streaming(const fs::path& path) {
  // A device such as /dev/zero never ends; only regular files are hashed.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    return make_error(ec ? ec.message() : std::string("not a regular file"));
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(io_error_text(path));
  hash::Sha256 sha;
  std::vector<char> chunk(kHashChunkBytes);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.bad()) return make_error(io_error_text(path));
    sha.update(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  return format_hash_hex(sha.finish());
}

protocol::WorkerResponse extract_streaming(WorkerEngines& engines, const fs::path& path) {
  auto hash = hash_file_streaming(path);
  if (!hash) return error("Failed to hash PDF file: " + hash.error().message, false, true);
  {
    errno = 0;
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return error("Failed to open PDF file: " + io_error_text(path), false, true);
  }
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return error("Pdfium unavailable: " + bound.error().message, false, true);
  }
  auto doc = engines.pdfium->open_file(path);
  if (!doc) {
    const std::string& m = doc.error().message;
    return error("Pdfium open failed: " + m, is_password_error(m), false);
  }
  return extract_pages(*doc, std::move(*hash), path);
}

struct CutPage {
  std::uint32_t page_num = 0;  // 1-based
  pdf::MemoryBoundMet met = pdf::MemoryBoundMet::None;
};

// Cut pages named in the file's error text, at most: a document of thousands of such pages is
// told by its first ones.
constexpr std::size_t kNamedCutPages = 10;

// Pages whose reading took more memory than an extraction may take keep the text read up to the
// bound and go to no OCR, which would fail on them the same way; the log says which, and which
// bound they met, and so does the answer's `cut`, which the index keeps as the file's error text.
std::string cut_pages(std::vector<protocol::ExtractedPage>& pages,
                      const std::vector<CutPage>& over_bound, const fs::path& path) {
  if (over_bound.empty()) return {};
  const WorkerMemoryPlan plan = plan_worker_memory();
  const auto bound_of = [](pdf::MemoryBoundMet met) {
    return (met == pdf::MemoryBoundMet::Page ? pdf::page_read_bound()
                                             : pdf::allocation_ceiling()) >>
           20;
  };
  const auto what_of = [](pdf::MemoryBoundMet met) {
    return met == pdf::MemoryBoundMet::Page
               ? "may take for one page of an extraction"
               : "of a worker may hold in all, the document's own tables included";
  };
  std::string named;
  for (std::size_t k = 0; k < over_bound.size(); ++k) {
    const CutPage& cut = over_bound[k];
    protocol::ExtractedPage& page = pages[cut.page_num - 1];
    page.needs_ocr = false;
    const std::size_t kept = unicode::count_code_points(page.text);
    log::get("vornpdf::worker")
        ->warn(
            "cut the text of page {} of {} at {} characters: reading it takes more than the {} MiB "
            "the PDF engine {} (one of {} lanes within the {} MiB all workers may take together)",
            cut.page_num, path.string(), kept, bound_of(cut.met), what_of(cut.met),
            plan.extraction_lanes, plan.bound >> 20);
    if (k < kNamedCutPages) {
      named +=
          fmt::format("{}page {} ({} characters kept)", k == 0 ? "" : ", ", cut.page_num, kept);
    }
  }
  if (over_bound.size() > kNamedCutPages) {
    named += fmt::format(" and {} more", over_bound.size() - kNamedCutPages);
  }
  const pdf::MemoryBoundMet met = over_bound.front().met;
  return fmt::format("Text cut on {}: reading a page takes more than the {} MiB the PDF engine {}",
                     named, bound_of(met), what_of(met));
}

// Bounds what the reading of each page of one extraction may take, and puts the page draw's
// bound back afterwards. The bound is the extraction's lane share of the workers' memory plan;
// the document's own tables (a page tree of half a million pages takes over a hundred MiB) stay
// under the worker's ceiling alone.
class ExtractionBound {
 public:
  ExtractionBound() : before_(pdf::page_read_bound()) {
    pdf::set_page_read_bound(static_cast<std::size_t>(std::min<std::uint64_t>(
        plan_worker_memory().extraction_ceiling, std::numeric_limits<std::size_t>::max())));
    pdf::take_peak_allocated_bytes();
  }
  ~ExtractionBound() { pdf::set_page_read_bound(before_); }
  ExtractionBound(const ExtractionBound&) = delete;
  ExtractionBound& operator=(const ExtractionBound&) = delete;

 private:
  std::size_t before_;
};

protocol::WorkerResponse extract_file(WorkerEngines& engines, const fs::path& path);

}  // namespace

std::optional<std::int64_t> parse_pdf_date(std::string_view input) {
  std::string_view s = unicode::trim(input);
  if (s.starts_with("D:")) s.remove_prefix(2);
  if (s.empty()) return std::nullopt;
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  if (n < 4) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t len, int fallback) {
    if (n < at + len) return fallback;
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int year = field(0, 4, 0);
  const int month = field(4, 2, 1);
  const int day = field(6, 2, 1);
  const int hour = field(8, 2, 0);
  const int minute = field(10, 2, 0);
  const int second = field(12, 2, 0);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::int64_t offset = 0;
  if (n < s.size() && (s[n] == '+' || s[n] == '-')) {
    std::string digits;
    for (std::size_t i = n + 1; i < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') digits.push_back(s[i]);
    }
    const int zh = digits.size() >= 2 ? (digits[0] - '0') * 10 + (digits[1] - '0') : 0;
    const int zm = digits.size() >= 4 ? (digits[2] - '0') * 10 + (digits[3] - '0') : 0;
    offset = std::int64_t{zh} * 3600 + std::int64_t{zm} * 60;
    if (s[n] == '-') offset = -offset;
  }
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second - offset;
}

protocol::PdfInfo read_pdf_info_fields(const pdf::Document& document) {
  protocol::PdfInfo info;
  info.author = trimmed_entry(document, "Author");
  if (auto date = document.info_entry("CreationDate")) info.created_secs = parse_pdf_date(*date);
  info.title = trimmed_entry(document, "Title");
  return info;
}

std::vector<protocol::OutlineEntry> read_document_outline(const pdf::Document& document) {
  std::vector<protocol::OutlineEntry> entries;
  const int page_count = document.page_count();
  const bool whole = document.walk_bookmarks(kMaxOutlineVisits, [&](const pdf::Bookmark& mark) {
    if (entries.size() >= kMaxOutlineEntries) return false;
    const std::string title = collapse_whitespace(to_valid_utf8(mark.title));
    if (mark.page_index >= 0 && mark.page_index < page_count && !title.empty()) {
      entries.push_back(protocol::OutlineEntry{
          first_chars(title, kMaxOutlineTitleChars),
          static_cast<std::uint32_t>(mark.page_index + 1),
          static_cast<std::uint8_t>(std::min<int>(mark.depth, kMaxOutlineDepth))});
    }
    return true;
  });
  if (!whole && !entries.empty()) {
    std::uint32_t last_start = 0;
    for (const protocol::OutlineEntry& entry : entries)
      last_start = std::max(last_start, entry.page);
    if (last_start < static_cast<std::uint32_t>(page_count)) {
      entries.push_back(protocol::outline_end_mark(last_start + 1));
    }
  }
  return entries;
}

std::string format_hash_hex(const std::array<std::uint8_t, 32>& digest) {
  return hash::to_hex(digest, 16);
}

bool is_password_error(std::string_view message) {
  const std::string lower = unicode::to_lower(message);
  return lower.find("password") != std::string::npos || lower.find("encrypt") != std::string::npos;
}

protocol::response::Extracted extract_pages(const pdf::Document& document, std::string file_hash,
                                            const fs::path& path) {
  protocol::response::Extracted out;
  const int count = document.page_count();
  std::vector<CutPage> over_bound;
  for (int i = 0; i < count; ++i) {
    const pdf::RefusalCount refused = pdf::count_refusals();
    auto raw = read_engine_page_text(document, i);
    const pdf::MemoryBoundMet met = pdf::bound_met_since(refused);
    if (met != pdf::MemoryBoundMet::None) {
      over_bound.push_back(CutPage{static_cast<std::uint32_t>(i + 1), met});
    }
    std::string text = raw ? unicode::normalize_nfkc(*raw) : std::string();
    const bool thin = is_thin_text(text);
    out.pages.push_back(
        protocol::ExtractedPage{static_cast<std::uint32_t>(i + 1), std::move(text), thin});
  }
  settle_page_breaks(out.pages);
  flag_chrome_only_pages(&document, out.pages);
  out.cut = cut_pages(out.pages, over_bound, path);
  keep_layers_ocr_cannot_read(&document, out.pages);
  out.ocr_regions = find_image_regions_for_ocr(document, out.pages);
  unflag_pages_without_readable_content(document, out.pages, nullptr);
  out.info = read_pdf_info_fields(document);
  out.outline = read_document_outline(document);
  out.page_count = static_cast<std::uint32_t>(count);
  out.encrypted = false;
  out.file_hash = std::move(file_hash);
  return out;
}

protocol::WorkerResponse handle_extract(WorkerEngines& engines, const fs::path& path) {
  const ExtractionBound bound;
  protocol::WorkerResponse response = extract_file(engines, path);
  const std::size_t peak = pdf::take_peak_allocated_bytes();
  log::get("vornpdf::worker")
      ->debug("extraction of {} held at most {} MiB in the PDF engine", path.string(), peak >> 20);
  // What a large reading freed goes back, so that the lane's worker stays within its share
  // while it reads the next document; after a small one there is little to give back, and it
  // would only be taken again.
  if (peak > kReturnFreedMemoryAbove) platform::return_freed_memory();
  return response;
}

namespace {

protocol::WorkerResponse extract_file(WorkerEngines& engines, const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec) {
    const bool regular = fs::is_regular_file(status);
    const std::uintmax_t size = regular ? fs::file_size(path, ec) : 0;
    if (!ec && (!regular || size > kMaxInMemoryPdfBytes)) return extract_streaming(engines, path);
  }
  auto read = read_small_file(path);
  if (!read) return error("Failed to read PDF file: " + read.error().message, false, true);
  // Grew past the limit while being read, or is no regular file after all.
  if (!*read) return extract_streaming(engines, path);
  std::shared_ptr<const std::string> bytes = std::move(**read);
  std::string file_hash = format_hash_hex(hash::sha256(*bytes));

  std::optional<pdf::Document> document;
  std::optional<std::string> engine_unavailable;
  std::optional<std::string> open_failed;
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    engine_unavailable = bound.error().message;
  } else if (auto doc = engines.pdfium->open_memory(bytes)) {
    document = std::move(*doc);
  } else {
    open_failed = doc.error().message;
  }

  // The inspection reads the document the engine has open already; without one it tries the
  // bytes on its own and reports why they do not parse.
  Result<pdf::Inspection> inspection = make_error("no PDF engine for the inspection");
  if (document) {
    inspection = pdf::inspect_document(*document, bytes, pdf::inspection_thread_count(),
                                       pdf::kParallelInspectionMinPages, order_lines_as_copied);
  } else if (engines.pdfium) {
    inspection = pdf::inspect_document(*engines.pdfium, bytes, order_lines_as_copied);
  }
  if (inspection) {
    protocol::response::Extracted out;
    std::vector<CutPage> over_bound;
    for (pdf::InspectedPage& page : inspection->pages) {
      std::string text = unicode::normalize_nfkc(page.text);
      const bool over = page.bound_met != pdf::MemoryBoundMet::None;
      const bool needs_ocr = !over && (page.needs_ocr || is_thin_text(text));
      if (over) over_bound.push_back(CutPage{page.index + 1, page.bound_met});
      out.pages.push_back(protocol::ExtractedPage{page.index + 1, std::move(text), needs_ocr});
    }
    VerdictMap verdicts;
    for (pdf::PageVerdicts& v : inspection->verdicts) verdicts[v.page_num] = std::move(v.verdicts);
    const bool any_flagged =
        std::any_of(out.pages.begin(), out.pages.end(),
                    [](const protocol::ExtractedPage& p) { return p.needs_ocr; });
    if (any_flagged && document) {
      recheck_flagged_pages(*document, out.pages, verdicts);
      // A page's own text in place of the inspection's is read with the document too.
      settle_page_breaks(out.pages);
    }
    flag_chrome_only_pages(document ? &*document : nullptr, out.pages);
    out.cut = cut_pages(out.pages, over_bound, path);
    keep_layers_ocr_cannot_read(document ? &*document : nullptr, out.pages);
    if (document) {
      out.ocr_regions = find_image_regions_for_ocr(*document, out.pages, inspection->pages);
      unflag_pages_without_readable_content(*document, out.pages, &verdicts);
      out.info = read_pdf_info_fields(*document);
      out.outline = read_document_outline(*document);
    }
    out.page_count = static_cast<std::uint32_t>(out.pages.size());
    out.file_hash = std::move(file_hash);
    return out;
  }

  const std::string inspection_error = inspection.error().message;
  const bool password = is_password_error(inspection_error);
  if (document) return extract_pages(*document, std::move(file_hash), path);
  if (open_failed) {
    return error("Pdfium open failed: " + *open_failed, password || is_password_error(*open_failed),
                 false);
  }
  if (password) return error("PDF is password-protected or encrypted", true, false);
  return error(
      "Inspection failed (" + inspection_error + ") and " + engine_unavailable.value_or(""), false,
      true);
}

}  // namespace

}  // namespace vorn::worker
