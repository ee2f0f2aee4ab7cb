// Pure rules of the worker side: time-outs, the memory budget, the parent id and the memory
// report's step.
#include <gtest/gtest.h>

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
