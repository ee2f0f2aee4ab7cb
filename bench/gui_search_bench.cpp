// The search as the window runs it: from the search callback to the result rows published on the
// GUI thread, over a real index of 20,000 pages (200 PDFs of 100 pages written by the program's
// PDF writer and indexed by the engine's indexer with its worker processes), meaning search off.
// Forty varied queries (common and rare words, phrases, OR, exclusions, prefixes, file and author
// filters, a value range, misspellings) run twice; the second round is reported as p50 and p95
// in milliseconds, with each query's time. The index is kept in the temp folder between runs
// (delete "vorn-gui-search-bench" to rebuild).
//
//   gui_search_bench [--limit N]     (N: the result limit, default 500 as the settings' default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/controller/search.h"
#include "bench/gui_bench_index.h"
#include "bench/post_queue.h"
#include "core/engine/engine.h"

namespace {

using namespace vorn;
using bench::Clock;
using bench::kFiles;
using bench::kPagesPerFile;
using bench::open_bench_engine;
using bench::PostQueue;

// A window that only keeps what a publication carries, as the models would.
class BenchView final : public app::SearchView {
 public:
  std::string field;
  std::size_t rows = 0;
  bool running = false;
  std::string query_text() const override { return field; }
  std::optional<app::OpenDocument> active_document() const override { return std::nullopt; }
  bool closed_over_file(const std::filesystem::path&) const override { return false; }
  std::optional<app::OpenDocument> document_showing(std::int64_t) const override {
    return std::nullopt;
  }
  app::RefineChoices refine_choices() const override { return {}; }
  app::IndexActivity index_activity() const override { return {}; }
  void set_query(const std::string&, const std::vector<app::QueryChip>&, bool) override {}
  void set_search_running(bool r) override { running = r; }
  void set_search_answer_pending(bool) override {}
  void set_results(const app::ResultsUpdate& u) override {
    if (u.rows) rows = u.rows->size();
    running = u.running;
  }
  void set_rows(const std::vector<app::ResultRow>& r) override { rows = r.size(); }
  bool replace_row(const app::ResultRow&) override { return true; }
  void set_completion(const app::Completion&) override {}
  void clear_completion() override {}
  void set_scope(const app::SearchScope&) override {}
  void set_recent_searches(const std::vector<std::string>&) override {}
  void set_search_field_text(const app::FieldEdit&, bool) override {}
  void set_value_filter(const std::string&, const std::string&, const std::string&,
                        const std::string&) override {}
  void set_option_mirrors(const app::SearchOptions&) override {}
  void set_current_tab(int) override {}
  void show_toast(const std::string& text) override {
    std::fprintf(stderr, "toast: %s\n", text.c_str());
  }
  void open_hit(const query::SearchHit&) override {}
  void note_recent_pdf(const std::filesystem::path&) override {}
  void clear_find_state() override {}
  void refresh_marks() override {}
};

const char* const kQueries[] = {
    "voltage",
    "the",
    "thermal resistor",
    "\"output current\"",
    "diode OR amplifier",
    "regulator -capacitor",
    "volt",
    "kaloter",
    "photonic detector",
    "calibration",
    "clock timing register",
    "file:sheets",
    "file:reports voltage",
    "3..5V",
    "<= 50mA",
    "oscillator impedance",
    "lateny",
    "frequncy",
    "power supply ground",
    "\"typical maximum\"",
    "memory -battery",
    "signal data mode",
    "impedance OR latency OR detector",
    "transmit receive",
    "the of and",
    "charger converter",
    "sensolo",
    "gendiri",
    "maximum temperature",
    "interrupt pin",
    "package thermal figure",
    "table",
    "kalo",
    "verimon",
    "\"power mode\" -clock",
    "device input output",
    "photo",
    "minimum supply voltage",
    "regulator 3.3V",
    "amplifier gain",
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t limit = 500;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--limit") == 0) limit = std::atoll(argv[i + 1]);
  }
  auto engine = open_bench_engine();
  auto backend = app::make_engine_search_backend(engine->search());
  BenchView view;
  PostQueue posts;
  app::SearchControllerOptions options;
  options.post = [&](std::function<void()> fn) { posts.post(std::move(fn)); };
  options.options.max_results = limit;
  app::SearchController controller(view, *backend, std::move(options));
  std::uint64_t applied = 0;
  controller.set_after_apply([&](std::uint64_t revision, bool ok) {
    if (ok) applied = revision;
  });

  std::vector<double> times;
  for (int round = 0; round < 2; ++round) {
    times.clear();
    for (const char* q : kQueries) {
      view.field = q;
      controller.edit_query(q);
      const auto start = Clock::now();
      controller.trigger_search();
      const std::uint64_t revision = controller.revision();
      posts.pump_until([&] { return applied == revision && !view.running; });
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      times.push_back(ms);
      if (round == 1) std::printf("%8.1f ms  %5zu files  %s\n", ms, view.rows, q);
    }
  }
  std::printf("limit %lld, %d pages: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
              static_cast<long long>(limit), kFiles * kPagesPerFile, percentile(times, 0.5),
              percentile(times, 0.95), percentile(times, 1.0));
  engine->stop();
  return 0;
}
