// Document analysis throughput (pages per second) on synthetic pages of about 500 words, each
// with a running header and footer, a heading, a caption line and some statistics wording.
// Recorded (Release, g++ 12, one core, 100-page document incl. the acronym scan): ~4,200 pages/s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/acronyms.h"
#include "core/text/page_analysis.h"

namespace {

std::vector<vorn::protocol::ExtractedPage> make_document(std::size_t pages) {
  static const char* const kWords[] = {
      "the",   "supply", "voltage", "rises",   "with",      "temperature", "while",   "gain",
      "falls", "across", "the",     "range",   "measured",  "in",          "samples", "from",
      "each",  "batch",  "and",     "Quality", "Assurance", "(QA)",        "noted",   "drift"};
  std::vector<vorn::protocol::ExtractedPage> doc;
  for (std::size_t p = 1; p <= pages; ++p) {
    std::string text = "Journal of Synthetic Testing " + std::to_string(100 + p) + "\n";
    text += "## " + std::to_string(p) + " Results of run " + std::to_string(p) + "\n";
    for (std::size_t w = 0; w < 500; ++w) {
      text += kWords[(w * 7 + p) % std::size(kWords)];
      text += (w % 16 == 15) ? ".\n" : " ";
    }
    text += "Figure " + std::to_string(p) + ": Gain versus temperature\n";
    text += "The odds ratio was 1.4 with p < 0.05 here.\n";
    text += "Page " + std::to_string(p) + " of " + std::to_string(pages) + "\n";
    doc.push_back({static_cast<std::uint32_t>(p), std::move(text), false});
  }
  return doc;
}

void BM_AnalyzeDocument(benchmark::State& state) {
  const auto doc = make_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const auto analysis = vorn::text::analyze_text_pages(doc, {});
    auto pairs = vorn::text::extract_acronym_definitions(
        vorn::text::collect_analysis_bodies(analysis.pages));
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * doc.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzeDocument)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
