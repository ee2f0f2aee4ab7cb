// Round trips through a real worker process: requests per second of a small request, and the
// throughput of a 16 MiB response. The program starts itself as the worker ("--worker").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string_view>

#include "core/worker/worker_main.h"
#include "core/worker_pool/client.h"

namespace {

using namespace vorn::worker;
using namespace vorn::protocol;

RequestHandlers bench_handlers() {
  RequestHandlers h;
  h.read_words = [](request::ReadWords&) -> WorkerResponse {
    return response::Words{{{"word", {0.1f, 0.2f, 0.3f, 0.4f}}}};
  };
  h.render = [](request::Render& r) -> WorkerResponse {
    const auto side = static_cast<std::uint32_t>(r.max_side_px);
    return response::Rendered{side, side, 612, 792, Bytes(std::size_t{side} * side * 4, 0xFF),
                              {},   1};
  };
  return h;
}

WorkerHandle start() {
  auto handle =
      spawn_worker_process(std::filesystem::read_symlink("/proc/self/exe"), std::nullopt, nullptr);
  if (!handle) throw std::runtime_error(handle.error().message);
  return std::move(*handle);
}

void BM_SmallRequestRoundTrip(benchmark::State& state) {
  WorkerHandle worker = start();
  const Bytes body = *encode_worker_request(request::ReadWords{"/docs/report.pdf", 3});
  for (auto _ : state) {
    auto reply = call_worker(worker, body, std::chrono::seconds(10));
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallRequestRoundTrip)->UseRealTime();

void BM_Rendered16MiBResponse(benchmark::State& state) {
  WorkerHandle worker = start();
  // 2048 × 2048 pixels of 4 bytes: 16 MiB of pixels.
  const Bytes body =
      *encode_worker_request(request::Render{"/docs/report.pdf", 1, 300, 2048, {}, false, false});
  for (auto _ : state) {
    auto reply = call_worker(worker, body, std::chrono::seconds(30));
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(state.iterations() * (std::int64_t{16} << 20));
}
BENCHMARK(BM_Rendered16MiBResponse)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--worker") return run_worker_main(bench_handlers());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
