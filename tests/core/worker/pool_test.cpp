// The worker pool over real worker processes.
#include "core/worker_pool/pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/child_processes.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kWorkerExe = VORN_TEST_WORKER_PATH;

std::shared_ptr<WorkerPool> start_pool() {
  auto pool = start_worker_pool(kWorkerExe, std::nullopt);
  EXPECT_TRUE(pool.has_value()) << pool.error().message;
  return pool.value_or(nullptr);
}

int pid_of(const WorkerSlot& slot) { return slot.handle->child->process->pid(); }

TEST(WorkerPool, FailedCallLeavesAFreshWorkerAndErrorResponsesKeepIt) {
  auto pool = start_pool();
  const int first = pid_of(pool->interactive);

  auto crashed = call_interactive_worker(*pool, protocol::request::ReadOutline{"/test/crash"});
  ASSERT_FALSE(crashed.has_value());
  EXPECT_TRUE(crashed.error().message.starts_with(kRecvFailed)) << crashed.error().message;
  EXPECT_FALSE(is_pool_shutting_down(crashed.error()));
  const int second = pid_of(pool->interactive);
  EXPECT_NE(second, first);

  auto outline = request_document_outline(*pool, "/docs/a.pdf");
  ASSERT_TRUE(outline.has_value()) << outline.error().message;
  EXPECT_EQ(outline->at(0).title, "/docs/a.pdf");

  auto out_of_bounds = request_page_words(*pool, "/docs/a.pdf", 0);
  ASSERT_FALSE(out_of_bounds.has_value());
  EXPECT_EQ(out_of_bounds.error().message, "Page 0 out of bounds");
  auto wrong_kind = request_page_words(*pool, "/test/wrong-kind", 1);
  ASSERT_FALSE(wrong_kind.has_value());
  EXPECT_EQ(wrong_kind.error().message, kUnexpectedResponse);
  EXPECT_EQ(pid_of(pool->interactive), second);

  auto words = request_page_words(*pool, "/docs/a.pdf", 1);
  ASSERT_TRUE(words.has_value());
  auto render = request_page_render(*pool, "/docs/a.pdf", 2, 72, 2, {}, false, false);
  ASSERT_TRUE(render.has_value());
  EXPECT_EQ(std::get<protocol::response::Rendered>(*render).page_count, 2u);

  // The background worker is untouched by all of this, and serves the indexer's requests.
  auto extracted = call_pooled_worker(pool->background, pool->shutting_down,
                                      protocol::request::Extract{"/a.pdf"});
  ASSERT_TRUE(extracted.has_value());
  EXPECT_TRUE(std::holds_alternative<protocol::response::Extracted>(*extracted));
}

TEST(WorkerPool, SemanticWorkerStartsOnFirstUseAndIdleRecycleStopsIt) {
  auto pool = start_pool();
  EXPECT_FALSE(pool->semantic.handle.has_value());
  auto vector = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "abcd");
  ASSERT_TRUE(vector.has_value()) << vector.error().message;
  EXPECT_EQ(*vector, std::vector<float>{4});
  ASSERT_TRUE(pool->semantic.handle.has_value());
  EXPECT_TRUE(pool->semantic_active);
  EXPECT_FALSE(pool->interactive_used);

  // Only the semantic worker was used: the interactive worker stays as it is.
  const int interactive = pid_of(pool->interactive);
  const int background = pid_of(pool->background);
  recycle_idle_workers(*pool);
  EXPECT_FALSE(pool->semantic.handle.has_value());
  EXPECT_EQ(pool->semantic_child_slot, nullptr);
  EXPECT_FALSE(pool->semantic_active);
  EXPECT_EQ(pid_of(pool->interactive), interactive);

  ASSERT_TRUE(request_page_words(*pool, "/a.pdf", 1).has_value());
  EXPECT_TRUE(pool->interactive_used);
  recycle_idle_workers(*pool);
  EXPECT_NE(pid_of(pool->interactive), interactive);
  EXPECT_FALSE(pool->interactive_used);
  EXPECT_EQ(pid_of(pool->background), background);
  EXPECT_FALSE(pool->semantic.handle.has_value());

  // The next semantic call starts a new worker.
  ASSERT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "ab").has_value());
  EXPECT_TRUE(pool->semantic.handle.has_value());

  recycle_background_worker(*pool);
  EXPECT_NE(pid_of(pool->background), background);
}

TEST(WorkerPool, IdleTimeIsSinceTheMoreRecentUse) {
  auto pool = start_pool();
  const auto now = std::chrono::steady_clock::now();
  pool->interactive_last_use.at = now - 400s;
  pool->semantic_last_use.at = now - 100s;
  const auto seconds = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(measure_worker_idle_time(*pool))
        .count();
  };
  EXPECT_EQ(seconds(), 400);  // semantic not active: the interactive worker's idle time
  pool->semantic_active = true;
  EXPECT_EQ(seconds(), 100);
  pool->interactive_used = true;
  EXPECT_EQ(seconds(), 100);
  pool->semantic_last_use.at = now + 50s;  // an instant after the clock reads as no idle time
  EXPECT_EQ(seconds(), 0);
}

TEST(WorkerPool, SemanticWorkerThatCannotStartFailsOnlyThatCall) {
  auto pool = start_pool();
  pool->exe_path = "/nonexistent/vornpdf";
  auto vector = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q");
  ASSERT_FALSE(vector.has_value());
  EXPECT_EQ(vector.error().message, "Failed to spawn semantic worker: No such file or directory");
  EXPECT_TRUE(pool->semantic_active);
  recycle_idle_workers(*pool);
  EXPECT_FALSE(pool->semantic_active);
  pool->exe_path = kWorkerExe;
  EXPECT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value());
}

TEST(WorkerPool, StartFailsWhenAWorkerCannotStart) {
  auto pool = start_worker_pool("/nonexistent/vornpdf", std::nullopt);
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error().message, "No such file or directory");
}

TEST(WorkerPool, WorkerOverItsMemoryBudgetIsReplaced) {
  auto pool = start_pool();
  ASSERT_TRUE(request_page_words(*pool, "/test/hold-memory", 1).has_value());
  WorkerHandle& handle = *pool->interactive.handle;
  const int before = handle.child->process->pid();

  // Within 5 s of the last check nothing is measured, whatever the budget.
  check_worker_memory_budget(handle, 1);
  EXPECT_EQ(handle.child->process->pid(), before);

  handle.last_memory_check -= 6s;
  check_worker_memory_budget(handle, std::uint64_t{1} << 40);
  EXPECT_EQ(handle.child->process->pid(), before);

  handle.last_memory_check -= 6s;
  check_worker_memory_budget(handle, 32ull << 20);  // the worker holds more than 64 MiB
  EXPECT_NE(handle.child->process->pid(), before);
  EXPECT_TRUE(request_page_words(*pool, "/a.pdf", 1).has_value());
}

TEST(WorkerPool, ShutDownIsPromptAndFinal) {
  auto pool = start_pool();
  const int semantic_started =
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value();
  ASSERT_TRUE(semantic_started);
  auto long_call = std::async(std::launch::async, [&] {
    return call_pooled_worker(pool->background, pool->shutting_down,
                              protocol::request::Extract{"/test/hang"});
  });
  std::this_thread::sleep_for(300ms);
  const int background = pid_of(pool->background);

  const auto began = std::chrono::steady_clock::now();
  shut_down_worker_pool(*pool);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);

  ASSERT_EQ(long_call.wait_for(5s), std::future_status::ready);
  auto failed = long_call.get();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(is_pool_shutting_down(failed.error())) << failed.error().message;
  EXPECT_EQ(pid_of(pool->background), background);  // not replaced
  EXPECT_FALSE(pool->semantic.handle.has_value());

  auto after = request_page_words(*pool, "/a.pdf", 1);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().message, kPoolShuttingDown);
  auto semantic = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q");
  ASSERT_FALSE(semantic.has_value());
  EXPECT_EQ(semantic.error().message, kPoolShuttingDown);
  EXPECT_FALSE(pool->semantic.handle.has_value());
  shut_down_worker_pool(*pool);  // a second run finds nothing left to do
}

TEST(WorkerPool, RecyclingLeavesAWorkerInUseAloneAndDoesNotWaitForIt) {
  auto pool = start_pool();
  ASSERT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value());
  auto long_call = std::async(std::launch::async,
                              [&] { return request_page_words(*pool, "/test/slow-ms/3000", 1); });
  // Until the long call holds the interactive worker.
  while (pool->interactive.lock.try_lock()) {
    pool->interactive.lock.unlock();
    std::this_thread::yield();
  }
  const int interactive = pid_of(pool->interactive);
  recycle_idle_workers(*pool);
  EXPECT_EQ(long_call.wait_for(0s), std::future_status::timeout)
      << "recycling waited for the call in flight";
  EXPECT_FALSE(pool->semantic.handle.has_value()) << "the idle semantic worker is stopped";
  EXPECT_TRUE(long_call.get().has_value());
  EXPECT_EQ(pid_of(pool->interactive), interactive);
  EXPECT_TRUE(pool->interactive_used) << "left for the next recycle";
  recycle_idle_workers(*pool);
  EXPECT_NE(pid_of(pool->interactive), interactive);
}

TEST(WorkerPool, ShutDownDuringARespawnLeavesNoWorkerProcess) {
  // A failed call replaces its worker; a shut-down that begins meanwhile must not be outlived
  // by the replacement. The race is run many times; no round may leave a process behind.
  for (int round = 0; round < 20; ++round) {
    auto pool = start_pool();
    auto failing = std::async(std::launch::async, [&] {
      return call_interactive_worker(*pool, protocol::request::ReadOutline{"/test/exit"});
    });
    shut_down_worker_pool(*pool);
    EXPECT_FALSE(failing.get().has_value());
    EXPECT_TRUE(vorn::testing::child_pids().empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace vorn::worker
