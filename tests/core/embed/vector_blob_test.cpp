#include "core/embed/vector_blob.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::embed {
namespace {

std::vector<std::int8_t> as_vector(std::span<const std::int8_t> q) { return {q.begin(), q.end()}; }

TEST(VectorBlob, QuantisesToThePeakAndRoundsHalvesAwayFromZero) {
  const std::vector<float> v{0.5f, -0.25f, 0.0f};
  const QuantizedVector q = quantize_vector_int8(v);
  EXPECT_FLOAT_EQ(q.scale, 0.5f / 127.0f);
  EXPECT_EQ(q.q, (std::vector<std::int8_t>{127, -64, 0}));
}

TEST(VectorBlob, DegenerateVectorsGiveZeroScaleAndZeroBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const std::vector<float>& v :
       std::vector<std::vector<float>>{{0.0f, 0.0f}, {1e-13f, -1e-12f}, {0.5f, inf}, {nan, nan}}) {
    const QuantizedVector q = quantize_vector_int8(v);
    EXPECT_EQ(q.scale, 0.0f);
    EXPECT_EQ(q.q, std::vector<std::int8_t>(v.size(), 0));
    EXPECT_EQ(pack_chunk_vector(v), std::vector<std::uint8_t>(4 + v.size(), 0));
  }
  EXPECT_TRUE(quantize_vector_int8({}).q.empty());
}

TEST(VectorBlob, NanIsPassedOverAndStoredAsZero) {
  const QuantizedVector q =
      quantize_vector_int8(std::vector<float>{std::numeric_limits<float>::quiet_NaN(), -2.0f});
  EXPECT_FLOAT_EQ(q.scale, 2.0f / 127.0f);
  EXPECT_EQ(q.q, (std::vector<std::int8_t>{0, -127}));
}

TEST(VectorBlob, UnitVectorPacksTo388BytesAndReadsBack) {
  std::vector<float> v(kVectorDimension);
  double norm = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = std::sin(static_cast<float>(i) * 0.37f);
    norm += double{v[i]} * v[i];
  }
  for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
  const std::vector<std::uint8_t> blob = pack_chunk_vector(v);
  ASSERT_EQ(blob.size(), 388u);
  const QuantizedVector q = quantize_vector_int8(v);
  float scale = 0;
  std::memcpy(&scale, blob.data(), 4);
  EXPECT_EQ(scale, q.scale);

  const auto view = read_chunk_vector_blob(blob);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->scale, q.scale);
  EXPECT_EQ(as_vector(view->q), q.q);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(view->q[i] * view->scale, v[i], q.scale / 2 + 1e-7f);
  }
}

TEST(VectorBlob, ReadersTakeTheOldFormAndRefuseBadScalesOrSizes) {
  std::vector<std::uint8_t> old(384, 0);
  old[0] = 0x7F;
  old[383] = 0x81;  // -127
  const auto view = read_chunk_vector_blob(old);
  ASSERT_TRUE(view);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(view->scale), 0x3c010204u);
  EXPECT_EQ(view->q[0], 127);
  EXPECT_EQ(view->q[383], -127);

  auto with_scale = [](float scale) {
    std::vector<std::uint8_t> blob(388, 1);
    std::memcpy(blob.data(), &scale, 4);
    return blob;
  };
  EXPECT_TRUE(read_chunk_vector_blob(with_scale(0.0f)));
  EXPECT_TRUE(read_chunk_vector_blob(with_scale(-0.0f)));
  EXPECT_FALSE(read_chunk_vector_blob(with_scale(-0.01f)));
  EXPECT_FALSE(read_chunk_vector_blob(with_scale(std::numeric_limits<float>::infinity())));
  EXPECT_FALSE(read_chunk_vector_blob(with_scale(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_FALSE(read_chunk_vector_blob(std::vector<std::uint8_t>(387, 0)));
  EXPECT_FALSE(read_chunk_vector_blob(std::vector<std::uint8_t>(389, 0)));
}

}  // namespace
}  // namespace vorn::embed
