// Search by meaning's scan: one quantised query against a store of random 384-dimension chunk
// vectors (four chunks a page), best 20 pages. Reports the time per query and vectors/s, on all
// cores and on one.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/query/vector_scan.h"

namespace {

using vorn::query::kStoreDimension;
using vorn::query::VectorStore;

std::vector<float> random_unit_vector(std::mt19937& rng) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kStoreDimension);
  float norm = 0.0f;
  for (float& x : v) {
    x = normal(rng);
    norm += x * x;
  }
  for (float& x : v) x /= std::sqrt(norm);
  return v;
}

const VectorStore& store_of(std::size_t rows) {
  static std::unique_ptr<VectorStore> store;
  if (store && store->size() == rows) return *store;
  store = std::make_unique<VectorStore>();
  store->model_id = "mdbr-leaf-ir-q8";
  store->values.reserve(rows * kStoreDimension);
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < rows; ++i) {
    const auto q = vorn::embed::quantize_vector_int8(random_unit_vector(rng));
    store->chunk_ids.push_back(static_cast<std::int64_t>(i + 1));
    store->page_rowids.push_back(static_cast<std::int64_t>(i / 4 + 1));
    store->file_ids.push_back(static_cast<std::int64_t>(i / 400 + 1));
    store->byte_ranges.emplace_back(0, 1000);
    store->scales.push_back(q.scale);
    store->values.insert(store->values.end(), q.q.begin(), q.q.end());
  }
  store->last_id = static_cast<std::int64_t>(rows);
  return *store;
}

void run_scan(benchmark::State& state, std::size_t threads) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const VectorStore& store = store_of(rows);
  std::mt19937 rng(11);
  const auto query = vorn::embed::quantize_vector_int8(random_unit_vector(rng));
  std::unique_ptr<tbb::global_control> cap;
  if (threads > 0) {
    cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                threads);
  }
  for (auto _ : state) {
    auto pages = vorn::query::scan_vector_store(store, query, std::nullopt, 20);
    benchmark::DoNotOptimize(pages);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
  state.SetLabel(vorn::query::dot_kernel_name());
}

void BM_ScanAllCores(benchmark::State& state) { run_scan(state, 0); }
void BM_ScanOneCore(benchmark::State& state) { run_scan(state, 1); }

BENCHMARK(BM_ScanAllCores)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanOneCore)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
