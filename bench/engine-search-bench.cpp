// engine-search-bench: how much a search slows down while the indexer stores files. Indexes the
// first folder, times every query of the file against the idle index, then adds the second
// folder and times the same queries again, round after round, for as long as the indexer is
// storing the new files. Searches go through the engine's search service, as the window's do.
// A developer tool, not part of the application.
//
//   engine-search-bench --exe VORNPDF --db INDEX --queries FILE FIRST_FOLDER SECOND_FOLDER
//
// Output: the number of searches and their median and 95th percentile, idle before, while
// indexing, and idle again over both folders.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/engine/engine.h"
#include "core/indexer/handle.h"
#include "core/indexer/scan.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int usage() {
  std::fprintf(stderr,
               "usage: engine-search-bench --exe VORNPDF --db INDEX --queries FILE FIRST SECOND\n");
  return 2;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string summary(std::vector<double> ms) {
  if (ms.empty()) return "no searches";
  std::sort(ms.begin(), ms.end());
  return fmt::format("{} searches, median {:.1f} ms, p95 {:.1f} ms", ms.size(), ms[ms.size() / 2],
                     ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]);
}

}  // namespace

int main(int argc, char** argv) {
  vorn::engine::EngineOptions options;
  fs::path queries_path;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--exe" || arg == "--db" || arg == "--queries") && i + 1 >= argc) return usage();
    if (arg == "--exe") {
      options.worker_exe = argv[++i];
    } else if (arg == "--db") {
      options.index_path = argv[++i];
    } else if (arg == "--queries") {
      queries_path = argv[++i];
    } else {
      folders.emplace_back(arg);
    }
  }
  if (options.worker_exe.empty() || options.index_path.empty() || queries_path.empty() ||
      folders.size() != 2) {
    return usage();
  }
  std::vector<std::string> queries;
  std::ifstream in(queries_path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) queries.push_back(line);
  }
  std::error_code ec;
  for (const char* companion : {"", "-wal", "-shm"}) {
    fs::remove(fs::path(options.index_path.string() + companion), ec);
  }
  options.models_dir = options.index_path.parent_path() / "models";
  options.settings.roots = {folders[0]};
  options.settings.semantic_enabled = false;
  auto opened = vorn::engine::Engine::open(options);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message.c_str());
    return 1;
  }
  vorn::engine::Engine& engine = **opened;
  if (auto scanned = vorn::indexer::run_full_scan(engine.indexer()); !scanned) {
    std::fprintf(stderr, "%s\n", scanned.error().message.c_str());
    return 1;
  }
  const auto search = [&](const std::string& text) {
    vorn::query::SearchRequest request;
    request.query = text;
    request.limit = 500;
    const auto t0 = Clock::now();
    auto outcome = engine.search().search_keywords(request);
    const double ms = ms_since(t0);
    if (!outcome) std::fprintf(stderr, "search failed: %s\n", outcome.error().message.c_str());
    return ms;
  };
  for (const auto& q : queries) search(q);  // warm the caches once
  std::vector<double> idle;
  for (int round = 0; round < 5; ++round) {
    for (const auto& q : queries) idle.push_back(search(q));
  }

  std::atomic<bool> storing{false};
  std::atomic<bool> finished{false};
  engine.set_event_callback([&] {});
  (void)engine.take_events();  // the first folder's scan is over
  auto settings = engine.settings();
  settings.roots = {folders[0], folders[1]};
  engine.update_settings(settings);
  (void)engine.start();
  std::vector<double> busy;
  const auto deadline = Clock::now() + std::chrono::minutes(20);
  while (!finished && Clock::now() < deadline) {
    for (auto& e : engine.take_events()) {
      if (std::holds_alternative<vorn::indexer::event::IndexingStarted>(e)) storing = true;
      if (std::holds_alternative<vorn::indexer::event::IndexingFinished>(e)) finished = true;
    }
    if (!storing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    for (const auto& q : queries) {
      if (finished) break;
      busy.push_back(search(q));
    }
  }
  // The same queries against the finished index, which is at least as large as any the
  // searches while indexing saw.
  engine.stop_indexing();
  std::vector<double> idle_full;
  for (int round = 0; round < 5; ++round) {
    for (const auto& q : queries) idle_full.push_back(search(q));
  }
  engine.stop();
  std::printf("idle, first folder: %s\nwhile indexing: %s\nidle, both folders: %s\n",
              summary(idle).c_str(), summary(busy).c_str(), summary(idle_full).c_str());
  return 0;
}
