// The search as the window runs it: from the search callback to the result rows published on the
// GUI thread, over a real index of 20,000 pages (200 PDFs of 100 pages written by the program's
// PDF writer and indexed by the engine's indexer with its worker processes), meaning search off.
// Forty varied queries (common and rare words, phrases, OR, exclusions, prefixes, file and author
// filters, a value range, misspellings) run twice; the second round is reported as p50 and p95
// in milliseconds, with each query's time. The index is kept in the temp folder between runs
// (delete "vorn-gui-search-bench" to rebuild).
//
//   gui_search_bench [--limit N]     (N: the result limit, default 500 as the settings' default)
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/controller/search.h"
#include "core/cli/pdf_writer.h"
#include "core/engine/engine.h"

namespace {

using namespace vorn;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
constexpr int kPagesPerFile = 100;
constexpr int kLinesPerPage = 14;
constexpr int kWordsPerLine = 12;

std::vector<std::string> make_vocabulary() {
  std::vector<std::string> v = {
      "the",      "of",        "and",       "to",          "in",          "is",        "for",
      "with",     "on",        "by",        "this",        "from",        "or",        "when",
      "voltage",  "current",   "output",    "input",       "supply",      "register",  "timing",
      "clock",    "pin",       "device",    "power",       "mode",        "signal",    "data",
      "figure",   "table",     "typical",   "maximum",     "minimum",     "thermal",   "package",
      "resistor", "capacitor", "regulator", "frequency",   "temperature", "ground",    "receive",
      "transmit", "interrupt", "battery",   "charger",     "converter",   "amplifier", "diode",
      "memory",   "photonic",  "detector",  "calibration", "oscillator",  "impedance", "latency"};
  static const char* kSyllables[] = {"ka",  "lo",  "mi",  "ter", "dan", "sol",  "ve",   "ri",
                                     "pra", "no",  "gen", "tu",  "ex",  "bal",  "cor",  "sen",
                                     "di",  "mon", "ca",  "fer", "ly",  "tion", "ment", "ic"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> syl(0, 23), count(2, 4);
  while (v.size() < 8000) {
    std::string w;
    for (int i = count(rng); i > 0; --i) w += kSyllables[syl(rng)];
    v.push_back(std::move(w));
  }
  return v;
}

// Word ranks skewed towards the front of the vocabulary, as in real text.
std::size_t pick_rank(std::mt19937& rng, std::size_t n) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(rng);
  return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * x * x * x));
}

std::string make_pdf(const std::vector<std::string>& vocab, std::mt19937& rng) {
  using namespace cli::pdf;
  // Objects are numbered in the order they are added: the catalog, the page tree, the font,
  // then a content stream and its page for each page.
  const auto page_object = [](int p) { return 5 + 2 * p; };
  std::vector<std::string> kids;
  for (int p = 0; p < kPagesPerFile; ++p) kids.push_back(ref(page_object(p)));
  Document doc;
  doc.set_root(doc.add(dict({{"Type", "/Catalog"}, {"Pages", ref(2)}})));
  doc.add(
      dict({{"Type", "/Pages"}, {"Kids", array(kids)}, {"Count", std::to_string(kPagesPerFile)}}));
  const int font =
      doc.add(dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", "/Helvetica"}}));
  static const char* kUnits[] = {"V", "mA", "kHz", "ns", "mW", "pF"};
  std::uniform_int_distribution<int> roll(0, 99);
  for (int p = 0; p < kPagesPerFile; ++p) {
    std::vector<Operation> ops{
        {{}, "BT"}, {{name("F1"), "10"}, "Tf"}, {{"50", "760"}, "Td"}, {{"13"}, "TL"}};
    for (int l = 0; l < kLinesPerPage; ++l) {
      std::string line;
      for (int w = 0; w < kWordsPerLine; ++w) {
        if (!line.empty()) line += ' ';
        if (roll(rng) < 3) {
          line += std::to_string(roll(rng) / 10) + "." + std::to_string(roll(rng) % 10) +
                  kUnits[roll(rng) % 6];
        } else {
          line += vocab[pick_rank(rng, vocab.size())];
        }
      }
      ops.push_back({{literal(line)}, "'"});
    }
    ops.push_back({{}, "ET"});
    const int content = doc.add_stream({}, encode_content(ops));
    doc.add(dict({{"Type", "/Page"},
                  {"Parent", ref(2)},
                  {"MediaBox", "[0 0 612 792]"},
                  {"Contents", ref(content)},
                  {"Resources", dict({{"Font", dict({{"F1", ref(font)}})}})}}));
  }
  return doc.save();
}

bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 600'000) == 1;
}

std::unique_ptr<engine::Engine> open_bench_engine() {
  const auto dir = fs::temp_directory_path() / "vorn-gui-search-bench";
  const auto pdfs = dir / "pdfs";
  const bool complete = fs::exists(dir / "complete");
  if (!complete) {
    fs::remove_all(dir);
    fs::create_directories(pdfs);
    const auto vocab = make_vocabulary();
    std::mt19937 rng(42);
    for (int f = 0; f < kFiles; ++f) {
      const std::string folder = f % 2 ? "reports" : "sheets";
      fs::create_directories(pdfs / folder);
      std::FILE* out = std::fopen(
          (pdfs / folder / (vocab[100 + f] + "-" + std::to_string(f) + ".pdf")).c_str(), "wb");
      const std::string bytes = make_pdf(vocab, rng);
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
  }
  engine::EngineOptions o;
  o.index_path = dir / "index.db";
  o.models_dir = dir / "models";
  o.worker_exe = VORN_EXE_PATH;
  o.settings.roots = {pdfs};
  o.settings.semantic_enabled = false;
  o.settings.ocr_enabled = false;
  auto opened = engine::Engine::open(std::move(o));
  if (!opened) {
    std::fprintf(stderr, "cannot open the engine: %s\n", opened.error().message.c_str());
    std::exit(1);
  }
  auto engine = std::move(*opened);
  if (!complete) {
    const auto start = Clock::now();
    if (!engine->start()) std::exit(1);
    // Every file read and stored, not only found.
    for (;;) {
      auto counts = engine->read_index_counts();
      if (counts && counts->pages >= kFiles * kPagesPerFile) break;
      if (!wait_readable(engine->event_fd())) {
        std::fprintf(stderr, "the indexer went quiet\n");
        std::exit(1);
      }
      (void)engine->take_events();
    }
    engine->stop_indexing();
    std::fprintf(stderr, "indexed %d pages in %.1f s\n", kFiles * kPagesPerFile,
                 std::chrono::duration<double>(Clock::now() - start).count());
    std::FILE* marker = std::fopen((dir / "complete").c_str(), "w");
    if (marker) std::fclose(marker);
  }
  return engine;
}

// The GUI thread of the benchmark is its main thread.
class PostQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    wake_.notify_all();
  }
  void pump_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

// A window that only keeps what a publication carries, as the models would.
class BenchView final : public app::SearchView {
 public:
  std::string field;
  std::size_t rows = 0;
  bool running = false;
  std::string query_text() const override { return field; }
  std::optional<app::OpenDocument> active_document() const override { return std::nullopt; }
  std::optional<app::OpenDocument> document_showing(std::int64_t) const override {
    return std::nullopt;
  }
  app::RefineChoices refine_choices() const override { return {}; }
  app::IndexActivity index_activity() const override { return {}; }
  void set_query(const std::string&, const std::vector<app::QueryChip>&, bool) override {}
  void set_search_running(bool r) override { running = r; }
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
  void clear_find_state() override {}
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
