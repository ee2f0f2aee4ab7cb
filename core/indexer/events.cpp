#include "core/indexer/events.h"

namespace vorn::indexer {

void EventSender::send(IndexerEvent event) const {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->receiver_gone) return;
    queue_->items.push_back(std::move(event));
  }
  queue_->ready.notify_one();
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

EventChannel make_event_channel() {
  auto queue = std::make_shared<detail::EventQueue>();
  return EventChannel{EventSender(queue), EventReceiver(queue)};
}

}  // namespace vorn::indexer
