// How many extractions the first pass keeps in flight: the memory budget and the files too large
// to share a pass.
#include "core/indexer/extraction_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::indexer {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(ExtractionPlan, AStreamedFileCostsNoMoreThanTheLargestFileReadWhole) {
  EXPECT_LT(estimate_extraction_bytes(100 * 1024), estimate_extraction_bytes(10 * kMiB));
  EXPECT_EQ(estimate_extraction_bytes(kOwnPassFileBytes), estimate_extraction_bytes(2 * kGiB));
}

// Each case starts the files of `running` in order and then asks about `next`.
TEST(ExtractionPlan, AdmissionKeepsLanesBudgetAndLargeFilesApart) {
  struct Case {
    const char* what;
    std::size_t lanes;
    std::uint64_t budget;
    std::vector<std::uint64_t> running;
    std::uint64_t next;
    bool admitted;
  };
  const std::uint64_t small = 200 * 1024;
  const std::uint64_t large = kOwnPassFileBytes + 1;
  const std::uint64_t roomy = 64 * kGiB;
  const std::uint64_t two_small = 2 * estimate_extraction_bytes(small);
  const std::vector<Case> cases = {
      {"the first file always starts", 4, 0, {}, small, true},
      {"a large file starts when nothing else runs", 4, roomy, {}, large, true},
      {"a free lane takes a small file", 4, roomy, {small, small}, small, true},
      {"no lane free", 2, roomy, {small, small}, small, false},
      {"a large file waits for the others to end", 4, roomy, {small}, large, false},
      {"nothing joins a large file", 4, roomy, {large}, small, false},
      {"the budget holds two small files", 4, two_small, {small}, small, true},
      {"but not three", 4, two_small, {small, small}, small, false},
      {"a file exactly at the own-pass size still shares",
       4,
       roomy,
       {small},
       kOwnPassFileBytes,
       true},
  };
  for (const Case& c : cases) {
    ExtractionAdmission admission(c.lanes, c.budget);
    for (std::uint64_t size : c.running) admission.started(size);
    EXPECT_EQ(admission.may_start(c.next), c.admitted) << c.what;
  }
}

TEST(ExtractionPlan, AFinishedFileGivesItsLaneAndItsShareBack) {
  const std::uint64_t small = 200 * 1024;
  const std::uint64_t large = kOwnPassFileBytes * 2;
  ExtractionAdmission admission(2, 2 * estimate_extraction_bytes(small));
  admission.started(small);
  admission.started(small);
  EXPECT_FALSE(admission.may_start(small));
  admission.finished(small);
  EXPECT_TRUE(admission.may_start(small));
  admission.finished(small);
  EXPECT_EQ(admission.in_flight(), 0u);

  admission.started(large);
  EXPECT_FALSE(admission.may_start(small));
  admission.finished(large);
  EXPECT_TRUE(admission.may_start(small));
  admission.started(small);
  admission.started(small);
  EXPECT_EQ(admission.in_flight(), 2u);
}

}  // namespace
}  // namespace vorn::indexer
