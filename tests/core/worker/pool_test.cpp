// The worker pool over real worker processes.
#include "core/worker_pool/pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "tests/support/child_processes.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace vorn::worker {

// What the tests set and reach inside a pool that no caller may.
struct WorkerPoolTestAccess {
  static std::chrono::steady_clock::time_point& last_use(WorkerPool& pool, WorkerRole role) {
    return role == WorkerRole::Semantic ? pool.semantic_last_use_.at
                                        : pool.interactive_last_use_.at;
  }
  static void mark_used(WorkerPool& pool, WorkerRole role) {
    (role == WorkerRole::Semantic ? pool.semantic_active_ : pool.interactive_used_) = true;
  }
  static WorkerHandle& handle(WorkerPool& pool, WorkerRole role) { return *pool.slot(role).handle; }
};

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kWorkerExe = VORN_TEST_WORKER_PATH;

std::shared_ptr<WorkerPool> start_pool() {
  auto pool = start_worker_pool(kWorkerExe, std::nullopt);
  EXPECT_TRUE(pool.has_value()) << pool.error().message;
  return pool.value_or(nullptr);
}

int pid_of(WorkerPool& pool, WorkerRole role) { return pool.worker_pid(role).value_or(-1); }
// Whether the process is a child of this one, a zombie included: it has not been reaped.
bool is_child(int pid) {
  const auto pids = vorn::testing::child_pids();
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}
bool semantic_running(WorkerPool& pool) {
  return pool.worker_pid(WorkerRole::Semantic).has_value();
}

TEST(WorkerPool, FailedCallLeavesAFreshWorkerAndErrorResponsesKeepIt) {
  auto pool = start_pool();
  const int first = pid_of(*pool, WorkerRole::Interactive);

  auto crashed = call_interactive_worker(*pool, protocol::request::ReadOutline{"/test/crash"});
  ASSERT_FALSE(crashed.has_value());
  EXPECT_TRUE(crashed.error().message.starts_with(kRecvFailed)) << crashed.error().message;
  EXPECT_FALSE(is_pool_shutting_down(crashed.error()));
  const int second = pid_of(*pool, WorkerRole::Interactive);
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
  EXPECT_EQ(pid_of(*pool, WorkerRole::Interactive), second);

  auto words = request_page_words(*pool, "/docs/a.pdf", 1);
  ASSERT_TRUE(words.has_value());
  auto render = request_page_render(*pool, "/docs/a.pdf", 2, 72, 2, {}, false, false);
  ASSERT_TRUE(render.has_value());
  EXPECT_EQ(std::get<protocol::response::Rendered>(*render).page_count, 2u);

  // The background worker is untouched by all of this, and serves the indexer's requests.
  auto extracted = call_background_worker(*pool, protocol::request::Extract{"/a.pdf"});
  ASSERT_TRUE(extracted.has_value());
  EXPECT_TRUE(std::holds_alternative<protocol::response::Extracted>(*extracted));
}

TEST(WorkerPool, SemanticWorkerStartsOnFirstUseAndIdleRecycleStopsIt) {
  auto pool = start_pool();
  EXPECT_FALSE(semantic_running(*pool));
  auto vector = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "abcd");
  ASSERT_TRUE(vector.has_value()) << vector.error().message;
  EXPECT_EQ(*vector, std::vector<float>{4});
  ASSERT_TRUE(semantic_running(*pool));
  EXPECT_TRUE(pool->used_since_recycle(WorkerRole::Semantic));
  EXPECT_FALSE(pool->used_since_recycle(WorkerRole::Interactive));

  // Only the semantic worker was used: the interactive worker stays as it is.
  const int interactive = pid_of(*pool, WorkerRole::Interactive);
  const int background = pid_of(*pool, WorkerRole::Background);
  recycle_idle_workers(*pool);
  EXPECT_FALSE(semantic_running(*pool));
  EXPECT_FALSE(pool->used_since_recycle(WorkerRole::Semantic));
  EXPECT_EQ(pid_of(*pool, WorkerRole::Interactive), interactive);

  ASSERT_TRUE(request_page_words(*pool, "/a.pdf", 1).has_value());
  EXPECT_TRUE(pool->used_since_recycle(WorkerRole::Interactive));
  recycle_idle_workers(*pool);
  EXPECT_NE(pid_of(*pool, WorkerRole::Interactive), interactive);
  EXPECT_FALSE(pool->used_since_recycle(WorkerRole::Interactive));
  EXPECT_EQ(pid_of(*pool, WorkerRole::Background), background);
  EXPECT_FALSE(semantic_running(*pool));

  // The next semantic call starts a new worker.
  ASSERT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "ab").has_value());
  EXPECT_TRUE(semantic_running(*pool));

  recycle_background_worker(*pool);
  EXPECT_NE(pid_of(*pool, WorkerRole::Background), background);
}

TEST(WorkerPool, IdleTimeIsSinceTheMoreRecentUse) {
  auto pool = start_pool();
  const auto now = std::chrono::steady_clock::now();
  WorkerPoolTestAccess::last_use(*pool, WorkerRole::Interactive) = now - 400s;
  WorkerPoolTestAccess::last_use(*pool, WorkerRole::Semantic) = now - 100s;
  const auto seconds = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(measure_worker_idle_time(*pool))
        .count();
  };
  EXPECT_EQ(seconds(), 400);  // semantic not active: the interactive worker's idle time
  WorkerPoolTestAccess::mark_used(*pool, WorkerRole::Semantic);
  EXPECT_EQ(seconds(), 100);
  WorkerPoolTestAccess::mark_used(*pool, WorkerRole::Interactive);
  EXPECT_EQ(seconds(), 100);
  WorkerPoolTestAccess::last_use(*pool, WorkerRole::Semantic) =
      now + 50s;  // an instant after the clock reads as no idle time
  EXPECT_EQ(seconds(), 0);
}

TEST(WorkerPool, SemanticWorkerThatCannotStartFailsOnlyThatCall) {
  // The pool starts from a link to the program; with the link gone no worker can start.
  const fs::path dir = fs::temp_directory_path() / ("vorn-pool-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path link = dir / "vornpdf";
  fs::create_symlink(fs::absolute(kWorkerExe), link);
  auto started = start_worker_pool(link, std::nullopt);
  ASSERT_TRUE(started) << started.error().message;
  auto pool = *started;
  fs::remove(link);
  auto vector = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q");
  ASSERT_FALSE(vector.has_value());
  EXPECT_EQ(vector.error().message, "Failed to spawn semantic worker: No such file or directory");
  EXPECT_TRUE(pool->used_since_recycle(WorkerRole::Semantic));
  recycle_idle_workers(*pool);
  EXPECT_FALSE(pool->used_since_recycle(WorkerRole::Semantic));
  fs::create_symlink(fs::absolute(kWorkerExe), link);
  EXPECT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value());
  fs::remove_all(dir);
}

// A worker killed from outside while idle (a crash, a user's kill) is reaped at once, not left a
// zombie, and the next call is served by a fresh worker rather than failing for its request.
TEST(WorkerPool, AWorkerThatDiedWhileIdleIsReapedAndReplacedBeforeTheNextCall) {
  auto pool = start_pool();
  const int background = pid_of(*pool, WorkerRole::Background);
  ASSERT_GT(background, 0);
  ASSERT_EQ(::kill(background, SIGSEGV), 0);
  EXPECT_TRUE(vorn::testing::wait_until([&] { return !is_child(background); }))
      << "the dead worker is still a child of the program";
  auto extracted = call_background_worker(*pool, protocol::request::Extract{"/a.pdf"});
  ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
  EXPECT_TRUE(std::holds_alternative<protocol::response::Extracted>(*extracted));
  EXPECT_NE(pid_of(*pool, WorkerRole::Background), background);
}

// A worker that stops taking requests while still running (its input gone): the request that
// finds the pipe broken never reached it, and goes once to a fresh worker.
TEST(WorkerPool, ARequestThatCouldNotBeSentGoesOnceToAFreshWorker) {
  auto pool = start_pool();
  ASSERT_TRUE(call_interactive_worker(*pool, protocol::request::ReadOutline{"/test/stop-reading"}));
  const int stopped = pid_of(*pool, WorkerRole::Interactive);
  auto outline = request_document_outline(*pool, "/docs/a.pdf");
  ASSERT_TRUE(outline.has_value()) << outline.error().message;
  EXPECT_EQ(outline->at(0).title, "/docs/a.pdf");
  EXPECT_NE(pid_of(*pool, WorkerRole::Interactive), stopped);
}

// A worker program that cannot be started (its file may no longer be run) fails the call as the
// program's fault, whichever worker it was and however often; once it can be run, calls succeed.
TEST(WorkerPool, AProgramThatCannotStartFailsItsCallsAsSuchUntilItCan) {
  const fs::path dir = vorn::testing::make_temp_folder("pool-unstartable");
  const fs::path program = dir / "vornpdf";
  std::ofstream(program) << "#!/bin/sh\nexec '" << fs::absolute(kWorkerExe).string()
                         << "' \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all);
  auto started = start_worker_pool(program, std::nullopt);
  ASSERT_TRUE(started) << started.error().message;
  auto pool = *started;
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // The background worker goes (as after an idle recycle), and its replacement cannot start.
  const int background = pid_of(*pool, WorkerRole::Background);
  ASSERT_EQ(::kill(background, SIGKILL), 0);
  ASSERT_TRUE(vorn::testing::wait_until([&] { return !is_child(background); }));
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto failed = call_background_worker(*pool, protocol::request::Extract{"/a.pdf"});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Failed to spawn worker: Permission denied");
    EXPECT_TRUE(is_worker_unstartable(failed.error()));
    EXPECT_FALSE(is_worker_lost(failed.error()));
  }
  auto lane = call_extraction_worker(*pool, 1, protocol::request::Extract{"/a.pdf"});
  ASSERT_FALSE(lane.has_value());
  EXPECT_TRUE(is_worker_unstartable(lane.error())) << lane.error().message;
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_TRUE(call_background_worker(*pool, protocol::request::Extract{"/a.pdf"}).has_value());
  EXPECT_TRUE(call_extraction_worker(*pool, 1, protocol::request::Extract{"/a.pdf"}).has_value());
  fs::remove_all(dir);
}

TEST(WorkerPool, StartFailsWhenAWorkerCannotStart) {
  auto pool = start_worker_pool("/nonexistent/vornpdf", std::nullopt);
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error().message, "No such file or directory");
}

// A pool whose workers start later (the window's, which draws first) has none running until a
// call needs one or start_waiting_workers starts the rest; a start that fails fails its call.
TEST(WorkerPool, WorkersThatStartLaterStartAtTheirFirstCallOrWhenAsked) {
  auto made = start_worker_pool(kWorkerExe, std::nullopt, WorkersStart::Later);
  ASSERT_TRUE(made) << made.error().message;
  auto pool = std::move(*made);
  EXPECT_TRUE(vorn::testing::child_pids().empty());
  EXPECT_FALSE(pool->worker_pid(WorkerRole::Interactive).has_value());
  EXPECT_FALSE(pool->worker_pid(WorkerRole::Background).has_value());
  interrupt_interactive_worker(*pool);
  recycle_idle_workers(*pool);
  EXPECT_FALSE(pool->worker_pid(WorkerRole::Background).has_value());

  auto outline = request_document_outline(*pool, "/docs/a.pdf");
  ASSERT_TRUE(outline.has_value()) << outline.error().message;
  const int interactive = pid_of(*pool, WorkerRole::Interactive);
  EXPECT_GT(interactive, 0);
  EXPECT_FALSE(pool->worker_pid(WorkerRole::Background).has_value());

  start_waiting_workers(*pool);
  EXPECT_EQ(pid_of(*pool, WorkerRole::Interactive), interactive);
  const int background = pid_of(*pool, WorkerRole::Background);
  EXPECT_GT(background, 0);
  start_waiting_workers(*pool);
  EXPECT_EQ(pid_of(*pool, WorkerRole::Background), background);
  auto extracted = call_background_worker(*pool, protocol::request::Extract{"/a.pdf"});
  ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
  EXPECT_EQ(pid_of(*pool, WorkerRole::Background), background);

  // A shut-down with a worker never started neither waits nor leaves a process.
  auto waiting = start_worker_pool(kWorkerExe, std::nullopt, WorkersStart::Later);
  ASSERT_TRUE(waiting);
  (*waiting).reset();

  auto missing = start_worker_pool("/nonexistent/vornpdf", std::nullopt, WorkersStart::Later);
  ASSERT_TRUE(missing) << missing.error().message;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto failed = call_interactive_worker(**missing, protocol::request::ReadOutline{"/a.pdf"});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Failed to spawn worker: No such file or directory");
  }
  start_waiting_workers(**missing);
  EXPECT_FALSE((*missing)->worker_pid(WorkerRole::Background).has_value());
  pool.reset();
  EXPECT_TRUE(vorn::testing::child_pids().empty());
}

TEST(WorkerPool, WorkerOverItsMemoryBudgetIsReplaced) {
  auto pool = start_pool();
  ASSERT_TRUE(request_page_words(*pool, "/test/hold-memory", 1).has_value());
  WorkerHandle& handle = WorkerPoolTestAccess::handle(*pool, WorkerRole::Interactive);
  const auto before = handle.pid();
  const std::atomic<bool> running{false};

  // Within 5 s of the last check nothing is measured, whatever the budget.
  check_worker_memory_budget(handle, running, 1);
  EXPECT_EQ(handle.pid(), before);

  handle.set_last_memory_check(handle.last_memory_check() - 6s);
  check_worker_memory_budget(handle, running, std::uint64_t{1} << 40);
  EXPECT_EQ(handle.pid(), before);

  handle.set_last_memory_check(handle.last_memory_check() - 6s);
  check_worker_memory_budget(handle, running, 32ull << 20);  // the worker holds over 64 MiB
  EXPECT_NE(handle.pid(), before);
  EXPECT_TRUE(request_page_words(*pool, "/a.pdf", 1).has_value());
}

TEST(WorkerPool, NoWorkerIsReplacedForItsMemoryOnceTheShutDownBegan) {
  // The check runs after a call, with the worker's request lock held; the shut-down waits only
  // half a second for that lock, so a replacement started here would outlive the pool.
  auto pool = start_pool();
  ASSERT_TRUE(request_page_words(*pool, "/test/hold-memory", 1).has_value());
  WorkerHandle& handle = WorkerPoolTestAccess::handle(*pool, WorkerRole::Interactive);
  const auto before = handle.pid();
  const std::atomic<bool> stopping{true};
  handle.set_last_memory_check(handle.last_memory_check() - 6s);
  check_worker_memory_budget(handle, stopping, 32ull << 20);
  EXPECT_EQ(handle.pid(), before);
  EXPECT_FALSE(handle.reaped());
  shut_down_worker_pool(*pool);
  EXPECT_TRUE(vorn::testing::child_pids().empty());
}

TEST(WorkerPool, ShutDownIsPromptAndFinal) {
  auto pool = start_pool();
  const int semantic_started =
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value();
  ASSERT_TRUE(semantic_started);
  auto long_call = std::async(std::launch::async, [&] {
    return call_background_worker(*pool, protocol::request::Extract{"/test/hang"});
  });
  // Until the long call holds the background worker.
  ASSERT_TRUE(vorn::testing::wait_until([&] { return pool->worker_busy(WorkerRole::Background); }));
  const int background = pid_of(*pool, WorkerRole::Background);

  const auto began = std::chrono::steady_clock::now();
  shut_down_worker_pool(*pool);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);

  ASSERT_EQ(long_call.wait_for(5s), std::future_status::ready);
  auto failed = long_call.get();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(is_pool_shutting_down(failed.error())) << failed.error().message;
  EXPECT_EQ(pid_of(*pool, WorkerRole::Background), background);  // not replaced
  EXPECT_FALSE(semantic_running(*pool));

  auto after = request_page_words(*pool, "/a.pdf", 1);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().message, kPoolShuttingDown);
  auto semantic = embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q");
  ASSERT_FALSE(semantic.has_value());
  EXPECT_EQ(semantic.error().message, kPoolShuttingDown);
  EXPECT_FALSE(semantic_running(*pool));
  shut_down_worker_pool(*pool);  // a second run finds nothing left to do
}

TEST(WorkerPool, RecyclingLeavesAWorkerInUseAloneAndDoesNotWaitForIt) {
  auto pool = start_pool();
  ASSERT_TRUE(
      embed_query_text(*pool, protocol::EmbeddingModel::EnglishLeafIr, "/m", "q").has_value());
  auto long_call = std::async(std::launch::async,
                              [&] { return request_page_words(*pool, "/test/slow-ms/3000", 1); });
  // Until the long call holds the interactive worker.
  ASSERT_TRUE(
      vorn::testing::wait_until([&] { return pool->worker_busy(WorkerRole::Interactive); }));
  const int interactive = pid_of(*pool, WorkerRole::Interactive);
  recycle_idle_workers(*pool);
  EXPECT_EQ(long_call.wait_for(0s), std::future_status::timeout)
      << "recycling waited for the call in flight";
  EXPECT_FALSE(semantic_running(*pool)) << "the idle semantic worker is stopped";
  EXPECT_TRUE(long_call.get().has_value());
  EXPECT_EQ(pid_of(*pool, WorkerRole::Interactive), interactive);
  EXPECT_TRUE(pool->used_since_recycle(WorkerRole::Interactive)) << "left for the next recycle";
  recycle_idle_workers(*pool);
  EXPECT_NE(pid_of(*pool, WorkerRole::Interactive), interactive);
}

TEST(WorkerPool, ReleasingTheExtractionWorkersEndsAndReapsEveryOneOfThem) {
  const auto children = [] {
    auto pids = vorn::testing::child_pids();
    std::sort(pids.begin(), pids.end());
    return pids;
  };
  auto pool = start_pool();
  const auto before = children();
  for (std::size_t lane = 1; lane <= 3; ++lane) {
    ASSERT_TRUE(call_extraction_worker(*pool, lane, protocol::request::Extract{"/a.pdf"}));
  }
  ASSERT_EQ(children().size(), before.size() + 3);

  release_extraction_workers(*pool);
  // Reaped, not left as zombies: the same processes as before the lanes started.
  EXPECT_EQ(children(), before);
  const int background = pid_of(*pool, WorkerRole::Background);
  EXPECT_TRUE(call_extraction_worker(*pool, 0, protocol::request::Extract{"/a.pdf"}));
  EXPECT_EQ(pid_of(*pool, WorkerRole::Background), background);

  // A later pass starts them again, and releases them again.
  ASSERT_TRUE(call_extraction_worker(*pool, 2, protocol::request::Extract{"/a.pdf"}));
  EXPECT_EQ(children().size(), before.size() + 1);
  release_extraction_workers(*pool);
  EXPECT_EQ(children(), before);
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
