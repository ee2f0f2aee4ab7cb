#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/search.h"
#include "core/worker_pool/pool.h"

namespace vorn::app {
namespace {

// A zone with daylight-saving time written as a POSIX rule, so the test needs no time-zone
// database: UTC-4 in winter, UTC-3 from the second Sunday of September at 00:00 (that midnight
// does not exist) to the first Sunday of April at 01:00 (00:00 to 01:00 happens twice).
constexpr const char* kDstZone = "AAA4BBB,M9.2.0/0,M4.1.0/1";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

std::int64_t utc(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  return static_cast<std::int64_t>(timegm(&tm));
}

TEST(DateRanges, LocalCalendarBoundsAcrossDaylightSavingChanges) {
  ScopedTimeZone zone(kDstZone);
  struct Case {
    const char* what;
    std::int64_t now;
    int choice;
    std::optional<std::int64_t> want;
  };
  const std::vector<Case> cases{
      {"today, summer time", utc(2024, 3, 10, 15), 1, utc(2024, 3, 10, 3)},
      {"week from a Sunday", utc(2024, 3, 10, 15), 2, utc(2024, 3, 4, 3)},
      {"week on its Monday", utc(2024, 3, 4, 15), 2, utc(2024, 3, 4, 3)},
      {"month", utc(2024, 3, 10, 15), 3, utc(2024, 3, 1, 3)},
      {"month on its first day", utc(2024, 3, 1, 15), 3, utc(2024, 3, 1, 3)},
      {"year", utc(2024, 7, 10, 16), 4, utc(2024, 1, 1, 3)},
      {"today, winter time", utc(2024, 7, 10, 16), 1, utc(2024, 7, 10, 4)},
      {"skipped midnight gives 01:00", utc(2024, 9, 8, 15), 1, utc(2024, 9, 8, 4)},
      {"twice-shown midnight gives the earlier", utc(2024, 4, 7, 16), 1, utc(2024, 4, 7, 3)},
      {"week over the skipped midnight", utc(2024, 9, 10, 15), 2, utc(2024, 9, 9, 3)},
      {"any", utc(2024, 3, 10, 15), 0, std::nullopt},
      {"unknown choice", utc(2024, 3, 10, 15), 5, std::nullopt},
      {"negative choice", utc(2024, 3, 10, 15), -1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_date_filter_range(c.choice, static_cast<std::time_t>(c.now)), c.want)
        << c.what;
  }
}

TEST(DateRanges, RefinePanelChoicesBecomeFilters) {
  ScopedTimeZone zone(kDstZone);
  const std::time_t now = static_cast<std::time_t>(utc(2024, 3, 10, 15));
  RefineChoices choices;
  choices.modified = 1;
  choices.created = 4;
  choices.pages = 3;
  choices.size = 1;
  choices.author = "  Lee ";
  auto filters = build_refine_filters(choices, now);
  EXPECT_EQ(filters.modified_since, utc(2024, 3, 10, 3));
  EXPECT_EQ(filters.created_since, utc(2024, 1, 1, 3));
  EXPECT_EQ(filters.min_pages, 101u);
  EXPECT_FALSE(filters.max_pages);
  EXPECT_FALSE(filters.min_size_bytes);
  EXPECT_EQ(filters.max_size_bytes, 1'048'575);
  EXPECT_EQ(filters.author, "Lee");

  choices = {};
  choices.pages = 2;
  choices.size = 3;
  choices.author = "   ";
  filters = build_refine_filters(choices, now);
  EXPECT_EQ(filters.min_pages, 11u);
  EXPECT_EQ(filters.max_pages, 100u);
  EXPECT_EQ(filters.min_size_bytes, 10'485'761);
  EXPECT_FALSE(filters.author);
  EXPECT_FALSE(filters.modified_since);

  choices = {};
  choices.size = 2;
  choices.pages = -1;
  filters = build_refine_filters(choices, now);
  EXPECT_EQ(filters.min_size_bytes, 1'048'576);
  EXPECT_EQ(filters.max_size_bytes, 10'485'760);
  EXPECT_FALSE(filters.min_pages);
}

TEST(SearchLimits, ResultLimitIsHeldToWhatTheCoreAccepts) {
  EXPECT_EQ(clamp_result_limit(0), 1u);
  EXPECT_EQ(clamp_result_limit(-5), 1u);
  EXPECT_EQ(clamp_result_limit(500), 500u);
  EXPECT_EQ(clamp_result_limit(2000), 2000u);
  EXPECT_EQ(clamp_result_limit(1'000'000), 2000u);
}

TEST(SearchLimits, RerankMemoryBudgetFromTheSystemsMemory) {
  constexpr std::uint64_t MiB = 1024ull * 1024;
  constexpr std::uint64_t GiB = 1024 * MiB;
  EXPECT_EQ(worker::worker_memory_budget(platform::SystemMemory{16 * GiB, 6 * GiB}),
            2'147'483'648ull);
  EXPECT_EQ(worker::worker_memory_budget(platform::SystemMemory{8 * GiB, 2 * GiB}), 715'827'882ull);
  EXPECT_EQ(worker::worker_memory_budget(platform::SystemMemory{4 * GiB, 1 * GiB}), 357'913'941ull);
  EXPECT_EQ(worker::worker_memory_budget(platform::SystemMemory{16 * GiB, 600 * MiB}), 256 * MiB);
}

}  // namespace
}  // namespace vorn::app
