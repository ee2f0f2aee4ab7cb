#pragma once
// The GUI thread of a benchmark is its main thread: closures the controller posts wait in this
// queue until the benchmark runs them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vorn::bench {

class PostQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    wake_.notify_all();
  }
  // Runs posted closures, waiting for each, until `done` holds.
  void pump_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace vorn::bench
