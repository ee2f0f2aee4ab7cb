// The indexer's first pass: the parallel folder walk over a large generated tree, and full scans
// (walk, extraction through several worker processes at once, storing) into a fresh index.
//
//   build/bench/index_scan_bench [--benchmark_* options] [FOLDER ...]
//   build/bench/index_scan_bench --write-corpus DIR   (the generated corpus, for other indexers)
//
// Each FOLDER given adds a full-scan benchmark over the PDFs in it. The program serves as its own
// worker: the pool starts it with "--worker", as the application does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/indexer/scan.h"
#include "core/worker/worker_main.h"
#include "core/worker_pool/pool.h"
#include "tests/support/pdf_file.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn;

fs::path fresh_temp_dir(const std::string& name) {
  std::random_device rd;
  fs::path p =
      fs::temp_directory_path() /
      ("vorn-index-bench-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// A PDF of `pages` pages of ordinary prose, each page different.
std::string make_pdf(int seed, int pages) {
  static const char* kWords[] = {"measurement", "voltage", "the", "results", "of",    "analysis",
                                 "sample",      "table",   "and", "figure",  "shows", "method",
                                 "temperature", "design",  "for", "data",    "model", "error"};
  std::mt19937 rng(static_cast<unsigned>(seed));
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::string content = "BT /F1 10 Tf 12 TL 56 760 Td";
    for (int line = 0; line < 50; ++line) {
      content += " (";
      for (int w = 0; w < 12; ++w) {
        content += kWords[rng() % std::size(kWords)];
        content += ' ';
      }
      content += ") '";
    }
    content += " ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return vorn::testing::assemble_pdf(objects);
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// 2,000 folders holding 20,000 files, one in ten a PDF.
void BM_WalkTree(benchmark::State& state) {
  const fs::path root = fresh_temp_dir("walk");
  int pdfs = 0;
  for (int f = 0; f < 2000; ++f) {
    const fs::path dir = root / ("top" + std::to_string(f % 40)) / ("folder" + std::to_string(f));
    for (int i = 0; i < 10; ++i) {
      const bool pdf = i == 0;
      pdfs += pdf;
      write(dir / ("file" + std::to_string(i) + (pdf ? ".pdf" : ".txt")), "x");
    }
  }
  indexer::SystemClock clock;
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    indexer::WalkProgress progress({}, clock);
    auto result = indexer::walk_folder_roots({root}, {}, {}, cancel, progress);
    if (!result || result->files.size() != static_cast<std::size_t>(pdfs)) {
      state.SkipWithError("walk lost files");
      break;
    }
  }
  state.counters["folders"] = 2040;
  fs::remove_all(root);
}

// A chain of `depth` nested folders named "d" with one PDF at the bottom. Past a few thousand
// levels the paths are longer than the system takes in one piece, so the chain is made and
// removed one folder at a time from the folder above.
void make_folder_chain(const fs::path& root, int depth) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && dir >= 0; ++i) {
    ::mkdirat(dir, "d", 0755);
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return;
  const int pdf = ::openat(dir, "bottom.pdf", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (pdf >= 0) {
    [[maybe_unused]] auto n = ::write(pdf, "x", 1);
    ::close(pdf);
  }
  ::close(dir);
}

void remove_folder_chain(const fs::path& root) {
  // Down to the bottom, then up again, each folder removed from the one above it.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (;;) {
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) break;
    ::close(dir);
    dir = next;
    ++depth;
  }
  ::unlinkat(dir, "bottom.pdf", 0);
  for (; depth > 0; --depth) {
    const int up = ::openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = up;
    ::unlinkat(dir, "d", AT_REMOVEDIR);
  }
  ::close(dir);
  fs::remove_all(root);
}

// The walk down one chain of nested folders: its time should grow with the number of folders,
// not with their square.
void BM_WalkFolderChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const fs::path root = fresh_temp_dir("chain");
  make_folder_chain(root, depth);
  indexer::SystemClock clock;
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    indexer::WalkProgress progress({}, clock);
    auto result = indexer::walk_folder_roots({root}, {}, {}, cancel, progress);
    if (!result || result->files.size() != 1 ||
        progress.folders.load() != static_cast<std::uint64_t>(depth) + 1) {
      state.SkipWithError("walk lost folders");
      break;
    }
  }
  state.counters["folders"] = depth;
  state.counters["us/folder"] =
      benchmark::Counter(static_cast<double>(depth), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  remove_folder_chain(root);
}

// A full first scan into a fresh index: walk, extraction through the first pass's workers,
// storing.
void full_scan(benchmark::State& state, const fs::path& folder) {
  auto pool = worker::start_worker_pool(fs::read_symlink("/proc/self/exe"),
                                        fs::temp_directory_path() / "vornpdf-index-bench.log");
  if (!pool) {
    state.SkipWithError(pool.error().message.c_str());
    return;
  }
  std::int64_t pages = 0, files = 0;
  double worker_seconds = 0, scan_seconds = 0;
  std::mutex worker_mutex;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path data = fresh_temp_dir("db");
    auto conn = db::open_index_db(data / "index_v2.db");
    if (!conn) {
      state.SkipWithError(conn.error().message.c_str());
      break;
    }
    auto db = std::make_shared<indexer::IndexDb>(std::move(*conn));
    config::AppSettings settings;
    settings.roots = {folder};
    auto handle = indexer::create_indexer_handle(
        db, *pool, {}, std::make_shared<indexer::SettingsSnapshot>(settings), {});
    // Time spent waiting for the workers (summed over the lanes), to tell extraction from
    // storing.
    const auto timed = [&worker_seconds, &worker_mutex, p = *pool](
                           std::size_t lane, const protocol::WorkerRequest& r) {
      const auto start = std::chrono::steady_clock::now();
      auto answer = worker::call_extraction_worker(*p, lane, r);
      const double spent =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::lock_guard lock(worker_mutex);
      worker_seconds += spent;
      return answer;
    };
    handle->set_background_worker(
        [timed](const protocol::WorkerRequest& r) { return timed(0, r); });
    handle->set_extraction_workers(handle->extraction_lanes(), handle->extraction_memory_budget(),
                                   timed, [p = *pool] { worker::release_extraction_workers(*p); });
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!indexer::run_full_scan(*handle)) state.SkipWithError("scan failed");
    scan_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    db->with_connection([&](db::Connection& conn) {
      files += conn.query_int64("SELECT COUNT(*) FROM files").value_or(0);
      pages += conn.query_int64("SELECT COUNT(*) FROM pages_meta").value_or(0);
    });
    handle.reset();
    db.reset();
    fs::remove_all(data);
    state.ResumeTiming();
  }
  // Rates over wall time: the work happens in the worker process and on walk threads.
  state.counters["files"] = static_cast<double>(files);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages/s"] = scan_seconds > 0 ? static_cast<double>(pages) / scan_seconds : 0;
  state.counters["worker_s"] = worker_seconds;
  worker::shut_down_worker_pool(**pool);
}

// 200 generated PDFs of 1 to 30 pages (3,090 pages) in 10 folders.
void write_corpus(const fs::path& corpus) {
  for (int i = 0; i < 200; ++i) {
    write(corpus / ("group" + std::to_string(i % 10)) / ("doc" + std::to_string(i) + ".pdf"),
          make_pdf(i, 1 + (i * 7) % 30));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--worker") return worker::run_worker_main();
  if (argc > 2 && std::string(argv[1]) == "--write-corpus") {
    write_corpus(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("walk/2000-folders", BM_WalkTree)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::RegisterBenchmark("walk/folder-chain", BM_WalkFolderChain)
      ->Arg(1000)
      ->Arg(3000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);

  const fs::path corpus = fresh_temp_dir("corpus");
  write_corpus(corpus);
  benchmark::RegisterBenchmark("first-scan/generated",
                               [corpus](benchmark::State& state) { full_scan(state, corpus); })
      ->Unit(benchmark::kSecond)
      ->Iterations(1);
  for (int i = 1; i < argc; ++i) {
    const fs::path folder = argv[i];
    benchmark::RegisterBenchmark(("first-scan/" + folder.filename().string()).c_str(),
                                 [folder](benchmark::State& state) { full_scan(state, folder); })
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(corpus);
  return 0;
}
