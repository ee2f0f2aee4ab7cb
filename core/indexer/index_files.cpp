#include "core/indexer/index_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <system_error>

#include "core/db/file_identity.h"
#include "core/db/files.h"
#include "core/db/sqlite.h"
#include "core/db/store_extracted.h"
#include "core/indexer/roots.h"
#include "core/log/log.h"
#include "core/platform/path_key.h"
#include "core/worker_pool/pool.h"

namespace vorn::indexer {
namespace {

constexpr std::uint64_t kChangedEventEvery = 25;

// Failures in a row after which storing stops for the pass: past this the database itself is
// failing, and walking on would only repeat the same error for every file left.
constexpr std::uint32_t kStoreFailureStreakLimit = 3;

// Errors that say the database as a whole cannot take writes, not that one file's data was bad.
bool is_database_wide_failure(const db::DbError& e) {
  if (e.kind != db::DbError::Kind::Sqlite) return false;
  switch (e.code) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
      return true;
    default:
      return false;
  }
}

std::string db_error_text(const db::DbError& e) { return e.message; }

using WorkerAnswer = Result<protocol::WorkerResponse>;

// The extract request on a thread of its own; on the calling thread when none can be started.
std::future<WorkerAnswer> start_extraction(IndexerHandle& handle, std::filesystem::path path) {
  const auto call = [&handle, path] {
    return handle.call_background_worker(protocol::request::Extract{path});
  };
  try {
    return std::async(std::launch::async, call);
  } catch (const std::system_error&) {
    std::promise<WorkerAnswer> done;
    done.set_value(call());
    return done.get_future();
  }
}

bool file_still_wanted(IndexerHandle& handle, const platform::PathKey& file) {
  std::shared_lock config_lock(handle.config()->mutex);
  return is_file_still_wanted(handle.config()->settings, file);
}

}  // namespace

std::string indexing_file_name(const std::filesystem::path& path) {
  return db::path_file_name_text(path);
}

bool is_file_still_wanted(const config::AppSettings& settings, const platform::PathKey& file) {
  for (const auto& ex : settings.exclude_roots) {
    if (platform::check_path_key_within(file.key, platform::make_path_key(ex).key)) return false;
  }
  for (const auto& root : normalize_folder_roots(settings.roots)) {
    if (platform::check_path_key_within(file.key, platform::make_path_key(root).key)) return true;
  }
  return false;
}

bool index_pdf_files(IndexerHandle& handle, std::vector<ScannedFile> files) {
  if (files.empty()) return false;
  if (files.size() > 1) {
    std::stable_sort(files.begin(), files.end(), [](const ScannedFile& a, const ScannedFile& b) {
      if (a.priority != b.priority) return a.priority > b.priority;
      return a.mtime_secs > b.mtime_secs;
    });
  }
  const std::uint64_t total = files.size();
  handle.events().send(event::IndexingStarted{total});
  bool changed = false;
  bool refresh_pending = false;
  auto logger = log::get("vornpdf::indexer");

  // The worker reads the next file while this one is stored: one file at a time reaches the
  // worker, and storing no longer adds to the time it waits for work.
  const auto send = [&](std::uint64_t n) {
    const ScannedFile& next = files[n - 1];
    handle.events().send(event::IndexingFile{indexing_file_name(next.path.path), n, total});
    return start_extraction(handle, next.path.path);
  };
  std::future<WorkerAnswer> in_flight;
  if (!handle.cancel_requested()) in_flight = send(1);
  std::uint32_t failure_streak = 0;
  std::uint64_t pass_failures = 0;
  std::optional<std::string> stopped_because;

  for (std::uint64_t n = 1; n <= total && in_flight.valid(); ++n) {
    const ScannedFile& file = files[n - 1];
    WorkerAnswer answer = in_flight.get();
    // Quitting is not the file's fault: nothing is recorded, and the rest of the list waits for
    // the next start.
    if (!answer && worker::is_pool_shutting_down(answer.error())) break;
    if (n < total && !handle.cancel_requested()) in_flight = send(n + 1);

    // The settings lock is held only for the check: a settings change never waits for a file.
    if (file_still_wanted(handle, file.path)) {
      const auto mtime = file.mtime_secs;
      const auto size = static_cast<std::int64_t>(file.size_bytes);
      db::DbResult<void> written;
      bool stored_content = false;
      bool wrote = true;
      std::unique_lock db_lock(handle.db()->mutex);
      if (!answer) {
        written = db::record_failed_file(handle.db()->conn, file.path, mtime, size,
                                         answer.error().message, false, true);
      } else if (auto* err = std::get_if<protocol::response::Error>(&*answer)) {
        written = db::record_failed_file(handle.db()->conn, file.path, mtime, size, err->message,
                                         err->encrypted, err->transient);
      } else if (auto* ex = std::get_if<protocol::response::Extracted>(&*answer)) {
        if (ex->encrypted) {
          written = db::record_failed_file(handle.db()->conn, file.path, mtime, size,
                                           db::kEncryptedPdfMessage, true, false);
        } else {
          db::ExtractedFile stored;
          stored.path = file.path;
          stored.mtime_secs = mtime;
          stored.size_bytes = size;
          stored.pages = std::move(ex->pages);
          stored.outline = std::move(ex->outline);
          stored.ocr_priority = static_cast<std::uint32_t>(std::max(file.priority, 0));
          stored.info = std::move(ex->info);
          stored.file_hash = std::move(ex->file_hash);
          stored.ocr_regions = std::move(ex->ocr_regions);
          // Read under the lock, analyse without it, write under it again.
          auto earlier = db::read_earlier_file(handle.db()->conn, stored);
          db_lock.unlock();
          db::DbResult<std::int64_t> id = std::unexpected(db::DbError{});
          if (earlier) {
            db::PreparedFile prepared =
                db::prepare_extracted_file(stored, std::move(*earlier), handle.text_services());
            const bool wanted = file_still_wanted(handle, file.path);
            db_lock.lock();
            if (!wanted) {
              wrote = false;  // the folder left the configuration during the analysis
            } else {
              id = db::write_prepared_file(handle.db()->conn, stored, std::move(prepared),
                                           handle.text_services());
            }
          } else {
            db_lock.lock();
            id = std::unexpected(earlier.error());
          }
          if (id) {
            stored_content = true;
          } else if (wrote) {
            written = std::unexpected(id.error());
          }
        }
      } else {
        wrote = false;
      }
      if (wrote && written) {
        // Move recognition later asks whether a file found elsewhere is this very file.
        (void)db::remember_file_identity(handle.db()->conn, file.path,
                                         platform::read_file_identity(file.path.path));
        changed = true;
        refresh_pending = true;
        if (stored_content) {
          handle.set_pending(Pass::FileInfo, true);
          handle.set_pending(Pass::Ocr, true);
          handle.set_pending(Pass::Layout, true);
          handle.set_pending(Pass::Embed, true);
        }
      } else if (wrote) {
        // The row stays as it was, so the next scan offers the file again.
        handle.count_store_failure();
        ++pass_failures;
        logger->warn("could not store the indexing result of {}: {}",
                     db::path_display_text(file.path.path), db_error_text(written.error()));
        if (is_database_wide_failure(written.error()) ||
            ++failure_streak >= kStoreFailureStreakLimit) {
          stopped_because = db_error_text(written.error());
        }
      }
      if (wrote && written) failure_streak = 0;
    }
    if (stopped_because) {
      logger->error("storing stopped for this pass: {}", *stopped_because);
      if (in_flight.valid()) in_flight.wait();
      break;
    }
    if (n % kChangedEventEvery == 0 && refresh_pending) {
      refresh_pending = false;
      handle.events().send(event::IndexChanged{});
    }
  }
  if (refresh_pending) handle.events().send(event::IndexChanged{});
  handle.set_last_pass_store_failures(pass_failures);
  if (stopped_because) handle.events().send(event::StoringStopped{*stopped_because});
  handle.events().send(event::IndexingFinished{total});
  return changed;
}

}  // namespace vorn::indexer
