#pragma once
// The index the window's benchmarks share: 20,000 pages (200 PDFs of 100 pages written by the
// program's PDF writer, varied words with some quantities) indexed by the engine's own indexer and
// worker processes, meaning search and OCR off. It is kept in the temp folder between runs (delete
// "vorn-gui-search-bench" to rebuild). The including program defines VORN_EXE_PATH.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/synthetic_words.h"
#include "core/cli/pdf_writer.h"
#include "core/engine/engine.h"

namespace vorn::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int kFiles = 200;
inline constexpr int kPagesPerFile = 100;
inline constexpr int kLinesPerPage = 14;
inline constexpr int kWordsPerLine = 12;

inline std::vector<std::string> make_vocabulary() {
  std::vector<std::string> v = {
      "the",      "of",        "and",       "to",          "in",          "is",        "for",
      "with",     "on",        "by",        "this",        "from",        "or",        "when",
      "voltage",  "current",   "output",    "input",       "supply",      "register",  "timing",
      "clock",    "pin",       "device",    "power",       "mode",        "signal",    "data",
      "figure",   "table",     "typical",   "maximum",     "minimum",     "thermal",   "package",
      "resistor", "capacitor", "regulator", "frequency",   "temperature", "ground",    "receive",
      "transmit", "interrupt", "battery",   "charger",     "converter",   "amplifier", "diode",
      "memory",   "photonic",  "detector",  "calibration", "oscillator",  "impedance", "latency"};
  add_syllable_words(v, 8000);
  return v;
}

// Word ranks skewed towards the front of the vocabulary, as in real text.
inline std::size_t pick_rank(std::mt19937& rng, std::size_t n) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(rng);
  return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * x * x * x));
}

inline std::string make_pdf(const std::vector<std::string>& vocab, std::mt19937& rng) {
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

inline bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 600'000) == 1;
}

inline fs::path bench_index_folder() { return fs::temp_directory_path() / "vorn-gui-search-bench"; }
inline fs::path bench_pdf_folder() { return bench_index_folder() / "pdfs"; }

// The engine over the shared index, built first when it is not complete.
inline std::unique_ptr<engine::Engine> open_bench_engine() {
  const auto dir = bench_index_folder();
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

}  // namespace vorn::bench
