#pragma once
// What the indexer tells the rest of the application: status events on an unbounded channel
// that the controller's status task reads. Sending never blocks and never fails; once the
// receiving end is gone, events are dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace vorn::indexer {

namespace event {
struct ScanStarted {};
struct ScanProgress {
  std::uint64_t folders = 0;
  std::uint64_t pdfs = 0;
};
struct ScanFinished {};
struct IndexingStarted {
  std::uint64_t files = 0;
};
struct IndexingFile {
  std::string name;
  std::uint64_t number = 0;
  std::uint64_t files = 0;
};
struct IndexingFinished {
  std::uint64_t files = 0;
};
struct OcrProgress {
  std::string name;
  std::uint64_t queue_size = 0;
  std::uint64_t ocr_pages = 0;
  std::uint32_t first_page = 0;
};
struct IndexChanged {};
// PDFs the watcher saw go keep their rows, since their root looks empty (as an unplugged drive
// does): the index is unchanged, but what the window shows of them is no longer on disk.
struct FilesGone {};
struct IndexUpgrading {
  bool running = false;
};
struct ModelDownloadProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
struct EmbeddingStatusChanged {};
struct ModelDownloadFailed {
  std::string message;
};
struct EmbeddingProgress {
  std::uint64_t embedded = 0;
  std::uint64_t total = 0;
};
struct LayoutPending {
  std::uint64_t pages = 0;
};
// The indexer gave up storing for this pass: the database refuses writes (a full disk, a
// read-only or failing file). Nothing stored before is touched; a later pass tries again.
struct StoringStopped {
  std::string reason;
};
}  // namespace event

using IndexerEvent =
    std::variant<event::ScanStarted, event::ScanProgress, event::ScanFinished,
                 event::IndexingStarted, event::IndexingFile, event::IndexingFinished,
                 event::OcrProgress, event::IndexChanged, event::FilesGone, event::IndexUpgrading,
                 event::ModelDownloadProgress, event::EmbeddingStatusChanged,
                 event::ModelDownloadFailed, event::EmbeddingProgress, event::LayoutPending,
                 event::StoringStopped>;

namespace detail {
struct EventQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<IndexerEvent> items;
  bool receiver_gone = false;
  // Called on the sending thread after each event is queued (set before the first send).
  std::function<void(const IndexerEvent&)> on_send;
};
}  // namespace detail

class EventSender {
 public:
  EventSender() = default;  // sends nowhere
  explicit EventSender(std::shared_ptr<detail::EventQueue> queue) : queue_(std::move(queue)) {}
  void send(IndexerEvent event) const;

 private:
  std::shared_ptr<detail::EventQueue> queue_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<detail::EventQueue> queue) : queue_(std::move(queue)) {}
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) noexcept = default;
  ~EventReceiver();

  std::optional<IndexerEvent> try_receive();
  // Waits at most `timeout` for the next event.
  std::optional<IndexerEvent> receive_for(std::chrono::milliseconds timeout);

 private:
  std::shared_ptr<detail::EventQueue> queue_;
};

struct EventChannel {
  EventSender sender;
  EventReceiver receiver;
};

// `on_send` runs on the sending thread after each event is queued: the receiver's wake-up.
EventChannel make_event_channel(std::function<void(const IndexerEvent&)> on_send = {});

}  // namespace vorn::indexer
