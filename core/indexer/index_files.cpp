#include "core/indexer/index_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/db/file_identity.h"
#include "core/db/files.h"
#include "core/db/sqlite.h"
#include "core/db/store_extracted.h"
#include "core/indexer/extraction_plan.h"
#include "core/indexer/roots.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/file_identity.h"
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

// Why a pass stopped when no worker process could be started: the program is at fault, and the
// files wait for the retry.
std::string unstartable_reader_text(const Error& error) {
  return "VornPdf cannot start its PDF reader (" + worker::worker_start_failure(error) + ")";
}

using WorkerAnswer = Result<protocol::WorkerResponse>;

// Several small files go into one write transaction, a long document into one of its own.
constexpr std::size_t kBatchFiles = 32;
constexpr std::size_t kBatchPages = 1000;
// Results are stored in the list's order, so a long document holds back the storing of the
// files after it while the other lanes go on: up to this many files per lane past the oldest one
// not yet stored may be sent, as long as the finished results waiting hold no more than so many
// pages (their text and prepared rows, a few kilobytes a page).
constexpr std::size_t kReadAheadPerLane = 64;
constexpr std::size_t kMaxWaitingPages = 10'000;

// Extractions of one file tried when it changes while it is read; past them the file is left for
// the next event or scan, which finds it changed.
constexpr int kExtractAttempts = 3;

// The version of the file on disk that an extraction read, when the file can be looked at.
struct FileVersion {
  std::uint64_t size = 0;
  std::int64_t mtime_secs = 0;
  std::int64_t mtime_nsecs = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

std::optional<FileVersion> read_file_version(const std::filesystem::path& path) {
  auto facts = platform::read_target_facts(path);
  if (!facts) return std::nullopt;
  return FileVersion{facts->size_bytes, facts->mtime_secs, facts->mtime_nsecs, facts->device,
                     facts->inode};
}

// The outermost folder on the file's way that is no longer there, when its own folder is gone:
// then a file of a folder that was there when the pass began failed because the folder was
// deleted or renamed, not for a fault of its own.
std::optional<std::filesystem::path> find_gone_folder(const std::filesystem::path& file) {
  const auto gone = [](const std::filesystem::path& p) {
    auto facts = platform::read_entry_facts(p);
    return !facts && facts.error().not_found;
  };
  std::filesystem::path folder = file.parent_path();
  if (folder.empty() || folder == file || !gone(folder)) return std::nullopt;
  for (;;) {
    std::filesystem::path above = folder.parent_path();
    if (above.empty() || above == folder || !gone(above)) return folder;
    folder = std::move(above);
  }
}

bool file_still_wanted(IndexerHandle& handle, const platform::PathKey& file) {
  return is_file_still_wanted(*handle.config()->read(), file);
}

// One file's way from the worker's answer to what the writer stores.
struct FileResult {
  std::size_t index = 0;  // in the list
  WorkerAnswer answer = make_error(std::string());
  bool wanted = true;
  // The text and facts to store, and their rows prepared against the earlier version.
  std::optional<db::ExtractedFile> extracted;
  std::optional<db::PreparedFile> prepared;
  std::optional<db::DbError> read_error;
  // The writer's own changes when the earlier version was read: a change of the connection's
  // change count that they do not explain means someone else wrote meanwhile.
  std::int64_t own_changes_at_read = 0;
  std::optional<platform::FileIdentity> identity;

  std::size_t pages() const { return extracted ? extracted->pages.size() : 0; }
  // The call failed because the application quits, or because no worker could be started (the
  // program's fault): no fault of the file's, and the pass goes no further.
  bool quitting = false;
  bool unstartable = false;
  bool quit() const { return quitting || unstartable; }
};

// What a file's write came to.
struct FileWrite {
  bool wrote = false;           // false: skipped (left the folders, or nothing to store)
  bool stored_content = false;  // pages were stored, not a failure record
  std::optional<db::DbError> error;
};

struct FileOutcome {
  std::size_t index = 0;  // in the list
  FileWrite write;
};

bool ends_pass(const FileWrite& w, std::uint32_t& streak);

// One pass over a list of files: lane threads extract (each lane on its own worker process)
// and analyse; the calling thread dispatches the files in the list's order and alone writes the
// results, in that order and in batches, so the rows are those of a pass of one file at a time.
class FilePass {
 public:
  FilePass(IndexerHandle& handle, std::vector<ScannedFile> files)
      : handle_(handle), files_(std::move(files)) {
    lanes_ = std::min(std::max<std::size_t>(handle.extraction_lanes(), 1), files_.size());
  }
  FilePass(const FilePass&) = delete;
  FilePass& operator=(const FilePass&) = delete;
  ~FilePass() { stop_lanes(); }

  // True when any file's row changed.
  bool run();

 private:
  void work_on(std::size_t lane, std::size_t index);
  void lane_loop(std::size_t lane);
  bool can_dispatch() const;
  void dispatch_more();
  void stop_lanes();
  std::vector<FileResult> take_batch(std::unique_lock<std::mutex>& lock);
  void refresh_stale(std::vector<FileResult>& batch, IndexDb::Guard& writer);
  FileWrite write_one(const IndexDb::Guard& writer, const FileResult& r,
                      std::unordered_map<std::string, std::int64_t>& written);
  std::vector<FileOutcome> write_in_order(const IndexDb::Guard& writer,
                                          const std::vector<FileResult>& batch,
                                          std::unordered_map<std::string, std::int64_t>& written);
  std::optional<std::vector<FileOutcome>> write_together(
      const IndexDb::Guard& writer, const std::vector<FileResult>& batch,
      std::unordered_map<std::string, std::int64_t>& written);
  void store(std::vector<FileResult>& batch);
  void count_failure(const ScannedFile& file, const db::DbError& error);
  void count_not_stored(std::size_t files);

  IndexerHandle& handle_;
  const std::vector<ScannedFile> files_;
  std::size_t lanes_ = 1;
  std::size_t read_ahead_ = 1;

  // The dispatch state, the lanes' queue and the finished results, behind one mutex.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::unordered_map<std::size_t, FileResult> done_;
  std::deque<std::size_t> queue_;
  std::optional<ExtractionAdmission> admission_;
  std::size_t next_ = 0;           // the next file to dispatch
  std::size_t taken_ = 0;          // files handed to the writer
  std::size_t waiting_pages_ = 0;  // in the finished results not yet taken
  bool no_more_ = false;           // dispatch nothing further
  bool lanes_stop_ = false;
  std::vector<std::jthread> threads_;

  // Under the database lock: what this pass's own writes changed on the connection.
  std::int64_t own_changes_ = 0;
  // Path keys this pass wrote, with `own_changes_` before the batch that wrote them.
  std::unordered_map<std::string, std::int64_t> written_;

  // The writer's own state.
  bool changed_ = false;
  bool refresh_pending_ = false;
  std::uint32_t failure_streak_ = 0;
  std::uint64_t pass_failures_ = 0;
  std::optional<std::string> stopped_because_;
  // The files' folders that were there when the pass began, and those of them that went away.
  std::set<std::filesystem::path> present_folders_;
  std::set<std::filesystem::path> gone_folders_;
  // Files that changed while every attempt read them (under the mutex).
  std::vector<std::filesystem::path> changing_;
  std::shared_ptr<spdlog::logger> logger_ = log::get("vornpdf::indexer");
};

// The extraction, then the text analysis with no lock held; on a lane's thread.
void FilePass::work_on(std::size_t lane, std::size_t index) {
  const ScannedFile& file = files_[index];
  FileResult r;
  r.index = index;
  // A file rewritten while the worker reads it would be stored as a mix of two versions, under
  // the facts of neither: it is read again until one version was read from start to end.
  std::optional<FileVersion> read_version;
  for (int attempt = 1;; ++attempt) {
    const std::optional<FileVersion> before = read_file_version(file.path.path);
    r.answer = handle_.call_extraction_worker(lane, protocol::request::Extract{file.path.path});
    // A lane whose worker cannot start hands the file to the background worker, which may still
    // run (the program's file went after it started).
    if (lane != 0 && !r.answer && worker::is_worker_unstartable(r.answer.error())) {
      r.answer = handle_.call_extraction_worker(0, protocol::request::Extract{file.path.path});
    }
    r.quitting =
        !r.answer && (worker::is_pool_shutting_down(r.answer.error()) || handle_.stop_requested());
    r.unstartable = !r.answer && !r.quitting && worker::is_worker_unstartable(r.answer.error());
    if (r.quit() || !before) break;
    const std::optional<FileVersion> after = read_file_version(file.path.path);
    if (after && *after == *before) {
      read_version = after;
      break;
    }
    // Gone or still changing: what was read is stored nowhere; the change brings the file back.
    if (!after || attempt == kExtractAttempts || handle_.cancel_requested()) {
      r.wanted = false;
      if (after && attempt == kExtractAttempts) {
        std::lock_guard lock(mutex_);
        changing_.push_back(file.path.path);
      }
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    admission_->finished(file.size_bytes);
  }
  cv_.notify_all();

  auto* ex = r.answer ? std::get_if<protocol::response::Extracted>(&*r.answer) : nullptr;
  // The settings lock is held only for the check: a settings change never waits for a file.
  if (ex && !ex->encrypted && r.wanted && (r.wanted = file_still_wanted(handle_, file.path))) {
    db::ExtractedFile stored;
    stored.path = file.path;
    // The facts of the version that was read, which may be newer than the walk's.
    stored.mtime_secs = read_version ? read_version->mtime_secs : file.mtime_secs;
    stored.size_bytes =
        static_cast<std::int64_t>(read_version ? read_version->size : file.size_bytes);
    stored.pages = std::move(ex->pages);
    stored.outline = std::move(ex->outline);
    stored.ocr_priority = static_cast<std::uint32_t>(std::max(file.priority, 0));
    stored.info = std::move(ex->info);
    stored.file_hash = std::move(ex->file_hash);
    stored.ocr_regions = std::move(ex->ocr_regions);
    stored.cut = std::move(ex->cut);
    db::DbResult<db::EarlierFile> earlier = std::unexpected(db::DbError{});
    {
      auto writer = handle_.db()->lock();
      earlier = db::read_earlier_file(writer.conn(), stored);
      r.own_changes_at_read = own_changes_;
    }
    if (earlier) {
      r.prepared = db::prepare_extracted_file(stored, std::move(*earlier), handle_.text_services());
    } else {
      r.read_error = earlier.error();
    }
    r.extracted = std::move(stored);
  }
  // Move recognition later asks whether a file found elsewhere is this very file.
  r.identity = platform::read_file_identity(file.path.path);
  {
    std::lock_guard lock(mutex_);
    waiting_pages_ += r.pages();
    done_.emplace(index, std::move(r));
  }
  cv_.notify_all();
}

void FilePass::lane_loop(std::size_t lane) {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return lanes_stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      index = queue_.front();
      queue_.pop_front();
    }
    work_on(lane, index);
  }
}

// With the mutex held.
bool FilePass::can_dispatch() const {
  return !no_more_ && next_ < files_.size() && next_ < taken_ + read_ahead_ &&
         waiting_pages_ < kMaxWaitingPages && !handle_.cancel_requested() &&
         admission_->may_start(files_[next_].size_bytes);
}

// With the mutex held.
void FilePass::dispatch_more() {
  bool sent = false;
  while (can_dispatch()) {
    const std::size_t index = next_++;
    admission_->started(files_[index].size_bytes);
    handle_.events().send(
        event::IndexingFile{indexing_file_name(files_[index].path.path), index + 1, files_.size()});
    queue_.push_back(index);
    sent = true;
  }
  if (sent) cv_.notify_all();
}

void FilePass::stop_lanes() {
  {
    std::lock_guard lock(mutex_);
    lanes_stop_ = true;
    no_more_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  threads_.clear();  // joins: a lane finishes the file it has
}

// Waits for the oldest file not yet taken, then takes it with the finished files after it, up to
// a batch. Empty when nothing more will come.
std::vector<FileResult> FilePass::take_batch(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (taken_ < next_ && done_.contains(taken_)) break;
    if (can_dispatch()) {
      dispatch_more();
      continue;
    }
    if (taken_ >= next_) return {};
    if (threads_.empty()) {
      // No lane thread could be started: the oldest file sent is worked on right here.
      if (auto it = std::find(queue_.begin(), queue_.end(), taken_); it != queue_.end()) {
        queue_.erase(it);
        lock.unlock();
        work_on(0, taken_);
        lock.lock();
        continue;
      }
    }
    cv_.wait(lock);
  }
  std::vector<FileResult> batch;
  std::size_t pages = 0;
  std::unordered_set<std::string_view> keys;
  while (taken_ < next_ && batch.size() < kBatchFiles) {
    auto it = done_.find(taken_);
    if (it == done_.end()) break;
    if (!batch.empty() && pages + it->second.pages() > kBatchPages) break;
    // A file listed twice goes into a later batch, which sees the first one's row.
    if (!keys.insert(files_[taken_].path.key).second) break;
    pages += it->second.pages();
    waiting_pages_ -= it->second.pages();
    batch.push_back(std::move(it->second));
    done_.erase(it);
    ++taken_;
    if (batch.back().quit()) {
      no_more_ = true;  // the application quits: no further file is sent
      break;
    }
  }
  // The workers go on with the next files while these are stored.
  dispatch_more();
  return batch;
}

// Before a batch is written, under the database lock: a file whose earlier version may have
// changed since its analysis (someone else wrote, or this pass stored the same file meanwhile)
// is read again and analysed again, with the lock released for the analysis.
void FilePass::refresh_stale(std::vector<FileResult>& batch, IndexDb::Guard& writer) {
  auto& conn = writer.conn();
  for (;;) {
    std::vector<FileResult*> stale;
    for (FileResult& r : batch) {
      if (!r.prepared) continue;
      const std::int64_t own_since = own_changes_ - r.own_changes_at_read;
      auto again = written_.find(r.extracted->path.key);
      if (conn.total_changes() != r.prepared->earlier.writer_changes + own_since ||
          (again != written_.end() && again->second >= r.own_changes_at_read)) {
        stale.push_back(&r);
      }
    }
    if (stale.empty()) return;
    std::vector<db::DbResult<db::EarlierFile>> earlier;
    for (FileResult* r : stale) {
      earlier.push_back(db::read_earlier_file(conn, *r->extracted));
      r->own_changes_at_read = own_changes_;
    }
    writer.unlock();
    for (std::size_t i = 0; i < stale.size(); ++i) {
      FileResult& r = *stale[i];
      if (earlier[i]) {
        r.prepared = db::prepare_extracted_file(*r.extracted, std::move(*earlier[i]),
                                                handle_.text_services());
      } else {
        r.prepared.reset();
        r.read_error = earlier[i].error();
      }
    }
    writer.lock();
  }
}

// One file, all or nothing: in its own transaction, or in a savepoint of the batch's.
FileWrite FilePass::write_one(const IndexDb::Guard& writer, const FileResult& r,
                              std::unordered_map<std::string, std::int64_t>& written) {
  const ScannedFile& file = files_[r.index];
  auto& conn = writer.conn();
  const auto mtime = file.mtime_secs;
  const auto size = static_cast<std::int64_t>(file.size_bytes);
  FileWrite out;
  if (!r.wanted || !file_still_wanted(handle_, file.path)) return out;
  const bool failed = !r.answer || std::holds_alternative<protocol::response::Error>(*r.answer);
  if (failed && present_folders_.contains(file.path.path.parent_path())) {
    if (auto folder = find_gone_folder(file.path.path)) {
      // Recorded as failures, all its files would count as broken ones; its rows stay as they
      // were, and the next scan finds the folder gone.
      gone_folders_.insert(std::move(*folder));
      return out;
    }
  }
  db::DbResult<void> row;
  if (!r.answer) {
    row =
        db::record_failed_file(conn, file.path, mtime, size, r.answer.error().message, false, true);
  } else if (auto* err = std::get_if<protocol::response::Error>(&*r.answer)) {
    row = db::record_failed_file(conn, file.path, mtime, size, err->message, err->encrypted,
                                 err->transient);
  } else if (auto* ex = std::get_if<protocol::response::Extracted>(&*r.answer)) {
    if (ex->encrypted) {
      row = db::record_failed_file(conn, file.path, mtime, size, db::kEncryptedPdfMessage, true,
                                   false);
    } else if (r.read_error) {
      row = std::unexpected(*r.read_error);
    } else if (r.prepared) {
      // Checked against other writers when the batch began; nobody else writes meanwhile.
      auto id = db::write_prepared_rows(conn, *r.extracted, *r.prepared);
      if (id) {
        out.stored_content = true;
      } else {
        row = std::unexpected(id.error());
      }
    } else {
      return out;
    }
  } else {
    return out;
  }
  out.wrote = true;
  if (!row) {
    out.error = row.error();
    return out;
  }
  written[file.path.key] = own_changes_;
  (void)db::remember_file_identity(conn, file.path, r.identity);
  return out;
}

// Whether the pass stops after this write: the database refuses writes as a whole, or failures
// came in a row. `streak` counts them.
bool ends_pass(const FileWrite& w, std::uint32_t& streak) {
  if (!w.wrote) return false;
  if (!w.error) {
    streak = 0;
    return false;
  }
  return is_database_wide_failure(*w.error) || ++streak >= kStoreFailureStreakLimit;
}

// The files in the list's order, up to the first whose write ends the pass.
std::vector<FileOutcome> FilePass::write_in_order(
    const IndexDb::Guard& writer, const std::vector<FileResult>& batch,
    std::unordered_map<std::string, std::int64_t>& written) {
  std::vector<FileOutcome> outcomes;
  std::uint32_t streak = failure_streak_;
  for (const FileResult& r : batch) {
    FileWrite w = write_one(writer, r, written);
    const bool last = ends_pass(w, streak);
    outcomes.push_back({r.index, std::move(w)});
    if (last) break;
  }
  return outcomes;
}

// The batch in one transaction, each file in a savepoint of it. None when the batch failed as a
// whole: nothing of it was kept.
std::optional<std::vector<FileOutcome>> FilePass::write_together(
    const IndexDb::Guard& writer, const std::vector<FileResult>& batch,
    std::unordered_map<std::string, std::int64_t>& written) {
  auto tx = db::Transaction::begin_immediate(writer.conn());
  if (!tx) return std::nullopt;
  std::vector<FileOutcome> outcomes = write_in_order(writer, batch, written);
  // A full disk or the like may have ended the whole transaction; such a failure ends the pass,
  // so it can only be the last write.
  const FileWrite& last = outcomes.back().write;
  if (last.error && is_database_wide_failure(*last.error)) return std::nullopt;
  if (!tx->commit()) return std::nullopt;
  return outcomes;
}

// Files that storing stopped before: none of them is in the index, so each counts as not stored.
void FilePass::count_not_stored(std::size_t files) {
  if (files == 0) return;
  handle_.count_store_failure(files);
  pass_failures_ += files;
}

void FilePass::count_failure(const ScannedFile& file, const db::DbError& error) {
  // The row stays as it was, so the next scan offers the file again.
  handle_.count_store_failure();
  ++pass_failures_;
  logger_->warn("could not store the indexing result of {}: {}",
                db::path_display_text(file.path.path), db_error_text(error));
}

// Writes a batch in the list's order, each file all or nothing: several files in one
// transaction, and when that fails as a whole, one file at a time as a pass of one file at a
// time would, so what fits is kept and the pass stops at the first file that does not.
void FilePass::store(std::vector<FileResult>& batch) {
  if (batch.empty()) return;
  std::vector<FileOutcome> outcomes;
  {
    auto writer = handle_.db()->lock();
    refresh_stale(batch, writer);
    auto& conn = writer.conn();
    const std::int64_t changes_before = conn.total_changes();
    std::unordered_map<std::string, std::int64_t> written;
    std::optional<std::vector<FileOutcome>> together;
    if (batch.size() > 1) together = write_together(writer, batch, written);
    if (together) {
      outcomes = std::move(*together);
    } else {
      written.clear();
      outcomes = write_in_order(writer, batch, written);
    }
    own_changes_ += conn.total_changes() - changes_before;
    for (auto& [key, at] : written) written_[key] = at;
  }

  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const auto& [index, w] = outcomes[i];
    if (w.wrote && w.error) count_failure(files_[index], *w.error);
    if (ends_pass(w, failure_streak_)) {
      stopped_because_ = db_error_text(*w.error);
      // The batch's files after this one are not stored either.
      count_not_stored(batch.size() - (i + 1));
      break;
    }
    if (!w.wrote || w.error) continue;
    changed_ = true;
    refresh_pending_ = true;
    if (w.stored_content) handle_.mark_all_pending();
  }
  const std::uint64_t first = batch.front().index + 1;
  const std::uint64_t last = batch.back().index + 1;
  if (refresh_pending_ && last / kChangedEventEvery > (first - 1) / kChangedEventEvery) {
    refresh_pending_ = false;
    handle_.events().send(event::IndexChanged{});
  }
}

bool FilePass::run() {
  {
    std::set<std::filesystem::path> checked;
    for (const ScannedFile& file : files_) {
      std::filesystem::path folder = file.path.path.parent_path();
      if (!checked.insert(folder).second) continue;
      if (platform::read_entry_facts(folder)) present_folders_.insert(std::move(folder));
    }
  }
  // A lane thread even for one lane: the worker reads the next file while one is stored.
  for (std::size_t lane = 0; lane < lanes_; ++lane) {
    try {
      threads_.emplace_back([this, lane] { lane_loop(lane); });
    } catch (const std::system_error&) {
      break;  // fewer lanes; with none the files are worked on by this thread
    }
  }
  std::unique_lock lock(mutex_);
  const std::size_t running = std::max<std::size_t>(threads_.size(), 1);
  admission_.emplace(running, handle_.extraction_memory_budget());
  read_ahead_ = running == 1 ? 1 : running * kReadAheadPerLane;
  for (;;) {
    std::vector<FileResult> batch = take_batch(lock);
    if (batch.empty()) break;
    // Quitting is not the file's fault, nor is a worker that cannot start: nothing is recorded
    // from there on, and the rest of the list waits for the next start or the retry.
    const bool quitting = batch.back().quitting;
    std::optional<Error> unstartable;
    if (batch.back().unstartable) unstartable = batch.back().answer.error();
    if (batch.back().quit()) batch.pop_back();
    lock.unlock();
    store(batch);
    batch.clear();
    lock.lock();
    if (quitting) break;
    if (unstartable && !stopped_because_) {
      stopped_because_ = unstartable_reader_text(*unstartable);
      count_not_stored(1);  // the file that found no worker
    }
    if (stopped_because_) {
      logger_->error("storing stopped for this pass: {}", *stopped_because_);
      no_more_ = true;
      // Neither are the files not yet taken, whether their reading finished or not.
      count_not_stored(files_.size() - taken_);
      break;
    }
  }
  lock.unlock();
  stop_lanes();
  for (const auto& folder : gone_folders_) {
    logger_->warn("folder {} went away while its files were indexed",
                  db::path_display_text(folder));
    handle_.add_unreadable_folder(folder);
  }
  for (const auto& file : changing_) {
    logger_->info("left out {} for now: it kept changing while it was read",
                  db::path_display_text(file));
  }
  handle_.set_last_pass_changing_files(std::move(changing_));
  if (refresh_pending_) handle_.events().send(event::IndexChanged{});
  handle_.set_last_pass_store_failures(pass_failures_);
  if (stopped_because_) handle_.events().send(event::StoringStopped{*stopped_because_});
  handle_.set_pass_storing(stopped_because_ ? IndexerHandle::PassStoring::Stopped
                                            : IndexerHandle::PassStoring::Complete);
  return changed_;
}

}  // namespace

std::string indexing_file_name(const std::filesystem::path& path) {
  return db::path_file_name_text(path);
}

bool is_file_still_wanted(const config::AppSettings& settings, const platform::PathKey& file) {
  const std::vector<platform::PathKey> excluded = compute_folder_path_keys(settings);
  std::vector<platform::PathKey> root_keys;
  for (const auto& root : normalize_folder_roots(settings.roots, excluded)) {
    root_keys.push_back(platform::make_path_key(root));
  }
  if (is_path_excluded(file.key, root_keys, excluded)) return false;
  return std::ranges::any_of(root_keys, [&](const platform::PathKey& root) {
    return platform::check_path_key_within(file.key, root.key);
  });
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
  {
    FilePass pass(handle, std::move(files));
    changed = pass.run();
  }
  handle.release_extraction_workers();
  handle.events().send(event::IndexingFinished{total});
  return changed;
}

}  // namespace vorn::indexer
