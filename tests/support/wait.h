#pragma once
// Waits for a state that another thread or process reaches without a signal the test can wait
// on (a worker taking a request, say): polls it until it holds or the limit passes.
#include <chrono>
#include <functional>
#include <thread>

namespace vorn::testing {

inline bool wait_until(const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vorn::testing
