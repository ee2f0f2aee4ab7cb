// Throughput of the quantity scanner over a large page-like text (bytes per second).
#include <benchmark/benchmark.h>

#include <string>

#include "core/units/quantities.h"

namespace {

std::string make_text(std::size_t bytes) {
  static const char* const kParagraphs[] = {
      "The supply voltage is 2.7 V to 5.5 V and the quiescent current is typically 45 µA. ",
      "Operating temperature range: \u221240 to +85 °C, storage \u221265 °C to 150 °C. ",
      "Use a 4.7 kΩ pull-up and a 100 nF decoupling capacitor; the tolerance is ±1%. ",
      "Revenue grew from $1.5 million in 1999 to $5-10M in the 2010s, or €10–€20 per unit. ",
      "The board measures 120 mm × 80 mm and weighs 45 g; data rates reach 5 Gbps. ",
      "本製品の動作電圧は 3.3 V です。消費電流は 10 mA 以下です。 ",
      "Plain prose without any numbers makes up most of a typical page of a report. ",
  };
  std::string text;
  text.reserve(bytes + 256);
  for (std::size_t k = 0; text.size() < bytes; ++k) text += kParagraphs[k % std::size(kParagraphs)];
  return text;
}

void BM_FindQuantities(benchmark::State& state) {
  const std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    auto q = vorn::units::find_quantities_in_text(text);
    found = q.size();
    benchmark::DoNotOptimize(q);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["quantities"] = static_cast<double>(found);
}
BENCHMARK(BM_FindQuantities)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
