#pragma once
// The way back to the GUI thread. Work done elsewhere (the blocking pool, a task thread) hands
// its result over as a closure queued to the GUI thread. A closure that arrives after shut-down
// began, or after the window state is gone, is dropped; a closure whose task a newer request
// superseded is dropped through its Generation.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vorn::app {

class UiPost {
 public:
  // `target` lives on the GUI thread and outlives every thread that posts (the controller stops
  // its threads before it destroys the target).
  explicit UiPost(QObject* target);

  // Callable from any thread.
  void operator()(std::function<void()> fn) const;

  // From now on nothing posted runs, including what is already queued.
  void begin_shutdown();
  bool shutting_down() const;

 private:
  QPointer<QObject> target_;
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

// A request counter: a task notes the generation it started in; its result is stale once a newer
// generation began. Thread-safe.
class Generation {
 public:
  std::uint64_t next() { return ++value_; }
  std::uint64_t current() const { return value_.load(); }
  bool is_current(std::uint64_t generation) const { return value_.load() == generation; }

 private:
  std::atomic<std::uint64_t> value_{0};
};

}  // namespace vorn::app
