#include <gtest/gtest.h>

#include <thread>

#include "core/indexer/background.h"
#include "core/indexer/run_loop.h"
#include "tests/core/indexer/indexer_fixture.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IndexerTest;
using testing::ManualClock;

class RunLoopWatchTest : public IndexerTest {
 protected:
  template <typename E>
  bool wait_for(std::chrono::milliseconds limit = 20s) {
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
      auto e = channel_.receiver.receive_for(50ms);
      if (e && std::holds_alternative<E>(*e)) return true;
    }
    return false;
  }
  bool eventually(const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + 20s;
    while (SteadyClock::now() < deadline) {
      if (done()) return true;
      // Time passes for the loop only as the test says; each step lets events settle.
      clock_->advance(800ms);
      handle_->wake.notify();
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(RunLoopWatchTest, TheLoopFollowsAWatchedTreeWithoutAFullScan) {
  testing::write_file(docs_ / "notes.txt", "keeps the root from looking empty");
  auto& handle = start();
  handle.clock = clock_;
  auto loop = spawn_indexer_loop(handle_, make_indexer_loop_steps());
  ASSERT_TRUE(wait_for<event::ScanFinished>());

  testing::write_pdf(docs_ / "a.pdf", {"alpha words"});
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 1; }));
  const auto id = query("SELECT id FROM files");
  fs::create_directories(docs_ / "sub");
  fs::rename(docs_ / "a.pdf", docs_ / "sub" / "b.pdf");
  EXPECT_TRUE(eventually([&] {
    return text_of("SELECT file_name FROM files WHERE id = " + std::to_string(id)) == "b.pdf";
  }));
  fs::remove(docs_ / "sub" / "b.pdf");
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 0; }));
}

}  // namespace
}  // namespace vorn::indexer
