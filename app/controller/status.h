#pragma once
// The index status the window and the tray show: the indexer's events and the index counters
// turned into the status properties. A status thread of its own takes the events as the engine
// signals them, reads the counters on a read connection (so a long indexer transaction never
// holds up the GUI thread), and hands whole snapshots to the GUI thread: the first change at
// once, later ones at most every 500 ms. The counters are read again when the index changed:
// at once, then at most once per 1.5 s window however many changes arrive.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/engine/engine.h"
#include "core/engine/model_status.h"
#include "core/indexer/events.h"

namespace vorn::app {

class Controller;

class WindowState;

// The status properties of the window, as plain values.
struct IndexStatus {
  std::int64_t indexed_files = 0, text_files = 0, scanned_files = 0;
  std::int64_t encrypted_files = 0, unreadable_files = 0, store_failures = 0;
  std::int64_t indexed_pages = 0, embedded_pages = 0, layout_pending_pages = 0;
  std::int64_t ocr_done_pages = 0, ocr_waiting_pages = 0;
  // Pages that left the OCR queue unread while OCR work was under way (0 once none waits), and
  // the scanned-page total of the last OCR progress: such pages count as done, so the total
  // never shrinks while OCR reads.
  std::int64_t ocr_left_unread = 0, ocr_last_total = 0;
  bool embedding_incomplete = false;
  bool reading = false;
  std::int64_t reading_done = 0, reading_total = 0;
  bool scanning = false;
  std::int64_t scan_pdfs_found = 0, scan_folders_searched = 0;
  bool upgrading = false;
  std::string activity_text;
  std::int64_t activity_count = 0;
  bool download_running = false;
  double download_fraction = 0.0;
  bool download_failed = false;
  std::string model_text;
  bool model_ready = false;
  // Why the latest indexing pass stopped storing (empty: it did not); the pass seen so far.
  std::string storing_stopped_reason;
  bool storing_stopped_in_pass = false;
  // The pass under way stores again after an earlier one stopped: the files that one left out
  // are being stored, so they are no longer told as not stored.
  bool storing_resumed_in_pass = false;
  bool index_damaged = false;
  // The chosen folders the last scan could not open, as the window shows them.
  std::vector<std::string> unreadable_folders;

  friend bool operator==(const IndexStatus&, const IndexStatus&) = default;
};

// "2 encrypted, 3 unreadable", "2 encrypted", "3 unreadable" or "", with ", 4 not stored" (or
// "4 not stored" alone) while the latest pass could not store some results.
std::string skipped_files_text(std::int64_t encrypted, std::int64_t unreadable,
                               std::int64_t not_stored = 0);

// While the index refuses to store what is read, why and what it left (the reason, then " · "
// and the skipped files): the problem line after its "Storing stopped: "; "" while it stores.
std::string storing_stopped_text(const IndexStatus& status);
// The index problem line: "Storing stopped: <reason>" first while the latest pass could not
// store (the dock's status line shows the line then), followed by " · " and the skipped files.
inline constexpr std::string_view kStoringStoppedPrefix = "Storing stopped: ";
std::string index_problem_text(const IndexStatus& status);

// The dock's line for what the open of the index set aside to start afresh (another program's
// file at the index's place, an unreadable index, journals that were not its own), naming the
// file it was kept as; "" when the index opened as it was.
std::string index_set_aside_text(const std::optional<db::IndexSetAside>& set_aside);

// What the tray's tooltip and OCR item are built from.
struct TrayStatus {
  std::int64_t indexed_files = 0;
  std::int64_t ocr_waiting_pages = 0;
  bool scanning = false, reading = false, upgrading = false;
  bool ocr_enabled = true;
};
std::string tray_tooltip(const TrayStatus& status);
std::string tray_ocr_item_text(bool ocr_enabled);

// "Downloading model… 4 of 30 MB" and the fraction, clamped to 0..1 (0 without a total).
std::string download_status_text(std::uint64_t done_bytes, std::uint64_t total_bytes);
double download_fraction(std::uint64_t done_bytes, std::uint64_t total_bytes);

// The model status line and whether a usable meaning model is present. Names a model in use only
// when one really is usable.
struct ModelLine {
  std::string text;
  bool ready = false;
};
ModelLine model_status_line(const engine::ModelStatus& status);

// Whether pages waiting for meaning are work in progress: not while the model's download failed
// and no usable model is there, since nothing reads them until the user retries.
bool meaning_work_pending(const IndexStatus& status);

// Copies the counters of a read into `status`.
void apply_counts(IndexStatus& status, const engine::IndexCounts& counts);
// Applies one indexer event. Returns what the event asks of the loop.
enum class EventFollowUp { kNone, kRefreshCounts, kReadCountsNow, kReadModelStatus };
EventFollowUp apply_event(IndexStatus& status, const indexer::IndexerEvent& event);

// Writes the status into the window's properties (GUI thread).
void write_index_status(WindowState& state, const IndexStatus& status);

// What the GUI thread does with each status the loop publishes: writes it to the window, and
// when the meaning model became ready since the status before (`first` false) while the window
// is shown, warms the embedder up. The first status tells only what the start found.
void show_index_status(Controller& controller, const IndexStatus& status, bool first);

class StatusLoop {
 public:
  struct Sources {
    std::function<std::vector<indexer::IndexerEvent>()> take_events;
    // Nothing when the read failed: the counters then show 0.
    std::function<std::optional<engine::IndexCounts>()> read_counts;
    std::function<engine::ModelStatus()> model_status;
    // Hands a snapshot to the GUI thread.
    std::function<void(const IndexStatus&)> publish;
    // The counters were read again because the index changed (not the read at start): a search
    // on display may have more to show. Optional; runs on the status thread.
    std::function<void()> index_changed;
    std::chrono::milliseconds count_window{1500};
    std::chrono::milliseconds publish_interval{500};
  };

  // Starts the thread, which reads the counters and the model status once at once.
  explicit StatusLoop(Sources sources);
  StatusLoop(const StatusLoop&) = delete;
  StatusLoop& operator=(const StatusLoop&) = delete;
  ~StatusLoop();  // stops and joins the thread

  // Events are waiting (the engine's notify hook): any thread, never blocks for long.
  void wake();
  // Reads the counters again (after the index was deleted, for instance).
  void refresh_counts();
  // The user asked to download the meaning model again: shown as a download at once, until the
  // attempt reports progress, success or the next failure.
  void note_download_retry();
  // Search by meaning was switched on. Without a usable model, a download under way or a failed
  // one to tell of, the model is fetched now: the download is shown at once, not the empty row
  // of a switched-off model until the attempt first reports (offline, its failure).
  void note_meaning_switched_on();
  // Stops the thread; nothing is published afterwards.
  void stop();

 private:
  void run(std::stop_token stop);

  Sources sources_;
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool woken_ = false;
  bool counts_wanted_ = true;
  bool retry_noted_ = false;
  bool switched_on_noted_ = false;
  std::jthread thread_;  // last: starts after the members it uses
};

}  // namespace vorn::app
