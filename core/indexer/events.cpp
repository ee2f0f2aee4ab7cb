#include "core/indexer/events.h"

namespace vorn::indexer {

void EventSender::send(IndexerEvent event) const {
  if (!queue_) return;
  if (!queue_->on_send) {
    {
      std::lock_guard lock(queue_->mutex);
      if (queue_->receiver_gone) return;
      queue_->items.push_back(std::move(event));
    }
    queue_->ready.notify_one();
    return;
  }
  // The hook sees its own copy: the receiver may take the queued one at once.
  IndexerEvent seen = event;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->receiver_gone) return;
    queue_->items.push_back(std::move(event));
  }
  queue_->ready.notify_one();
  queue_->on_send(seen);
}

EventReceiver::~EventReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  queue_->items.clear();
}

std::optional<IndexerEvent> EventReceiver::try_receive() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->items.empty()) return std::nullopt;
  IndexerEvent e = std::move(queue_->items.front());
  queue_->items.pop_front();
  return e;
}

std::optional<IndexerEvent> EventReceiver::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queue_->mutex);
  if (!queue_->ready.wait_for(lock, timeout, [&] { return !queue_->items.empty(); })) {
    return std::nullopt;
  }
  IndexerEvent e = std::move(queue_->items.front());
  queue_->items.pop_front();
  return e;
}

EventChannel make_event_channel(std::function<void(const IndexerEvent&)> on_send) {
  auto queue = std::make_shared<detail::EventQueue>();
  queue->on_send = std::move(on_send);
  return EventChannel{EventSender(queue), EventReceiver(queue)};
}

}  // namespace vorn::indexer
