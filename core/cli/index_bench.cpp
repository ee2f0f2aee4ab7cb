#include "core/cli/index_bench.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/db/connection.h"
#include "core/db/stats.h"
#include "core/engine/engine.h"
#include "core/indexer/background.h"
#include "core/indexer/handle.h"
#include "core/indexer/scan.h"
#include "core/platform/instance_lock.h"
#include "core/platform/temp_folder.h"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;

double per_page_ms(double seconds, std::int64_t divisor) {
  return divisor > 0 ? seconds * 1000.0 / static_cast<double>(divisor) : 0.0;
}

Error db_error(const db::DbError& e) { return Error{e.message}; }

struct BenchPaths {
  fs::path db;
  fs::path models;
};

// The user's own data folder when known; a fixed name in the shared temporary folder could be
// planted by another user, so the fallback is a fresh private folder.
Result<BenchPaths> choose_paths(const std::optional<fs::path>& db_path) {
  std::optional<fs::path> scratch;
  const auto scratch_folder = [&]() -> Result<fs::path> {
    if (!scratch) {
      std::error_code ec;
      const fs::path base = fs::temp_directory_path(ec);
      if (ec) return make_error("no temporary folder: " + ec.message());
      auto made = platform::make_unique_folder(base, "vornpdf-bench-");
      if (!made) return std::unexpected(made.error());
      scratch = *made;
    }
    return *scratch;
  };
  const auto folders = config::get_project_dirs();
  BenchPaths paths;
  if (db_path) {
    paths.db = *db_path;
  } else if (folders) {
    paths.db = folders->local_data_dir / "bench-index" / "index.db";
  } else {
    auto folder = scratch_folder();
    if (!folder) return std::unexpected(folder.error());
    paths.db = *folder / "index.db";
  }
  if (folders) {
    paths.models = config::get_models_dir(*folders);
  } else {
    auto folder = scratch_folder();
    if (!folder) return std::unexpected(folder.error());
    paths.models = *folder / "models";
  }
  return paths;
}

// Every run starts from an empty index, so what lies at the database path is deleted first,
// with its "-wal" and "-shm" companions. Only an empty file or an index of this program may be,
// and only with companions that SQLite made: a mistyped path must never cost the user a
// document, a folder or another program's database.
Result<void> check_replaceable_index(const fs::path& db) {
  if (db.empty() || db == ":memory:") return make_error("--db needs the path of an index file");
  auto foreign = db::find_foreign_index_files(db);
  if (!foreign && foreign.error().kind == db::DbError::Kind::FileUnreadable) {
    return make_error(foreign.error().message);
  }
  if (!foreign || !foreign->database.empty()) {
    return make_error("refusing to replace " + db.string() + ": it is not an index of VornPdf");
  }
  if (!foreign->companions.empty()) {
    return make_error("refusing to replace " + db.string() + ": " + db.string() +
                      foreign->companions.front() + " is not a file of its index");
  }
  return {};
}

IndexBenchTotal to_total(const indexer::BackgroundWorkTotal& total) {
  return {std::chrono::duration<double>(total.time).count(), total.units};
}

}  // namespace

std::string format_index_report(const IndexBenchFigures& f) {
  std::string out = fmt::format("files={} pages={}\n", f.files, f.pages);
  out += fmt::format("tier1={:.2f}s\n", f.tier1_seconds);
  out += fmt::format("info={:.2f}s runs={} ms/page={:.2f}\n", f.info.seconds, f.info.runs,
                     per_page_ms(f.info.seconds, f.pages));
  out += fmt::format("embed={:.2f}s runs={} ms/page={:.2f}\n", f.embed.seconds, f.embed.runs,
                     per_page_ms(f.embed.seconds, f.pages));
  out += fmt::format("ocr={:.2f}s runs={} ms/page={:.2f}\n", f.ocr.seconds, f.ocr.runs,
                     per_page_ms(f.ocr.seconds, f.pages));
  out += fmt::format("figures={:.2f}s runs={} processed={} ms/page={:.2f}\n", f.figures.seconds,
                     f.figures.runs, f.processed, per_page_ms(f.figures.seconds, f.processed));
  for (const fs::path& folder : f.unreadable_folders) {
    out += fmt::format("unreadable={}\n", folder.string());
  }
  for (const fs::path& file : f.changing_files) out += fmt::format("changing={}\n", file.string());
  if (f.store_failures > 0) out += fmt::format("store_failures={}\n", f.store_failures);
  out += fmt::format("db={}\n", f.db_path.string());
  return out;
}

namespace {

// The folder to index as an absolute path (paths in the index are absolute); a missing folder or
// a file is refused rather than indexed as an empty folder.
Result<fs::path> check_folder(const fs::path& folder) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec || folder.empty()) return make_error("cannot use folder " + folder.string());
  const fs::file_status status = fs::status(absolute, ec);
  if (status.type() == fs::file_type::not_found) {
    return make_error("folder " + absolute.string() + " does not exist");
  }
  if (ec) return make_error("cannot read " + absolute.string() + ": " + ec.message());
  if (status.type() != fs::file_type::directory) {
    return make_error(absolute.string() + " is not a folder");
  }
  return absolute.lexically_normal();
}

fs::path benchmark_lock_path(const fs::path& db) { return db.string() + ".lock"; }

// Two runs on one database would delete each other's index: a lock file beside it, held for
// the whole run, lets only one in.
Result<platform::InstanceLock> lock_database(const fs::path& db) {
  const fs::path lock_path = benchmark_lock_path(db);
  auto lock = platform::InstanceLock::acquire(lock_path, false);
  if (!lock) return std::unexpected(lock.error());
  if (!*lock) {
    return make_error("another index benchmark is using " + db.string() + " (locked by " +
                      lock_path.string() + ")");
  }
  return std::move(**lock);
}

// A window keeps the instance lock in the folder of its index locked while it runs, and its
// index open all the while. Deleting the database under it would leave the window working on a
// file that is gone, so a run there waits for no window: it refuses while one runs and holds
// the lock itself, also where no window ran yet, so that no window starts there until the run
// ends. Runs hold it shared: runs on other databases of the folder go on side by side, and only
// a window holds it alone.
Result<platform::InstanceLock> lock_out_window(const fs::path& db) {
  const fs::path folder = db.has_parent_path() ? db.parent_path() : fs::path(".");
  const fs::path lock_path = folder / config::kInstanceLockFileName;
  auto lock = platform::InstanceLock::acquire_shared(lock_path, false);
  if (!lock) return std::unexpected(lock.error());
  if (!*lock) {
    return make_error("VornPdf is running on " + (folder / db::kIndexDbFileName).string() + " (" +
                      lock_path.string() + " is locked); quit it before running the benchmark in " +
                      "the folder of its index");
  }
  return std::move(**lock);
}

}  // namespace

bool index_benchmark_running(const fs::path& db) {
  const fs::path lock_path = benchmark_lock_path(db);
  std::error_code ec;
  // No run ever took this database.
  if (fs::symlink_status(lock_path, ec).type() == fs::file_type::not_found) return false;
  auto lock = platform::InstanceLock::acquire(lock_path, false, false);
  return lock && !*lock;
}

Result<void> run_index_benchmark(const fs::path& folder_arg,
                                 const std::optional<fs::path>& db_path) {
  auto folder = check_folder(folder_arg);
  if (!folder) return std::unexpected(folder.error());
  auto paths = choose_paths(db_path);
  if (!paths) return std::unexpected(paths.error());
  IndexBenchFigures figures;
  figures.db_path = paths->db;

  if (auto replaceable = check_replaceable_index(paths->db); !replaceable) {
    return std::unexpected(replaceable.error());
  }
  std::error_code ec;
  if (paths->db.has_parent_path()) {
    fs::create_directories(paths->db.parent_path(), ec);
    if (ec) {
      return make_error("cannot create " + paths->db.parent_path().string() + ": " + ec.message());
    }
  }
  auto lock = lock_database(paths->db);
  if (!lock) return std::unexpected(lock.error());
  auto window_lock = lock_out_window(paths->db);
  if (!window_lock) return std::unexpected(window_lock.error());
  // What lay there may have changed while another run held the lock.
  if (auto replaceable = check_replaceable_index(paths->db); !replaceable) {
    return std::unexpected(replaceable.error());
  }
  // Every run starts from an empty index.
  for (const char* companion : {"", "-wal", "-shm"}) {
    fs::remove(fs::path(paths->db.string() + companion), ec);
  }
  engine::EngineOptions options;
  options.index_path = paths->db;
  options.models_dir = paths->models;
  options.settings.roots = {*folder};
  auto opened = engine::Engine::open(std::move(options));
  if (!opened) return std::unexpected(opened.error());
  engine::Engine& e = **opened;
  indexer::IndexerHandle& handle = e.indexer();

  const auto t0 = std::chrono::steady_clock::now();
  if (auto scanned = indexer::run_full_scan(handle); !scanned) {
    return std::unexpected(scanned.error());
  }
  figures.tier1_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  const indexer::BackgroundWorkTotals totals = indexer::run_background_passes_to_completion(handle);
  figures.info = to_total(totals.file_info);
  figures.embed = to_total(totals.embeddings);
  figures.ocr = to_total(totals.ocr);
  figures.figures = to_total(totals.figures);

  {
    auto conn = e.search().connection();
    if (!conn) return std::unexpected(conn.error());
    auto files = (*conn)->query_int64("SELECT COUNT(*) FROM files");
    if (!files) return std::unexpected(db_error(files.error()));
    auto pages = db::count_pages(**conn);
    if (!pages) return std::unexpected(db_error(pages.error()));
    figures.files = *files;
    figures.pages = *pages;
    figures.processed = db::count_layout_done_pages(**conn).value_or(0);
  }
  figures.store_failures = e.store_failures();
  figures.unreadable_folders = e.unreadable_folders();
  figures.changing_files = e.changing_files();
  // Gone after every file was read, it is gone all the same.
  if (std::error_code gone;
      fs::symlink_status(*folder, gone).type() == fs::file_type::not_found &&
      std::find(figures.unreadable_folders.begin(), figures.unreadable_folders.end(), *folder) ==
          figures.unreadable_folders.end()) {
    figures.unreadable_folders.push_back(*folder);
  }
  const std::string report = format_index_report(figures);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  e.stop();
  // A folder that went away mid-run leaves a result that measured only part of it.
  for (const fs::path& unreadable : figures.unreadable_folders) {
    std::error_code gone;
    if (fs::symlink_status(unreadable, gone).type() == fs::file_type::not_found) {
      return make_error("folder " + unreadable.string() + " went away during the run");
    }
  }
  if (!figures.changing_files.empty()) {
    return make_error(fmt::format("{} file(s) kept changing while they were read and are not in {}",
                                  figures.changing_files.size(), paths->db.string()));
  }
  if (figures.store_failures > 0) {
    return make_error(fmt::format("{} indexing result(s) could not be stored in {}",
                                  figures.store_failures, paths->db.string()));
  }
  return {};
}

}  // namespace vorn::cli
