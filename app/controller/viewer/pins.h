#pragma once
// Pinned pages: at most 8, in pinning order, kept in pins.json. A pin whose file the index no
// longer knows while the file is still there (the index was deleted and is being rebuilt, a
// lookup failed) is marked stale and kept; one whose file is gone is dropped when the pins are
// read at start. Saves are numbered so an older list is never written last.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/qt/rows.h"
#include "core/config/lists.h"
#include "core/error.h"
#include "core/protocol/records.h"

namespace vorn::app {

inline constexpr std::size_t kMaxPins = config::kPinLimit;
inline constexpr std::string_view kPinLimitMessage =
    "Up to 8 pages can be pinned — unpin one first";

struct PinEntry {
  std::filesystem::path path;
  std::string file_name;
  std::string label;
  std::int64_t file_id = -1;
  std::uint32_t page = 1;
  bool stale = false;  // the index did not confirm the file at the last check
};

// The strip label: the covering outline entry's title when an outline is given, else the file
// stem; more than 32 characters are cut to 32 and "…".
std::string make_pin_label(const std::vector<protocol::OutlineEntry>* outline, std::uint32_t page,
                           std::string_view file_name);

// The name a pane opened from the pin gives its document: the file's name, as a pane opened from
// a result names it (its header shows the page's section beside it), so that a file shown in
// both panes is named one way; the pin's label where no file name is known.
std::string pin_title(const PinEntry& pin);

// Whether a pin names that page: file ids when both sides have one, paths otherwise.
bool pin_names_page(const PinEntry& pin, std::int64_t file_id, const std::filesystem::path& path,
                    std::uint32_t page);

// File id and name for a path; none when not indexed, an error when the lookup failed.
using FileLookup = std::function<Result<std::optional<std::pair<std::int64_t, std::string>>>(
    const std::filesystem::path&)>;

// The pins read from pins.json (the first 8), each checked against the index: found pins take
// the index's id and name. A pin the index does not hold is dropped when its file is gone (no file
// at its path, or a path that names none, config::can_name_a_file), so it takes none of the 8
// places; it stays, marked stale, when the file is still there or the lookup failed. Nothing is
// written here: the caller saves the list when it is shorter than `stored`.
std::vector<PinEntry> load_and_check_pins(const config::PinnedPages& stored,
                                          const FileLookup& lookup);
config::PinnedPages pins_to_pinned_pages(const std::vector<PinEntry>& pins);

// Logs "<text>: <error>" as a warning; the saver tells the user (Controller::report_save).
void report_save_failure(std::string_view text, std::string_view error);

// Background saves of a list, numbered when they are issued: the writes run one at a time and
// a save older than one already written writes nothing, so the newest list is the one on disk.
// A failed write leaves the file due: the next save writes the list as it is then, a retry
// (save_again_if_failed, from a timer) writes it once the file can be written again, and
// save_if_due (at quit) writes it when nothing else did. A failure is logged when the file
// starts failing, not at every retry.
template <typename T>
class OrderedSaves {
 public:
  using Saver = std::function<Result<void>(const T&)>;
  OrderedSaves(Saver saver, std::function<void(std::function<void()>)> spawn,
               std::string failure_text)
      : saver_(std::move(saver)),
        spawn_(std::move(spawn)),
        failure_text_(std::move(failure_text)) {}

  // Callers hold the lock of the list `value` was copied from, so numbers follow the changes.
  void save(T value) {
    std::uint64_t number = 0;
    {
      std::lock_guard lock(state_->mutex);
      number = ++state_->issued;
    }
    auto job = [state = state_, saver = saver_, text = failure_text_, value = std::move(value),
                number] {
      std::lock_guard lock(state->mutex);
      if (number > state->written) {
        state->written = number;
        write_locked(*state, saver, text, value);
      }
      ++state->finished;
      state->done.notify_all();
    };
    if (spawn_) {
      spawn_(std::move(job));
    } else {
      job();
    }
  }

  // Issues a save of `value` when the newest write failed.
  void save_again_if_failed(T value) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->failed) return;
    }
    save(std::move(value));
  }

  // Whether the file misses a change: the newest write failed, or a save never ran (it was
  // issued while the program was stopping).
  bool due() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed || state_->finished < state_->issued;
  }

  // Writes `value` at once, on this thread, when the file is due (see due()).
  void save_if_due(const T& value) {
    std::lock_guard lock(state_->mutex);
    if (!state_->failed && state_->finished >= state_->issued) return;
    write_locked(*state_, saver_, failure_text_, value);
  }

  void wait() {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->finished >= state_->issued; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    std::uint64_t issued = 0;
    std::uint64_t written = 0;
    std::uint64_t finished = 0;
    bool failed = false;  // the newest write failed
  };
  static void write_locked(State& state, const Saver& saver, const std::string& text,
                           const T& value) {
    if (!saver) return;
    auto saved = saver(value);
    if (!saved && !state.failed) report_save_failure(text, saved.error().message);
    state.failed = !saved;
  }
  Saver saver_;
  std::function<void(std::function<void()>)> spawn_;
  std::string failure_text_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class PinBook {
 public:
  using Saver = OrderedSaves<config::PinnedPages>::Saver;
  // `spawn` runs the saves off the GUI thread.
  PinBook(std::vector<PinEntry> pins, Saver saver,
          std::function<void(std::function<void()>)> spawn);

  std::vector<PinEntry> snapshot() const;
  std::size_t size() const;
  std::optional<PinEntry> at(int index) const;
  // Index of the pin naming that page, or none.
  std::optional<std::size_t> find(std::int64_t file_id, const std::filesystem::path& path,
                                  std::uint32_t page) const;
  // Appends when there is room; false with 8 pins.
  bool append(PinEntry pin);
  bool remove(int index);
  // Replaces the whole list.
  void reset(std::vector<PinEntry> pins);
  // The stored pins are being read: until finish_loading, changes are kept in memory and their
  // save waits, so a save cannot replace the stored pins with only the new ones.
  void begin_loading();
  // Puts the stored pins first and the pins made meanwhile after them (a page pinned twice
  // once), at most 8, and saves when something changed meanwhile.
  void finish_loading(std::vector<PinEntry> stored);
  // Checks every pin against the index again (after a rebuild); stale ones are kept.
  void recheck(const FileLookup& lookup);

  // Saves the current list in the background.
  void save_in_background();
  // Waits for the saves started so far (tests, shut-down).
  void wait_for_saves() { saves_.wait(); }
  // At quit: writes the pins when a change has not reached the file (a failed save).
  void save_if_due();
  // Saves the pins again in the background when the last save failed.
  void save_again_if_failed();

 private:
  mutable std::mutex mutex_;
  std::vector<PinEntry> pins_;
  bool loading_ = false;
  bool save_waiting_ = false;
  OrderedSaves<config::PinnedPages> saves_;
};

}  // namespace vorn::app
