#include "app/controller/status.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

#include "app/controller/context.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/query_chips.h"
#include "app/controller/search.h"
#include "core/db/paths.h"
#include "core/embed/model_catalogue.h"

namespace vorn::app {

namespace {

using Clock = std::chrono::steady_clock;

// The window's counters are 32-bit; a larger count shows as the largest one rather than wrapping.
int to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::int64_t to_count(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, INT64_MAX));
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// A phase of the index work began or ended: shown at once, so that a short phase is not lost
// between two throttled publishes.
bool phase_changed(const IndexStatus& a, const IndexStatus& b) {
  return a.scanning != b.scanning || a.reading != b.reading || a.upgrading != b.upgrading ||
         a.download_running != b.download_running || a.download_failed != b.download_failed;
}

}  // namespace

std::string skipped_files_text(std::int64_t encrypted, std::int64_t unreadable,
                               std::int64_t not_stored) {
  std::string text;
  const auto add = [&text](std::int64_t n, const char* what) {
    if (n <= 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + what;
  };
  add(encrypted, " encrypted");
  add(unreadable, " unreadable");
  add(not_stored, " not stored");
  return text;
}

namespace {

// Files an earlier pass could not store are being stored again while a pass resumes storing:
// they are no longer told as not stored.
std::string skipped_text(const IndexStatus& s) {
  return skipped_files_text(s.encrypted_files, s.unreadable_files,
                            s.storing_resumed_in_pass ? 0 : s.store_failures);
}

}  // namespace

std::string storing_stopped_text(const IndexStatus& s) {
  if (s.index_damaged)
    return "the index is damaged; restart VornPdf to rebuild it from your folders";
  if (s.storing_stopped_reason.empty()) return {};
  std::string text = s.storing_stopped_reason;
  const std::string skipped = skipped_text(s);
  if (!skipped.empty()) text += " \u00b7 " + skipped;
  return text;
}

std::string index_problem_text(const IndexStatus& s) {
  const std::string stopped = storing_stopped_text(s);
  if (stopped.empty()) return skipped_text(s);
  return std::string(kStoringStoppedPrefix) + stopped;
}

std::string index_set_aside_text(const std::optional<db::IndexSetAside>& set_aside) {
  if (!set_aside) return {};
  if (set_aside->kept_as.empty()) {
    return "Index journal files set aside (not its own); the index itself is kept";
  }
  return "Index file set aside (" + set_aside->reason + "), kept as " +
         db::path_display_text(set_aside->kept_as.filename()) + "; building a fresh index";
}

std::string tray_tooltip(const TrayStatus& status) {
  if (status.upgrading) return "Upgrading the index";
  if (status.scanning) return "Scanning folders for PDFs";
  if (status.reading) return "Reading PDFs…";
  if (status.ocr_waiting_pages > 0 && status.ocr_enabled) {
    return "OCR running (" + std::to_string(status.ocr_waiting_pages) + " left)";
  }
  std::string indexed = std::to_string(status.indexed_files) +
                        (status.indexed_files == 1 ? " PDF indexed" : " PDFs indexed");
  if (status.ocr_waiting_pages > 0) indexed += " · OCR paused";
  return indexed;
}

std::string tray_ocr_item_text(bool ocr_enabled) {
  return ocr_enabled ? "Pause OCR" : "Resume OCR";
}

std::string download_status_text(std::uint64_t done_bytes, std::uint64_t total_bytes) {
  return "Downloading model… " + std::to_string(done_bytes >> 20) + " of " +
         std::to_string(total_bytes >> 20) + " MB";
}

double download_fraction(std::uint64_t done_bytes, std::uint64_t total_bytes) {
  if (total_bytes == 0) return 0.0;
  const float fraction = static_cast<float>(done_bytes) / static_cast<float>(total_bytes);
  return std::clamp(static_cast<double>(fraction), 0.0, 1.0);
}

ModelLine model_status_line(const engine::ModelStatus& status) {
  if (status.usable()) {
    return {*status.model == embed::EmbeddingModel::MultilingualGranite
                ? "Using the multilingual model"
                : "Using the English model",
            true};
  }
  // No usable model: say what stands in the way instead of naming a model that is not there.
  if (!status.semantic_enabled) return {"", false};
  if (status.download_error) return {"Download failed: " + *status.download_error, false};
  if (status.download_running) return {"Downloading model…", false};
  return {"The meaning model is not ready yet", false};
}

bool meaning_work_pending(const IndexStatus& status) {
  return status.embedding_incomplete && !(status.download_failed && !status.model_ready);
}

namespace {

// Compared from one OCR progress to the next only: the index counts read in between count the
// waiting pages their own way (by file rather than by queue entry).
void follow_ocr_progress(IndexStatus& s) {
  const std::int64_t total = s.ocr_done_pages + s.ocr_waiting_pages;
  if (s.ocr_waiting_pages <= 0) {
    s.ocr_left_unread = 0;
  } else if (s.ocr_last_total > 0 && total < s.ocr_last_total) {
    s.ocr_left_unread += s.ocr_last_total - total;
  }
  s.ocr_last_total = s.ocr_waiting_pages <= 0 ? 0 : total;
}

}  // namespace

void apply_counts(IndexStatus& status, const engine::IndexCounts& counts) {
  status.indexed_files = counts.indexed_files;
  status.text_files = counts.text_files;
  status.scanned_files = counts.scanned_files;
  status.encrypted_files = counts.encrypted_files;
  status.unreadable_files = counts.unreadable_files;
  status.store_failures = counts.store_failures;
  status.index_damaged = counts.index_damaged;
  status.indexed_pages = counts.pages;
  status.embedded_pages = counts.embedded_pages;
  status.embedding_incomplete = counts.embedded_pages < counts.pages_to_embed;
  status.ocr_done_pages = counts.ocr_done_pages;
  status.ocr_waiting_pages = counts.ocr_waiting_pages;
  if (status.ocr_waiting_pages <= 0) status.ocr_left_unread = status.ocr_last_total = 0;
  status.layout_pending_pages = counts.layout_pending_pages;
  status.unreadable_folders.clear();
  for (const auto& folder : counts.unreadable_roots) {
    status.unreadable_folders.push_back(db::path_display_text(folder));
  }
}

EventFollowUp apply_event(IndexStatus& s, const indexer::IndexerEvent& event) {
  namespace ev = indexer::event;
  return std::visit(
      [&s](const auto& e) -> EventFollowUp {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::ScanStarted>) {
          s.scanning = true;
          s.activity_text.clear();
          s.activity_count = 0;
          s.scan_folders_searched = 0;
          s.scan_pdfs_found = 0;
        } else if constexpr (std::is_same_v<E, ev::ScanProgress>) {
          s.scan_folders_searched = to_count(e.folders);
          s.scan_pdfs_found = to_count(e.pdfs);
        } else if constexpr (std::is_same_v<E, ev::ScanFinished>) {
          s.scanning = false;
          // The scan found which chosen folders cannot be read.
          return EventFollowUp::kRefreshCounts;
        } else if constexpr (std::is_same_v<E, ev::IndexingStarted>) {
          s.scanning = false;
          s.reading = true;
          s.reading_done = 0;
          s.reading_total = to_count(e.files);
          s.activity_text.clear();
          s.activity_count = 0;
          s.storing_stopped_in_pass = false;
          s.storing_resumed_in_pass = false;
        } else if constexpr (std::is_same_v<E, ev::StoringStopped>) {
          s.storing_stopped_reason = e.reason.empty() ? "the index refuses writes" : e.reason;
          s.storing_stopped_in_pass = true;
          s.storing_resumed_in_pass = false;
          return EventFollowUp::kReadCountsNow;
        } else if constexpr (std::is_same_v<E, ev::IndexingFile>) {
          s.reading = true;
          s.reading_done = to_count(e.number);
          s.reading_total = to_count(e.files);
          s.activity_text = e.name;
          s.activity_count = 0;
        } else if constexpr (std::is_same_v<E, ev::IndexingFinished>) {
          s.reading = false;
          s.reading_done = to_count(e.files);
          s.reading_total = to_count(e.files);
          // The name belongs to the reading just ended: the OCR row that takes over names the
          // file and page it works on once it starts one, and none before ("page 0").
          s.activity_text.clear();
          s.activity_count = 0;
          // A pass that stored all it read clears the warning of an earlier one.
          if (!s.storing_stopped_in_pass) s.storing_stopped_reason.clear();
          s.storing_resumed_in_pass = false;
          return EventFollowUp::kReadCountsNow;
        } else if constexpr (std::is_same_v<E, ev::OcrProgress>) {
          // queue_size carries the pages read by OCR, ocr_pages the pages still waiting.
          s.scanning = false;
          s.ocr_done_pages = to_count(e.queue_size);
          s.ocr_waiting_pages = to_count(e.ocr_pages);
          follow_ocr_progress(s);
          s.activity_text = e.name;
          s.activity_count = e.first_page;
        } else if constexpr (std::is_same_v<E, ev::IndexChanged>) {
          // Files stored by a pass that has not stopped: storing works again (the disk has room
          // once more), and the card says so while the pass goes on.
          if (s.reading && !s.storing_stopped_in_pass && !s.storing_stopped_reason.empty()) {
            s.storing_stopped_reason.clear();
            s.storing_resumed_in_pass = true;
          }
          return EventFollowUp::kRefreshCounts;
        } else if constexpr (std::is_same_v<E, ev::FilesGone>) {
          // The counts read after it let the window follow the files it shows.
          return EventFollowUp::kRefreshCounts;
        } else if constexpr (std::is_same_v<E, ev::IndexUpgrading>) {
          s.upgrading = e.running;
        } else if constexpr (std::is_same_v<E, ev::ModelDownloadProgress>) {
          s.model_text = download_status_text(e.done, e.total);
          s.download_failed = false;
          s.download_running = true;
          s.download_fraction = download_fraction(e.done, e.total);
        } else if constexpr (std::is_same_v<E, ev::EmbeddingStatusChanged>) {
          s.download_failed = false;
          s.download_running = false;
          return EventFollowUp::kReadModelStatus;
        } else if constexpr (std::is_same_v<E, ev::ModelDownloadFailed>) {
          s.model_text = "Download failed: " + e.message;
          s.download_failed = true;
          s.download_running = false;
        } else if constexpr (std::is_same_v<E, ev::EmbeddingProgress>) {
          s.model_text = std::to_string(e.embedded) + " of " + std::to_string(e.total) +
                         " pages ready for meaning search";
          s.embedded_pages = to_count(e.embedded);
          s.indexed_pages = to_count(e.total);
          s.embedding_incomplete = e.embedded < e.total;
        } else if constexpr (std::is_same_v<E, ev::LayoutPending>) {
          s.layout_pending_pages = to_count(e.pages);
        }
        return EventFollowUp::kNone;
      },
      event);
}

void write_index_status(WindowState& state, const IndexStatus& s) {
  state.set_indexed_file_count(to_int(s.indexed_files));
  state.set_text_file_count(to_int(s.text_files));
  state.set_scanned_file_count(to_int(s.scanned_files));
  // Pages that left the OCR queue unread (no text on them, their file removed or read anew) are
  // done with: "108 of 179" goes on to "140 of 179", never to "129 of 168".
  const std::int64_t ocr_total = s.ocr_done_pages + s.ocr_waiting_pages + s.ocr_left_unread;
  state.set_scanned_page_total(to_int(ocr_total));
  state.set_ocr_done_pages(to_int(ocr_total - s.ocr_waiting_pages));
  state.set_ocr_waiting_pages(to_int(s.ocr_waiting_pages));
  state.set_embedded_page_count(to_int(s.embedded_pages));
  state.set_indexed_page_count(to_int(s.indexed_pages));
  state.set_unreadable_file_count(to_int(s.unreadable_files));
  state.set_encrypted_file_count(to_int(s.encrypted_files));
  state.set_embedding_incomplete(meaning_work_pending(s));
  state.set_layout_pending_pages(to_int(s.layout_pending_pages));
  state.set_folder_scan_running(s.scanning);
  state.set_scan_folders_searched(to_int(s.scan_folders_searched));
  state.set_scan_pdfs_found(to_int(s.scan_pdfs_found));
  state.set_pdf_reading_running(s.reading);
  state.set_pdf_reading_done(to_int(s.reading_done));
  state.set_pdf_reading_total(to_int(s.reading_total));
  state.set_index_upgrade_running(s.upgrading);
  state.set_index_activity_text(text(s.activity_text));
  state.set_index_activity_count(to_int(s.activity_count));
  state.set_model_download_running(s.download_running);
  state.set_model_download_fraction(s.download_fraction);
  state.set_model_download_failed(s.download_failed);
  state.set_model_status_text(text(s.model_text));
  state.set_meaning_model_ready(s.model_ready);
  state.set_index_problem_text(text(index_problem_text(s)));
  state.set_storing_stopped_text(text(storing_stopped_text(s)));
  QStringList unreadable;
  for (const auto& folder : s.unreadable_folders) unreadable.push_back(text(folder));
  state.set_unreadable_folders(unreadable);
  const auto count = [](std::int64_t n) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
  };
  state.set_index_summary_text(text(format_pdf_count(
      count(s.indexed_files), count(s.unreadable_files), count(s.encrypted_files))));
  state.set_index_status_pending(false);
}

void show_index_status(Controller& controller, const IndexStatus& status, bool first) {
  WindowState& state = controller.state();
  const bool became_ready = !first && !state.meaning_model_ready() && status.model_ready;
  write_index_status(state, status);
  if (!became_ready || !state.window_shown()) return;
  if (auto* search = find_search_controller(controller)) search->start_embedder_warmup();
}

StatusLoop::StatusLoop(Sources sources)
    : sources_(std::move(sources)), thread_([this](std::stop_token stop) { run(stop); }) {}

StatusLoop::~StatusLoop() { stop(); }

void StatusLoop::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

void StatusLoop::refresh_counts() {
  {
    std::lock_guard lock(mutex_);
    counts_wanted_ = true;
  }
  cv_.notify_one();
}

void StatusLoop::note_download_retry() {
  {
    std::lock_guard lock(mutex_);
    retry_noted_ = true;
  }
  cv_.notify_one();
}

void StatusLoop::note_meaning_switched_on() {
  {
    std::lock_guard lock(mutex_);
    switched_on_noted_ = true;
  }
  cv_.notify_one();
}

void StatusLoop::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void StatusLoop::run(std::stop_token stop) {
  IndexStatus status;
  std::optional<IndexStatus> posted;
  Clock::time_point last_post{};
  std::optional<Clock::time_point> window_end;  // the counters were read; more reads wait
  bool counts_dirty = false;
  bool model_wanted = true;

  bool first_read = true;
  const auto read_counts = [&] {
    apply_counts(status, sources_.read_counts().value_or(engine::IndexCounts{}));
    if (!std::exchange(first_read, false) && sources_.index_changed) sources_.index_changed();
  };
  // The retry's download state is on screen: it stays for one publish interval even when the
  // attempt fails at once (offline), so that the user sees the retry happen.
  bool retry_on_screen = false;
  const auto publish = [&] {
    sources_.publish(status);
    posted = status;
    last_post = Clock::now();
    retry_on_screen = false;
  };

  while (!stop.stop_requested()) {
    bool counts_request = false;
    bool retry = false;
    bool switched_on = false;
    {
      std::unique_lock lock(mutex_);
      std::optional<Clock::time_point> deadline = window_end;
      if (posted && *posted != status) {
        const auto due = last_post + sources_.publish_interval;
        deadline = deadline ? std::min(*deadline, due) : due;
      }
      const auto ready = [this] {
        return woken_ || counts_wanted_ || retry_noted_ || switched_on_noted_;
      };
      if (deadline) {
        cv_.wait_until(lock, stop, *deadline, ready);
      } else {
        cv_.wait(lock, stop, ready);
      }
      if (stop.stop_requested()) return;
      woken_ = false;
      counts_request = std::exchange(counts_wanted_, false);
      retry = std::exchange(retry_noted_, false);
      switched_on = std::exchange(switched_on_noted_, false);
    }
    if (switched_on) {
      const engine::ModelStatus model = sources_.model_status();
      if (model.usable() || model.download_running || model.download_error) {
        status.download_running = model.download_running;
        status.download_failed = model.download_error.has_value();
        model_wanted = true;
      } else {
        retry = true;
      }
    }
    // Before the events: the attempt's own outcome comes after the retry was asked for, so it
    // follows the attempt on screen instead of being hidden by it.
    if (retry) {
      status.download_failed = false;
      status.download_running = true;
      status.download_fraction = 0.0;
      status.model_text = "Downloading model…";
      publish();
      retry_on_screen = true;
    }

    for (const auto& event : sources_.take_events()) {
      switch (apply_event(status, event)) {
        case EventFollowUp::kRefreshCounts:
          counts_request = true;
          break;
        case EventFollowUp::kReadCountsNow:
          read_counts();
          break;
        case EventFollowUp::kReadModelStatus:
          model_wanted = true;
          break;
        case EventFollowUp::kNone:
          break;
      }
      // Before the first publish the window shows the defaults: a phase that began and ended
      // in the first batch of events is still shown.
      const bool holding = retry_on_screen && Clock::now() < last_post + sources_.publish_interval;
      if (!holding && phase_changed(posted.value_or(IndexStatus{}), status)) publish();
    }
    if (model_wanted) {
      model_wanted = false;
      const ModelLine line = model_status_line(sources_.model_status());
      status.model_text = line.text;
      status.model_ready = line.ready;
    }

    const auto now = Clock::now();
    if (counts_request) {
      if (!window_end || now >= *window_end) {
        read_counts();
        window_end = now + sources_.count_window;
        counts_dirty = false;
      } else {
        counts_dirty = true;  // merged into one read at the window's end
      }
    } else if (window_end && now >= *window_end) {
      if (counts_dirty) {
        read_counts();
        window_end = now + sources_.count_window;
        counts_dirty = false;
      } else {
        window_end.reset();
      }
    }

    if (!posted || *posted != status) {
      if (!posted || now >= last_post + sources_.publish_interval) publish();
    }
  }
}

}  // namespace vorn::app
