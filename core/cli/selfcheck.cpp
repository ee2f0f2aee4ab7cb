#include "core/cli/selfcheck.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/cli/preview_check.h"
#include "core/cli/selfcheck_docs.h"
#include "core/cli/stop.h"
#include "core/config/settings.h"
#include "core/embed/model_catalogue.h"
#include "core/engine/engine.h"
#include "core/indexer/handle.h"
#include "core/indexer/scan.h"
#include "core/platform/temp_folder.h"
#include "core/platform/termination.h"
#include "core/query/file_details.h"
#include "core/query/gather.h"
#include "core/query/parse.h"
#include "core/query/query_parts.h"
#include "core/query/semantic.h"
#include "core/query/smart.h"
#include "core/query/vector_store.h"
#include "core/worker_pool/pool.h"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Error db_error(const db::DbError& e) { return Error{e.message}; }

// Unwraps a database or engine result inside the run: a failure leaves through the caller's
// return (see the TRY macro below).
#define VORN_TRY_DB(var, expr) \
  auto var = (expr);           \
  if (!var) return std::unexpected(db_error(var.error()))
#define VORN_TRY(var, expr) \
  auto var = (expr);        \
  if (!var) return std::unexpected(var.error())

void check(bool ok, const std::string& message) {
  if (!ok) stop_run(message);
}

// Leaves the scratch folder only after the engine (and with it every worker) has ended.
using EnginePtr = std::unique_ptr<engine::Engine>;

query::SearchRequest request_for(std::string text) {
  query::SearchRequest request;
  request.query = std::move(text);
  request.limit = 10;
  return request;
}

// Searches read the index the way the application does: on a read connection of their own.
Result<std::vector<query::SearchHit>> keyword_hits(engine::Engine& e,
                                                   const query::SearchRequest& r) {
  VORN_TRY(conn, e.search().connection());
  auto hits = query::search_keyword_hits(**conn, r);
  if (!hits) return std::unexpected(db_error(hits.error()));
  return std::move(*hits);
}

Result<query::SearchOutcome> smart_search(engine::Engine& e, std::string text) {
  return e.search().search_keywords(request_for(std::move(text)));
}

Result<std::optional<std::uint32_t>> first_page(engine::Engine& e, std::string text) {
  VORN_TRY(outcome, smart_search(e, std::move(text)));
  if (outcome->hits.empty()) return std::nullopt;
  return outcome->hits.front().page_num;
}

Result<std::size_t> filtered_count(engine::Engine& e, const query::SearchFilters& filters) {
  auto request = request_for("photonic");
  request.filters = filters;
  VORN_TRY(hits, keyword_hits(e, request));
  return hits->size();
}

config::AppSettings first_run_settings(const fs::path& folder) {
  config::AppSettings settings;
  settings.roots = {folder};
  return settings;
}

// Step 7: the English model downloaded into the scratch models folder, both pages embedded by
// the indexer's own loop, and search by meaning ranking the right page first.
Result<void> run_meaning_step(engine::Engine& e, const fs::path& scratch) {
  print("7. Downloading the English model, embedding both pages, searching by meaning\n");
  e.update_settings(first_run_settings(scratch));
  if (auto started = e.start(); !started) return started;
  const auto deadline = Clock::now() + std::chrono::seconds(300);
  std::pair<std::int64_t, std::int64_t> coverage{0, 0};
  for (;;) {
    const engine::ModelStatus status = e.model_status();
    coverage = {status.embedded_pages, status.pages_to_embed};
    const bool done = coverage.second > 0 && coverage.first == coverage.second;
    if (done || Clock::now() >= deadline) break;
    // Without the model nothing will be embedded: say why instead of waiting out the deadline.
    if (status.download_error && !status.download_running) {
      std::fprintf(stderr,
                   "The English model could not be downloaded (set VORNPDF_MODEL_MIRROR "
                   "to a mirror that serves it).\n");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  e.stop_indexing();
  const auto model = e.indexer().embedding_model().value_or(embed::EmbeddingModel::EnglishLeafIr);
  check(coverage.second > 0 && coverage.first == coverage.second,
        fmt::format("Embedding did not finish: {} of {} pages", coverage.first, coverage.second));

  const fs::path model_dir = embed::build_model_dir_path(model, scratch / "models");
  const std::string model_id(embed::model_id(model));
  VORN_TRY(warm, worker::embed_query_text(e.workers(), model, model_dir, "warm up"));
  query::VectorStore store;
  struct Probe {
    const char* query;
    std::uint32_t page;
  };
  std::int64_t embed_ms = 0;
  std::int64_t scan_ms = 0;
  for (const Probe probe : {Probe{"light detector", 1}, Probe{"heat measurement adjustment", 2}}) {
    const auto t0 = Clock::now();
    VORN_TRY(vector, worker::embed_query_text(e.workers(), model, model_dir, probe.query));
    embed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    std::vector<query::SearchHit> hits;
    {
      VORN_TRY(conn, e.search().connection());
      const auto t1 = Clock::now();
      VORN_TRY_DB(found, query::search_by_meaning(**conn, store, model_id, *vector, probe.query,
                                                  query::parse_query(probe.query),
                                                  query::SearchFilters{}, 10));
      scan_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t1).count();
      hits = std::move(*found);
    }
    std::string pages;
    for (const auto& hit : hits)
      pages += (pages.empty() ? "" : ", ") + std::to_string(hit.page_num);
    check(!hits.empty() && hits.front().page_num == probe.page,
          fmt::format("'{}' should rank page {} first, got [{}]", probe.query, probe.page, pages));
  }
  print(
      fmt::format("   -> Semantic search OK ({} ms query embed, {} ms scan)\n", embed_ms, scan_ms));
  print("SELFCHECK OK\n");
  return {};
}

// Filters, the close-spelling fallback and value ranges, each over the indexed native page.
Result<void> run_search_kind_steps(engine::Engine& e) {
  print("4b. Verifying metadata filters\n");
  {
    query::SearchFilters author;
    author.author = "selfcheck";
    VORN_TRY(a, filtered_count(e, author));
    check_eq(*a, 1u, "author filter should match");
    author.author = "nobody";
    VORN_TRY(b, filtered_count(e, author));
    check_eq(*b, 0u, "wrong author should not match");
    query::SearchFilters created;
    created.created_since = 1609459200;  // 2021-01-01 00:00:00 UTC
    VORN_TRY(c, filtered_count(e, created));
    check_eq(*c, 0u, "created_after 2021 should exclude a 2020 file");
    print("   -> Metadata filters OK\n");
  }

  print("4c. Verifying smart search\n");
  {
    VORN_TRY(typo, smart_search(e, "photonc"));
    check(!typo->hits.empty() && typo->hits.front().page_num == 1, "typo should find Page 1");
    check(typo->close_spellings_used, "a typo should come from the close-spelling fallback");
    VORN_TRY(exact, smart_search(e, "photonic"));
    check(!exact->hits.empty(), "check failed: no hit for 'photonic'");
    check_eq(exact->hits.front().page_num, 1u);
    check(!exact->close_spellings_used, "an exact word must not use the fallback");
    print("   -> Smart search OK\n");
  }

  print("4d. Verifying value ranges and units\n");
  {
    VORN_TRY(bare, first_page(e, "3.3..5V"));
    check(*bare == std::optional<std::uint32_t>(1), "bare range must hit page 1");
    VORN_TRY(supply, first_page(e, "supply 3.3..5V"));
    check_eq(supply->value_or(0), 1u, "first page for 'supply 3.3..5V'");
    VORN_TRY(below, first_page(e, "supply < 2V"));
    check_eq(below->has_value(), false, "'supply < 2V' should find no page");
    VORN_TRY(bare_below, first_page(e, "< 2V"));
    check_eq(bare_below->has_value(), false, "'< 2V' should find no page");
    VORN_TRY(volts, keyword_hits(e, request_for("2.7V")));
    check(!volts->empty(), "check failed: no hit for '2.7V'");
    check_eq(volts->front().page_num, 1u);
    const auto parts = query::describe_query_parts(query::parse_query("3.3..5V"));
    check(!parts.empty(), "check failed: '3.3..5V' has no query parts");
    check_eq(std::string(parts.front().label), std::string("Range"));
    VORN_TRY(section, smart_search(e, "supply voltage"));
    check(!section->hits.empty() &&
              section->hits.front().section_title == "Electrical characteristics",
          "the hit carries its section");
    print("   -> Ranges, units and page sections OK\n");
  }
  return {};
}

Result<void> run_steps(const fs::path& scratch, bool semantic) {
  print("1. Initializing SQLite index and WorkerPool\n");
  engine::EngineOptions options;
  options.index_path = scratch / "selfcheck.db";
  options.models_dir = scratch / "models";
  VORN_TRY(opened, engine::Engine::open(std::move(options)));
  const EnginePtr owner = std::move(*opened);
  engine::Engine& e = *owner;

  print("2. Creating synthetic 2-page PDF (Page 1: native, Page 2: rasterized image scan)\n");
  const fs::path sample = scratch / "selfcheck_sample.pdf";
  if (auto built = build_selfcheck_pdfs(sample, e.workers()); !built) return built;

  print("3. Applying first-run settings, then reconciling\n");
  e.update_settings(first_run_settings(scratch));
  if (auto scanned = indexer::run_full_scan(e.indexer()); !scanned) return scanned;
  check(e.store_failures() == 0,
        fmt::format("{} indexing result(s) could not be stored", e.store_failures()));
  VORN_TRY(counts, e.read_index_counts());
  const std::int64_t indexed = counts->indexed_files;
  check(indexed != 0,
        "First-run settings did not reach the indexer: 0 files indexed after set_settings");
  print(fmt::format("   -> {} file(s) indexed after set_settings\n", indexed));

  print("4. Verifying Tier 1 search for 'photonic'\n");
  {
    VORN_TRY(hits, keyword_hits(e, request_for("photonic")));
    check(!hits->empty(), "Expected hit for 'photonic' on Page 1");
    check_eq(hits->front().page_num, 1u);
    check_eq(hits->front().is_ocr, false);
    print(fmt::format("   -> Found Page 1 (Native): {}\n", console_snippet(hits->front().snippet)));
  }

  if (auto kinds = run_search_kind_steps(e); !kinds) return kinds;

  print("5. Driving OCR over the scanned Page 2\n");
  {
    if (auto started = e.start(); !started) return started;
    const auto deadline = Clock::now() + std::chrono::seconds(180);
    std::vector<query::SearchHit> hits;
    for (;;) {
      VORN_TRY(found, keyword_hits(e, request_for("calibration")));
      hits = std::move(*found);
      if (!hits.empty() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    e.stop_indexing();
    check(!hits.empty(), "Expected OCR hit for 'calibration' on Page 2");
    check_eq(hits.front().page_num, 2u);
    check_eq(hits.front().is_ocr, true);
    std::optional<query::PageOcrBoxes> boxes;
    {
      VORN_TRY(conn, e.search().connection());
      VORN_TRY_DB(loaded, query::load_page_ocr_boxes(**conn, hits.front().file_id, 2));
      boxes = std::move(*loaded);
    }
    check(boxes.has_value(), "Expected OCR bounding boxes");
    check(!boxes->boxes.empty(), "Expected non-empty OCR word boxes");
    print(fmt::format("   -> Found Page 2 (OCR): {} ({} word box(es))\n",
                      console_snippet(hits.front().snippet), boxes->boxes.size()));
  }

  print("6. Verifying preview page count and highlight geometry\n");
  {
    auto outcome =
        worker::request_page_render(e.workers(), sample, 1, 150, 2200, {"photonic"}, false, false);
    const auto* rendered = outcome ? std::get_if<protocol::response::Rendered>(&*outcome) : nullptr;
    if (!rendered) return make_error("Preview render failed: " + describe_outcome(outcome));
    check_eq(rendered->page_count, 2u,
             fmt::format("Preview reported {} pages for a 2-page PDF", rendered->page_count));
    if (auto geometry = verify_preview_geometry(rendered->width, rendered->height, rendered->rgba,
                                                rendered->native_boxes);
        !geometry) {
      stop_run(geometry.error());
    }
    print(fmt::format(
        "   -> Preview {}x{}, {} pages, {} RGBA bytes, {} highlight box(es) inside the bitmap "
        "and on ink\n",
        rendered->width, rendered->height, rendered->page_count, rendered->rgba.size(),
        rendered->native_boxes.size()));
  }

  print("6b. Verifying outline and page words\n");
  {
    VORN_TRY(outline, e.pages().outline("selfcheck", sample));
    std::string listed;
    for (const auto& entry : *outline) {
      listed += fmt::format("{}OutlineEntry {{ title: \"{}\", page: {}, depth: {} }}",
                            listed.empty() ? "" : ", ", entry.title, entry.page, entry.depth);
    }
    check_eq(outline->size(), 1u, "outline: [" + listed + "]");
    check_eq(outline->front().title, std::string("Electrical characteristics"));
    check_eq(outline->front().page, 1u);
    check_eq(int{outline->front().depth}, 0);
    VORN_TRY(words, e.pages().page_words("selfcheck", sample, 1));
    const auto photonic = std::find_if(words->begin(), words->end(),
                                       [](const auto& w) { return w.text == "photonic"; });
    if (photonic == words->end()) return make_error("page words lack 'photonic'");
    check(photonic->rect.y0 > 0 && photonic->rect.y0 < 0.25f,
          "photonic at " + describe_rect(photonic->rect));
    print(fmt::format("   -> {} words, {} outline entries\n", words->size(), outline->size()));
  }

  if (!semantic) {
    print("SELFCHECK OK\n");
    return {};
  }
  return run_meaning_step(e, scratch);
}

#undef VORN_TRY
#undef VORN_TRY_DB

}  // namespace

bool has_semantic_flag(std::span<const std::string> args) {
  return std::find(args.begin(), args.end(), "--semantic") != args.end();
}

std::string console_snippet(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size());
  for (std::size_t i = 0; i < snippet.size(); ++i) {
    const std::string_view rest = snippet.substr(i);
    if (rest.starts_with("\xEE\x80\x80")) {  // U+E000
      out += "\u00AB";
      i += 2;
    } else if (rest.starts_with("\xEE\x80\x81")) {  // U+E001
      out += "\u00BB";
      i += 2;
    } else {
      out += snippet[i];
    }
  }
  return out;
}

Result<void> run_selfcheck(bool semantic) {
  try {
    print("=== Running VornPdf Self-Check ===\n");
    auto scratch = platform::TempFolder::create();
    if (!scratch) return std::unexpected(scratch.error());
    // An interrupted check leaves nothing behind either: the scratch folder holds a database
    // and sample documents nobody else would ever remove.
    auto guard = platform::TerminationGuard::install(
        [path = scratch->path()] { platform::remove_folder_tree(path); });
    if (!guard) return std::unexpected(guard.error());
    // The engine is released inside run_steps, before the scratch folder goes.
    return run_steps(scratch->path(), semantic);
  } catch (const StopRun& stop) {
    end_stopped_run(stop);
  }
}

}  // namespace vorn::cli
