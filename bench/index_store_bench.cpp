// Storing extracted PDFs through the real index writer: 10,000 synthetic pages per run (100
// files of 100 pages, about 2 KB of text each) into a fresh database file. Reports pages/s.
// The text analysis and the English detection are the real ones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/db/connection.h"
#include "core/db/store_extracted.h"
#include "core/indexer/real_text_services.h"
#include "core/platform/path_key.h"

namespace {

using namespace vorn;

std::string page_text(int file, int page) {
  static const char* kWords[] = {"voltage", "current", "timing", "register", "output",
                                 "figure",  "table",   "supply", "thermal",  "package"};
  std::string text;
  for (int i = 0; text.size() < 2000; ++i) {
    text += kWords[(file * 7 + page * 3 + i) % 10];
    text += (i % 12 == 11) ? ".\n" : " ";
    if (i % 5 == 0) text += std::to_string(file * 1000 + page + i) + " ";
  }
  return text;
}

void BM_StoreExtractedPages(benchmark::State& state) {
  constexpr int kFiles = 100;
  constexpr int kPagesPerFile = 100;
  const db::TextServices services = indexer::make_text_services();
  std::vector<db::ExtractedFile> files;
  for (int f = 0; f < kFiles; ++f) {
    db::ExtractedFile file;
    file.path = platform::make_path_key("/bench/docs/file" + std::to_string(f) + ".pdf");
    file.mtime_secs = 1700000000 + f;
    file.size_bytes = 1000000 + f;
    file.info = protocol::PdfInfo{"Author", 1700000000, "Datasheet " + std::to_string(f)};
    file.file_hash = "0123456789abcdef0123456789abcdef";
    for (int p = 1; p <= kPagesPerFile; ++p) {
      file.pages.push_back({static_cast<std::uint32_t>(p), page_text(f, p), p % 25 == 0});
    }
    files.push_back(std::move(file));
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("vorn-index-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    auto conn = db::open_index_db_or_reset(dir / "index_v2.db");
    if (!conn) {
      state.SkipWithError(conn.error().message.c_str());
      break;
    }
    state.ResumeTiming();
    for (const auto& file : files) {
      auto id = db::store_extracted_file(*conn, file, services);
      if (!id) {
        state.SkipWithError(id.error().message.c_str());
        break;
      }
    }
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kFiles * kPagesPerFile);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFiles * kPagesPerFile),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreExtractedPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
