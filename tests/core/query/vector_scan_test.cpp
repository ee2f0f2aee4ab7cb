#include "core/query/vector_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace vorn::query {
namespace {

using Vec = std::vector<float>;

Vec random_unit(std::mt19937& rng) {
  std::normal_distribution<float> normal;
  Vec v(kStoreDimension);
  double norm = 0;
  for (float& x : v) {
    x = normal(rng);
    norm += double(x) * x;
  }
  for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
  return v;
}

// A unit vector close to `base`: `mix` of noise.
Vec near(const Vec& base, float mix, std::mt19937& rng) {
  Vec noise = random_unit(rng);
  Vec v(kStoreDimension);
  double norm = 0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    v[k] = base[k] + mix * noise[k];
    norm += double(v[k]) * v[k];
  }
  for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
  return v;
}

double dot(const Vec& a, const Vec& b) {
  double s = 0;
  for (std::size_t k = 0; k < a.size(); ++k) s += double(a[k]) * b[k];
  return s;
}

struct Fixture {
  VectorStore store;
  std::vector<Vec> floats;  // the vectors before quantisation, by row

  void add(std::int64_t page, std::int64_t file, const Vec& v) {
    const auto q = embed::quantize_vector_int8(v);
    store.chunk_ids.push_back(static_cast<std::int64_t>(store.size()) + 1);
    store.page_rowids.push_back(page);
    store.file_ids.push_back(file);
    store.byte_ranges.emplace_back(0, 1);
    store.scales.push_back(q.scale);
    store.values.insert(store.values.end(), q.q.begin(), q.q.end());
    floats.push_back(v);
  }
};

// The best pages by the float vectors themselves: (page, best score), best first.
std::vector<std::pair<std::int64_t, double>> float_reference(const Fixture& f, const Vec& query) {
  std::map<std::int64_t, double> best;
  for (std::size_t i = 0; i < f.floats.size(); ++i) {
    const double s = dot(f.floats[i], query);
    auto [it, fresh] = best.try_emplace(f.store.page_rowids[i], s);
    if (!fresh) it->second = std::max(it->second, s);
  }
  std::vector<std::pair<std::int64_t, double>> out(best.begin(), best.end());
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
  return out;
}

TEST(DotKernels, AgreeWithPlainArithmeticOnExtremeAndRandomBytes) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> any_byte(-128, 127), query_byte(-127, 127);
  std::vector<std::pair<std::vector<std::int8_t>, std::vector<std::int8_t>>> cases;
  cases.emplace_back(std::vector<std::int8_t>(kStoreDimension, -128),
                     std::vector<std::int8_t>(kStoreDimension, -127));
  cases.emplace_back(std::vector<std::int8_t>(kStoreDimension, -128),
                     std::vector<std::int8_t>(kStoreDimension, 127));
  cases.emplace_back(std::vector<std::int8_t>(kStoreDimension, 127),
                     std::vector<std::int8_t>(kStoreDimension, 127));
  for (int n = 0; n < 50; ++n) {
    std::vector<std::int8_t> row(kStoreDimension), query(kStoreDimension);
    for (auto& b : row) b = static_cast<std::int8_t>(any_byte(rng));
    for (auto& b : query) b = static_cast<std::int8_t>(query_byte(rng));
    cases.emplace_back(row, query);
  }
  for (DotKernel kernel : available_dot_kernels()) {
    for (const auto& [row, query] : cases) {
      std::int32_t expected = 0;
      for (std::size_t k = 0; k < kStoreDimension; ++k) expected += row[k] * query[k];
      ASSERT_EQ(dot_int8_rows(row.data(), query.data(), kernel), expected)
          << "kernel " << static_cast<int>(kernel);
    }
  }
}

// Random pages of three chunks scattered over the store (large enough to run in parallel),
// with a few planted pages close to the query.
TEST(VectorScan, BestPagesFollowTheFloatReferenceBeyondQuantisationError) {
  std::mt19937 rng(42);
  const std::size_t pages = 14'000;
  std::vector<std::int64_t> page_of_row;
  for (std::size_t p = 0; p < pages; ++p) {
    for (int c = 0; c < 3; ++c) page_of_row.push_back(static_cast<std::int64_t>(p) + 1);
  }
  std::shuffle(page_of_row.begin(), page_of_row.end(), rng);
  const Vec query = random_unit(rng);
  Fixture f;
  for (std::size_t i = 0; i < page_of_row.size(); ++i) {
    const std::int64_t page = page_of_row[i];
    f.add(page, page % 97, page <= 12 ? near(query, 0.3f + 0.15f * page, rng) : random_unit(rng));
  }

  // The largest difference between a quantised score and its float score bounds the error.
  const auto q = embed::quantize_vector_int8(query);
  double error = 0;
  for (std::size_t i = 0; i < f.floats.size(); ++i) {
    std::int32_t d = 0;
    for (std::size_t k = 0; k < kStoreDimension; ++k) d += f.store.row(i)[k] * q.q[k];
    error = std::max(error,
                     std::abs(double(d) * q.scale * f.store.scales[i] - dot(f.floats[i], query)));
  }

  const std::size_t limit = 20;
  const auto got = scan_vector_store(f.store, q, std::nullopt, limit);
  const auto want = float_reference(f, query);
  ASSERT_EQ(got.size(), limit);
  std::map<std::int64_t, double> reference(want.begin(), want.end());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::int64_t page = f.store.page_rowids[got[k].row];
    // The score is the page's best chunk, close to its float score.
    EXPECT_NEAR(got[k].score, reference[page], error + 1e-6);
    if (k > 0) {
      const std::int64_t before = f.store.page_rowids[got[k - 1].row];
      EXPECT_GE(got[k - 1].score, got[k].score);
      if (reference[before] - reference[page] < -2 * error) {
        ADD_FAILURE() << "page " << page << " ranks below page " << before;
      }
    }
  }
  // Every page well inside the reference's best `limit` is found, the planted ones first.
  for (std::size_t k = 0; k < limit; ++k) {
    if (want[k].second - want[limit].second <= 2 * error) continue;
    const bool found = std::any_of(got.begin(), got.end(), [&](const ScoredRow& r) {
      return f.store.page_rowids[r.row] == want[k].first;
    });
    EXPECT_TRUE(found) << "page " << want[k].first;
  }
  for (std::int64_t planted = 1; planted <= 3; ++planted) {
    EXPECT_EQ(f.store.page_rowids[got[planted - 1].row], planted);
  }
}

TEST(VectorScan, PageOfManyChunksStillLeavesRoomForOtherPages) {
  // One page holds almost every row, and all of them beat the other pages.
  std::mt19937 rng(3);
  const Vec query = random_unit(rng);
  Fixture f;
  for (int i = 0; i < 40'000; ++i) f.add(1, 1, near(query, 0.2f, rng));
  for (std::int64_t p = 2; p <= 9; ++p) f.add(p, 1, near(query, 0.5f * p, rng));
  const auto got = scan_vector_store(f.store, embed::quantize_vector_int8(query), std::nullopt, 5);
  ASSERT_EQ(got.size(), 5u);
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(f.store.page_rowids[got[k].row], static_cast<std::int64_t>(k) + 1);
  }
}

TEST(VectorScan, EqualChunksOfOnePageTakeTheLowerChunkId) {
  std::mt19937 rng(5);
  const Vec v = random_unit(rng);
  Fixture f;
  f.add(7, 1, random_unit(rng));
  f.add(7, 1, v);
  f.add(8, 1, random_unit(rng));
  f.add(7, 1, v);
  const auto got = scan_vector_store(f.store, embed::quantize_vector_int8(v), std::nullopt, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].row, 1u);
}

TEST(VectorScan, AllowedFilesLimitTheRows) {
  std::mt19937 rng(9);
  const Vec query = random_unit(rng);
  Fixture f;
  for (std::int64_t p = 1; p <= 30; ++p) f.add(p, p % 3, near(query, 0.1f * p, rng));
  const auto q = embed::quantize_vector_int8(query);

  EXPECT_EQ(scan_vector_store(f.store, q, std::nullopt, 100).size(), 30u);
  EXPECT_TRUE(scan_vector_store(f.store, q, std::vector<std::int64_t>{}, 100).empty());
  EXPECT_TRUE(scan_vector_store(f.store, q, std::vector<std::int64_t>{5}, 100).empty());
  const auto only = scan_vector_store(f.store, q, std::vector<std::int64_t>{0, 2}, 100);
  ASSERT_EQ(only.size(), 20u);
  for (const auto& r : only) EXPECT_NE(f.store.file_ids[r.row], 1);
  EXPECT_EQ(f.store.page_rowids[only[0].row], 2);  // page 1 is in file 1

  EXPECT_TRUE(scan_vector_store(VectorStore{}, q, std::nullopt, 10).empty());
  EXPECT_TRUE(scan_vector_store(f.store, q, std::nullopt, 0).empty());
}

TEST(VectorScan, ZeroScaleRowsScoreZero) {
  Fixture f;
  std::mt19937 rng(2);
  const Vec query = random_unit(rng);
  Vec opposite = query;
  for (float& x : opposite) x = -x;
  f.add(1, 1, opposite);  // a negative sum times a zero scale
  f.store.scales[0] = 0.0f;
  const auto got = scan_vector_store(f.store, embed::quantize_vector_int8(query), std::nullopt, 3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].score, 0.0f);
  EXPECT_FALSE(std::signbit(got[0].score));
}

}  // namespace
}  // namespace vorn::query
