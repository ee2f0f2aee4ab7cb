// Keyword search over an index of 100,000 synthetic pages (1,000 files of 100 pages) written
// through the real index writer. Words follow a Zipf distribution over a vocabulary of about
// 30,000 words (common English words first, then technical terms, then made-up word forms), with
// quantities and section paths mixed in. A fixed mix of queries (common and rare words, phrases,
// OR, exclusions, prefixes, file filters, a value range, misspellings through the vocabulary
// expansion) runs repeatedly; the program reports p50 and p95 latency in milliseconds.
// The index is kept in the temp folder between runs (delete "vorn-keyword-bench-2" to rebuild).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/synthetic_words.h"
#include "core/db/connection.h"
#include "core/db/store_extracted.h"
#include "core/platform/path_key.h"
#include "core/query/gather.h"
#include "core/query/keyword.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/smart.h"

namespace {

using namespace vorn;

constexpr int kFiles = 1000;
constexpr int kPagesPerFile = 100;
constexpr int kWordsPerPage = 220;

db::TextServices pass_through_services() {
  db::TextServices s;
  s.analyze_text_pages = [](std::span<const protocol::ExtractedPage> pages,
                            std::span<const protocol::OutlineEntry>) {
    text::DocumentAnalysis doc;
    for (const auto& [num, text, needs_ocr] : pages) {
      text::PageAnalysis a;
      a.body = text;
      a.context =
          "Chapter " + std::to_string(num / 20 + 1) + " \u203A Section " + std::to_string(num);
      a.chrome = "Device Datasheet Rev " + std::to_string(num % 3);
      a.tags = num % 10 == 0 ? "table" : "";
      doc.pages.push_back(std::move(a));
    }
    return doc;
  };
  s.analyze_ocr_page = [](std::string_view text, std::span<const std::string>, std::string_view,
                          std::string_view) {
    return text::PageAnalysis{std::string(text), "", "", "", text::PageKind::Text};
  };
  s.extract_acronym_definitions = [](std::span<const std::string_view>) {
    return std::vector<text::AcronymPair>{};
  };
  s.is_meaningful_title = [](std::string_view t) { return !t.empty(); };
  s.detect_english_text = [](std::string_view) {
    return std::pair<std::uint32_t, std::uint32_t>{10, 0};
  };
  return s;
}

std::vector<std::string> make_vocabulary() {
  std::vector<std::string> v = {
      "the",      "of",        "and",       "to",         "a",           "in",       "is",
      "for",      "with",      "on",        "at",         "by",          "this",     "be",
      "are",      "from",      "or",        "as",         "when",        "that",     "it",
      "an",       "which",     "can",       "not",        "all",         "if",       "than",
      "voltage",  "current",   "output",    "input",      "supply",      "register", "timing",
      "clock",    "pin",       "device",    "power",      "mode",        "signal",   "data",
      "figure",   "table",     "typical",   "maximum",    "minimum",     "thermal",  "package",
      "resistor", "capacitor", "regulator", "frequency",  "temperature", "ground",   "receive",
      "transmit", "interrupt", "payment",   "invoice",    "contract",    "schedule", "battery",
      "charger",  "converter", "amplifier", "transistor", "diode",       "memory"};
  bench::add_syllable_words(v, 30000);
  return v;
}

// Zipf over ranks 1..n with exponent 1.07, by inverting the cumulative weights.
class Zipf {
 public:
  explicit Zipf(std::size_t n) {
    double total = 0;
    for (std::size_t r = 1; r <= n; ++r) cumulative_.push_back(total += 1.0 / std::pow(r, 1.07));
  }
  std::size_t operator()(std::mt19937& rng) const {
    std::uniform_real_distribution<double> u(0, cumulative_.back());
    return static_cast<std::size_t>(
        std::lower_bound(cumulative_.begin(), cumulative_.end(), u(rng)) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

std::string make_page(const std::vector<std::string>& vocab, const Zipf& zipf, std::mt19937& rng,
                      int volt_values = 0) {
  static const char* kUnits[] = {"V", "mA", "kHz", "\u00B0C", "ns", "mW", "pF"};
  std::uniform_int_distribution<int> roll(0, 99);
  std::string page;
  for (int i = 0; i < kWordsPerPage; ++i) {
    const int r = roll(rng);
    if (r < 3) {
      page += std::to_string(roll(rng) / 10) + "." + std::to_string(roll(rng) % 10) + " " +
              kUnits[roll(rng) % 7];
    } else {
      page += vocab[zipf(rng)];
    }
    page += (i % 14 == 13) ? ".\n" : " ";
  }
  // Voltages of a datasheet family: 3.3 V on every page and thousands of other values across
  // the index, written with and without the space.
  if (volt_values > 0) page += "3.3 V ";
  std::uniform_int_distribution<int> value(0, 4999);
  for (int i = 1; i < volt_values; ++i) {
    const int v = value(rng);
    page += std::to_string(v / 100) + "." + std::to_string(v / 10 % 10) + std::to_string(v % 10) +
            (i % 2 ? "V " : " V ");
  }
  return page;
}

std::filesystem::path bench_index(const char* name = "vorn-keyword-bench-2", int files = kFiles,
                                  int volt_values = 0) {
  const auto dir = std::filesystem::temp_directory_path() / name;
  const auto path = dir / "index_v2.db";
  if (std::filesystem::exists(dir / "complete")) return path;
  std::filesystem::remove_all(dir);
  auto conn = db::open_index_db_or_reset(path);
  if (!conn) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), conn.error().message.c_str());
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto vocab = make_vocabulary();
  const Zipf zipf(vocab.size());
  const db::TextServices services = pass_through_services();
  std::mt19937 rng(42);
  for (int f = 0; f < files; ++f) {
    db::ExtractedFile file;
    file.path = platform::make_path_key("/bench/" +
                                        std::string(f % 2 ? "reports/report-" : "sheets/sheet-") +
                                        vocab[100 + f] + "-" + std::to_string(f) + ".pdf");
    file.mtime_secs = 1'600'000'000 + f * 1000;
    file.size_bytes = 100'000 + f;
    file.info = protocol::PdfInfo{f % 5 == 0 ? "Jane Doe" : "Someone Else", {}, {}};
    for (int p = 1; p <= kPagesPerFile; ++p) {
      file.pages.push_back(
          {static_cast<std::uint32_t>(p), make_page(vocab, zipf, rng, volt_values), false});
    }
    if (auto r = db::store_extracted_file(*conn, file, services); !r) {
      std::fprintf(stderr, "store failed: %s\n", r.error().message.c_str());
      std::exit(1);
    }
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "built %d pages in %.1f s\n", files * kPagesPerFile, secs);
  std::FILE* marker = std::fopen((dir / "complete").c_str(), "w");
  if (marker) std::fclose(marker);
  return path;
}

// The expression smart search builds for a plain keyword query.
std::string keyword_expression(const query::ParsedQuery& parsed,
                               const std::vector<query::PlannedTerm>& planned, std::uint8_t mode) {
  const auto runs = query::group_term_runs(planned);
  std::string expr;
  for (const auto& run : runs) {
    std::string r;
    for (const auto& t : run)
      r += (r.empty() ? "" : " OR ") + query::build_fts_term_clause(t, mode);
    if (runs.size() > 1 && run.size() > 1) r = "(" + r + ")";
    expr += (expr.empty() ? "" : " AND ") + r;
  }
  if (auto excl = query::build_fts_match(parsed, mode)) expr = "(" + expr + ") NOT (" + *excl + ")";
  return "{body context chrome tags figure} : (" + expr + ")";
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void set_latency_counters(benchmark::State& state, const std::vector<double>& latencies) {
  state.counters["p50_ms"] = percentile(latencies, 0.50);
  state.counters["p95_ms"] = percentile(latencies, 0.95);
}

struct Mix {
  const char* query;
  std::uint8_t mode;
};
const Mix kMix[] = {
    {"voltage", 0},
    {"the", 0},
    {"thermal resistor", 0},
    {"\"output current\"", 0},
    {"diode OR transistor", 0},
    {"regulator -capacitor", 0},
    {"volt", 0},
    {"kaloter", 0},
    {"supply file:report", 0},
    {"power author:jane", 0},
    {"voltage 3..5V", 0},
    {"frequncy convertor", 3},
    {"recieve paymnet", 3},
};

// Times every query of the mix `state` asks for, each in its own read transaction, through
// `search` (which returns the number of hits), and reports the latencies under `label`.
template <typename Search>
void time_keyword_mix(benchmark::State& state, const char* label, const Search& search) {
  const auto path = bench_index();
  auto conn = db::open_read_only_index_db(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::vector<double> latencies;
  std::vector<std::vector<double>> per_query(std::size(kMix));
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::size(kMix); ++i) {
      query::SearchRequest req;
      req.query = kMix[i].query;
      req.limit = 50;
      req.mode = kMix[i].mode;
      const auto t0 = std::chrono::steady_clock::now();
      auto tx = db::Transaction::begin(*conn);
      const query::ParsedQuery parsed = query::parse_query(req.query);
      query::TermFrequencyCache cache;
      auto count = search(*conn, req, parsed, cache);
      if (!count) state.SkipWithError(count.error().message.c_str());
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      benchmark::DoNotOptimize(count);
      latencies.push_back(ms);
      per_query[i].push_back(ms);
    }
  }
  set_latency_counters(state, latencies);
  for (std::size_t i = 0; i < std::size(kMix); ++i) {
    std::fprintf(stderr, "%s%-28s p50 %7.2f ms  p95 %7.2f ms\n", label, kMix[i].query,
                 percentile(per_query[i], 0.5), percentile(per_query[i], 0.95));
  }
}

db::DbResult<std::size_t> hit_count(const db::DbResult<std::vector<query::SearchHit>>& hits) {
  if (!hits) return db::fail(hits.error());
  return hits->size();
}

// The keyword pass with the expression smart search builds, or the vocabulary expansion.
void BM_KeywordQueryMix(benchmark::State& state) {
  const query::IntentPlan plan{{}, 2};
  time_keyword_mix(
      state, "",
      [&](db::Connection& conn, const query::SearchRequest& req, const query::ParsedQuery& parsed,
          query::TermFrequencyCache& cache) {
        if (req.mode == 3)
          return hit_count(query::expand_keyword_terms(conn, req, {parsed}, plan, cache));
        const auto planned = query::plan_query_terms(parsed, {}, {});
        return hit_count(query::run_keyword_pass(conn, req, {parsed}, plan,
                                                 keyword_expression(parsed, planned, req.mode),
                                                 planned, {}, cache));
      });
}
BENCHMARK(BM_KeywordQueryMix)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same mix through the program's keyword search entry, which plans the terms and the
// intents itself, builds the expression and applies the common-term rule.
void BM_KeywordSearchMix(benchmark::State& state) {
  time_keyword_mix(state, "entry ",
                   [](db::Connection& conn, const query::SearchRequest& req,
                      const query::ParsedQuery& parsed, query::TermFrequencyCache& cache) {
                     return hit_count(query::gather_keyword_hits(conn, req, {parsed}, cache));
                   });
}
BENCHMARK(BM_KeywordSearchMix)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same index through the search entry of the application: smart search with every
// sub-search, fusion and post-processing, meaning search off.
const char* const kSmartMix[] = {
    "voltage",
    "the",
    "thermal resistor",
    "\"output current\"",
    "diode OR transistor",
    "regulator -capacitor",
    "volt",
    "kaloter",
    "supply file:report",
    "power author:jane",
    "voltage 3..5V",
    "frequncy convertor",
    "recieve paymnet",
    "effect of temperature on voltage",
    "capacitor vs resistor",
    "figures of the amplifier",
    "typical supply current of the regulator",
};

void BM_SmartQueryMix(benchmark::State& state) {
  const auto path = bench_index();
  auto conn = db::open_read_only_index_db(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::vector<double> latencies;
  std::vector<std::vector<double>> per_query(std::size(kSmartMix));
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::size(kSmartMix); ++i) {
      query::SearchRequest req;
      req.query = kSmartMix[i];
      req.limit = static_cast<std::uint64_t>(state.range(0));
      const auto t0 = std::chrono::steady_clock::now();
      auto out = query::run_smart_search(*conn, req);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!out) state.SkipWithError(out.error().message.c_str());
      benchmark::DoNotOptimize(out);
      latencies.push_back(ms);
      per_query[i].push_back(ms);
    }
  }
  set_latency_counters(state, latencies);
  for (std::size_t i = 0; i < std::size(kSmartMix); ++i) {
    std::fprintf(stderr, "smart limit %-4lld %-40s p50 %7.2f ms  p95 %7.2f ms\n",
                 static_cast<long long>(state.range(0)), kSmartMix[i],
                 percentile(per_query[i], 0.5), percentile(per_query[i], 0.95));
  }
}
// Limits of 50 (one screen of results) and 500 (the application's default result count).
BENCHMARK(BM_SmartQueryMix)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(50)->Arg(500);

// Long queries through the search entry: one word repeated, a pasted paragraph of words drawn
// like page text, many different common words, and value ranges over a quantity most pages
// carry. The argument is the number of words.
std::string repeated_words(std::string_view word, std::int64_t n) {
  std::string q;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i) q += ' ';
    q += word;
  }
  return q;
}

std::string paragraph_words(std::int64_t n) {
  const auto vocab = make_vocabulary();
  const Zipf zipf(vocab.size());
  std::mt19937 rng(1234);
  std::string q;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i) q += ' ';
    q += vocab[zipf(rng)];
  }
  return q;
}

void time_smart_query(benchmark::State& state, const std::string& query, const char* label,
                      const std::filesystem::path& path = bench_index()) {
  auto conn = db::open_read_only_index_db(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::vector<double> latencies;
  std::size_t count = 0;
  for (auto _ : state) {
    query::SearchRequest req;
    req.query = query;
    req.limit = 50;
    const auto t0 = std::chrono::steady_clock::now();
    auto out = query::run_smart_search(*conn, req);
    latencies.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    count = out->hits.size();
  }
  set_latency_counters(state, latencies);
  std::fprintf(stderr, "long %-26s arg %-6lld p50 %9.2f ms  (%zu hits)\n", label,
               static_cast<long long>(state.range(0)), percentile(latencies, 0.5), count);
}

void BM_RepeatedWordQuery(benchmark::State& state) {
  time_smart_query(state, repeated_words("voltage", state.range(0)), "\"voltage\" repeated");
}
BENCHMARK(BM_RepeatedWordQuery)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(1)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(100)
    ->Arg(2000);

void BM_PastedParagraphQuery(benchmark::State& state) {
  time_smart_query(state, paragraph_words(state.range(0)), "pasted paragraph");
}
BENCHMARK(BM_PastedParagraphQuery)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(10)
    ->Arg(40)
    ->Arg(100)
    ->Arg(400)
    ->Arg(2000);

void BM_CommonWordsQuery(benchmark::State& state) {
  const auto vocab = make_vocabulary();
  std::string q;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    if (i) q += ' ';
    q += vocab[static_cast<std::size_t>(i)];
  }
  time_smart_query(state, q, "different common words");
}
BENCHMARK(BM_CommonWordsQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(12)->Arg(36);

const char* const kRanges[] = {"3.3 V", "3.3..5 V", "< 2mA", "voltage 3.3..5 V"};

void BM_ValueRangeQuery(benchmark::State& state) {
  const char* q = kRanges[state.range(0)];
  time_smart_query(state, q, q);
}
BENCHMARK(BM_ValueRangeQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->DenseRange(0, 3);

// 40,000 pages that all carry a dozen voltages ("vorn-keyword-bench-volts" in the temp folder).
void BM_ValueRangeOverVoltPages(benchmark::State& state) {
  const char* q = kRanges[state.range(0)];
  time_smart_query(state, q, q, bench_index("vorn-keyword-bench-volts", 400, 12));
}
BENCHMARK(BM_ValueRangeOverVoltPages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->DenseRange(0, 3);

// Pasted text whose words need expanding, over the 40,000 pages of voltages: one plural word
// repeated (100 kB), a dozen plural words repeated (1 MB), one word joined by OR (1 MB), one
// word the index holds repeated (1 MB), and one word of 50,000 hyphenated pieces (100 kB).
std::string repeated_to_size(std::string_view unit, std::size_t bytes) {
  std::string q;
  q.reserve(bytes + unit.size());
  while (q.size() + unit.size() <= bytes) q += unit;
  return q;
}

struct PastedQuery {
  const char* label;
  std::string text;
};

const std::vector<PastedQuery>& pasted_queries() {
  static const std::vector<PastedQuery> queries = {
      {"\"voltages \" x 11,600", repeated_to_size("voltages ", 11'600 * 9)},
      {"twelve plurals, 1 MB",
       repeated_to_size("voltages currents outputs inputs supplies registers clocks pins devices "
                        "signals resistors capacitors ",
                        1'000'000)},
      {"\"fonts OR \", 1 MB", repeated_to_size("fonts OR ", 1'000'000)},
      {"\"voltage \" x 131,000", repeated_to_size("voltage ", 131'000 * 8)},
      {"\"a-\" x 50,000", repeated_to_size("a-", 50'000 * 2)},
  };
  return queries;
}

void BM_PastedQueryOverVoltPages(benchmark::State& state) {
  const PastedQuery& q = pasted_queries()[static_cast<std::size_t>(state.range(0))];
  time_smart_query(state, q.text, q.label, bench_index("vorn-keyword-bench-volts", 400, 12));
}
BENCHMARK(BM_PastedQueryOverVoltPages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
