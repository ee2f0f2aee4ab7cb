// Extraction throughput of one worker process: pages per second over the test fixtures and
// over every PDF of the folders given on the command line.
//
//   build/bench/extract_bench [--benchmark_* options] [FOLDER ...]
//
// The program serves as its own worker: it starts itself with "--worker" and sends extract
// requests to that process, as the indexer does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/worker/worker_main.h"
#include "core/worker_pool/client.h"
#include "tests/core/pdf/pdf_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn::worker;
using namespace vorn::protocol;

std::vector<fs::path> fixture_files() {
  using namespace vorn::testing;
  std::vector<fs::path> files;
  const std::pair<const char*, FixtureDocument> docs[] = {
      {"plain.pdf", plain_text_document()},         {"rotated.pdf", rotated_document()},
      {"ligature.pdf", ligature_document()},        {"scanned.pdf", scanned_document()},
      {"invisible.pdf", invisible_text_document()}, {"vector.pdf", vector_paths_document()},
      {"outline.pdf", outline_cycle_document()},
  };
  for (const auto& [name, doc] : docs) files.push_back(write_temp_file(name, build_pdf(doc)));
  return files;
}

std::vector<fs::path> folder_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".pdf") files.push_back(it->path());
  }
  return files;
}

void extract_all(benchmark::State& state, const std::vector<fs::path>& files) {
  auto worker =
      spawn_worker_process(fs::read_symlink("/proc/self/exe"),
                           fs::temp_directory_path() / "vornpdf-extract-bench.log", nullptr);
  if (!worker) {
    state.SkipWithError(worker.error().message.c_str());
    return;
  }
  std::int64_t pages = 0, failed = 0;
  for (auto _ : state) {
    for (const fs::path& file : files) {
      auto body = encode_worker_request(request::Extract{file});
      auto reply = call_worker(*worker, *body, std::chrono::seconds(120));
      if (!reply) {
        // A crashed or stuck worker is replaced, as the pool does.
        ++failed;
        if (!respawn_worker(*worker)) return;
        continue;
      }
      if (auto* out = std::get_if<response::Extracted>(&*reply)) {
        pages += out->page_count;
      } else {
        ++failed;
      }
    }
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--worker") return run_worker_main();
  benchmark::Initialize(&argc, argv);
  const std::vector<fs::path> fixtures = fixture_files();
  benchmark::RegisterBenchmark("extract/fixtures",
                               [fixtures](benchmark::State& s) { extract_all(s, fixtures); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (int i = 1; i < argc; ++i) {
    const fs::path folder = argv[i];
    const std::vector<fs::path> files = folder_files(folder);
    benchmark::RegisterBenchmark(("extract/" + folder.filename().string()).c_str(),
                                 [files](benchmark::State& s) { extract_all(s, files); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
