// Pure rules of the worker side: time-outs, the memory budget, the parent id and the memory
// report's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/mem/memory_report.h"
#include "core/worker/worker_main.h"
#include "core/worker_pool/client.h"
#include "core/worker_pool/pool.h"
#include "tests/support/files.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1ull << 20;

fs::path sparse_file(const fs::path& dir, const std::string& name, std::uint64_t size) {
  const fs::path p = dir / name;
  std::ofstream(p).put('x');
  fs::resize_file(p, size);
  return p;
}

TEST(WorkerTimeouts, FollowTheRequestKindAndFileSizes) {
  const fs::path dir = vorn::testing::make_temp_folder("timeouts");
  const fs::path ten = sparse_file(dir, "ten.pdf", 10 * kMiB);
  const fs::path huge = sparse_file(dir, "huge.pdf", 3ull << 30);
  std::vector<fs::path> two_hundred;
  for (int i = 0; i < 200; ++i) {
    two_hundred.push_back(sparse_file(dir, std::to_string(i) + ".pdf", kMiB));
  }
  struct Case {
    const char* name;
    protocol::WorkerRequest request;
    int seconds;
  };
  const Case cases[] = {
      {"extract 10 MiB", protocol::request::Extract{ten}, 62},
      {"extract 3 GiB", protocol::request::Extract{huge}, 600},
      {"extract missing", protocol::request::Extract{dir / "missing.pdf"}, 60},
      {"ocr 3 pages", protocol::request::Ocr{ten, {1, 2, 3}, 300, {}}, 135},
      {"ocr no pages", protocol::request::Ocr{ten, {}, 300, {}}, 45},
      {"render", protocol::request::Render{ten, 1, 72, 100, {}, false, false}, 10},
      {"read-info 200 x 1 MiB", protocol::request::ReadInfo{two_hundred}, 600},
      {"read-info empty", protocol::request::ReadInfo{}, 5},
      {"read-info missing and 10 MiB", protocol::request::ReadInfo{{dir / "missing.pdf", ten}}, 12},
      {"embed query",
       protocol::request::Embed{protocol::EmbeddingModel::EnglishLeafIr, dir, {"q"}, true}, 30},
      {"embed passages",
       protocol::request::Embed{protocol::EmbeddingModel::EnglishLeafIr, dir, {"p"}, false}, 120},
      {"rerank", protocol::request::Rerank{protocol::EmbeddingModel::EnglishLeafIr, dir, "q", {}},
       30},
      {"outline", protocol::request::ReadOutline{ten}, 10},
      {"words", protocol::request::ReadWords{ten, 1}, 10},
      {"figures 4 pages",
       protocol::request::DetectFigures{ten, std::vector<protocol::FigurePageRequest>(4)}, 60},
      {"figures no pages", protocol::request::DetectFigures{ten, {}}, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_request_timeout(c.request).count(), c.seconds) << c.name;
  }
  fs::remove_all(dir);
}

TEST(WorkerMemoryBudget, FollowsInstalledAndAvailableMemory) {
  const std::uint64_t GiB = 1ull << 30;
  EXPECT_EQ(worker_memory_budget(platform::SystemMemory{16 * GiB, 8 * GiB}), 2576980365ull);
  EXPECT_EQ(worker_memory_budget(platform::SystemMemory{8 * GiB, 1 * GiB}), 357913941ull);
  EXPECT_EQ(worker_memory_budget(platform::SystemMemory{4 * GiB, GiB / 2}), 256 * kMiB);
  EXPECT_EQ(worker_memory_budget(std::nullopt), 512 * kMiB);
  auto here = platform::system_memory();
  ASSERT_TRUE(here.has_value());
  EXPECT_GT(here->total, 0u);
  EXPECT_LE(here->available, here->total);
}

// All workers together stay within a quarter of the installed memory and 3 GiB: a small
// machine with many cores gets fewer lanes, a large one no more than the cap allows; the lanes at
// their ceilings and the interactive worker drawing beside them stay within the bound.
TEST(WorkerMemoryPlan, TheWorkersTogetherStayWithinAQuarterOfTheMachineAndThreeGiB) {
  constexpr std::uint64_t GiB = 1ull << 30;
  struct Case {
    const char* name;
    std::optional<platform::SystemMemory> memory;
    unsigned cores;
    std::uint64_t bound_mib, draw_mib;
    std::size_t lanes;
    std::uint64_t ceiling_mib;
  };
  const Case cases[] = {
      {"8 GiB laptop, 16 threads", platform::SystemMemory{8 * GiB, 5 * GiB}, 16, 2048, 341, 11,
       102},
      {"64 GiB machine, 16 cores", platform::SystemMemory{64 * GiB, 60 * GiB}, 16, 3072, 512, 16,
       109},
      {"64 GiB machine, 4 cores", platform::SystemMemory{64 * GiB, 60 * GiB}, 4, 3072, 512, 4, 580},
      {"2 GiB machine, 4 cores", platform::SystemMemory{2 * GiB, GiB}, 4, 512, 128, 2, 120},
      {"unknown memory", std::nullopt, 8, 1024, 170, 5, 113},
      {"no cores reported", platform::SystemMemory{16 * GiB, 8 * GiB}, 0, 3072, 512, 1, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkerMemoryPlan plan = plan_worker_memory(c.memory, c.cores);
    EXPECT_EQ(plan.bound / kMiB, c.bound_mib);
    EXPECT_EQ(plan.draw_ceiling / kMiB, c.draw_mib);
    EXPECT_EQ(plan.extraction_lanes, c.lanes);
    EXPECT_EQ(plan.extraction_ceiling / kMiB, c.ceiling_mib);
    EXPECT_LE(plan.extraction_share() + plan.draw_ceiling + kWorkerBaseBytes, plan.bound);
    // One worker holding all it may, a long document's tables included, beside the interactive
    // worker drawing a page, stays within the bound too; and it holds at least one page's reading.
    EXPECT_LE(plan.worker_ceiling + plan.draw_ceiling + 2 * kWorkerBaseBytes, plan.bound);
    EXPECT_GE(plan.worker_ceiling, std::max(plan.extraction_ceiling, plan.draw_ceiling));
  }
  EXPECT_EQ(
      describe_worker_memory_plan(plan_worker_memory(platform::SystemMemory{8 * GiB, 5 * GiB}, 16)),
      "workers' memory bound 2048 MiB (a quarter of 8.0 GiB, at most 3072 MiB): 11 "
      "extraction lanes of 102 MiB, 341 MiB for a page draw");
}

TEST(WorkerParentPid, OnlyPlainDecimalNumbersNameAParent) {
  EXPECT_EQ(parse_parent_pid("1234"), 1234u);
  EXPECT_EQ(parse_parent_pid("+1234"), 1234u);
  EXPECT_EQ(parse_parent_pid("4294967295"), 4294967295u);
  EXPECT_EQ(parse_parent_pid("0"), 0u) << "a number, though no parent can bear it";
  for (const char* bad : {"", "-1", "12a", " 12", "+", "4294967296", "99999999999", "++1"}) {
    EXPECT_EQ(parse_parent_pid(bad), std::nullopt) << bad;
  }
}

TEST(MemoryReport, LogsOnlyAfterAMoveOfEightMiBFromTheLastReport) {
  EXPECT_TRUE(mem::report_memory_figure("worker up", 100 * kMiB));
  EXPECT_FALSE(mem::report_memory_figure("worker after render", 105 * kMiB));
  EXPECT_TRUE(mem::report_memory_figure("worker after render", 109 * kMiB));
  EXPECT_FALSE(mem::report_memory_figure("worker after render", 101 * kMiB + 1));
  EXPECT_TRUE(mem::report_memory_figure("worker after render", 101 * kMiB));
  EXPECT_TRUE(platform::current_process_private_bytes().has_value());
}

}  // namespace
}  // namespace vorn::worker
