#pragma once
// The small embedding and reranking models that tests/fixtures/embed/make_models.py writes, and
// the values the tests expect from them, computed here from the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/embed/tokenizer.h"
#include "support/loopback_server.h"
#include "tests/support/fixture_script.h"

namespace vorn::embed::testing {

// The folder with every generated model, written once per test program. The runtime library
// is taken from the resource folder, as a worker started by the program would.
inline const std::filesystem::path& generated_models() {
  static const std::filesystem::path folder = [] {
    setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
    const std::filesystem::path out = vorn::testing::make_temp_folder("embed-models");
    if (!vorn::testing::run_fixture_script("embed/make_models.py", {out.string()})) {
      throw std::runtime_error("make_models.py failed");
    }
    return out;
  }();
  return folder;
}

inline float table_value(std::uint32_t v, std::size_t h) {
  return static_cast<float>(static_cast<int>((v * 31 + h * 17) % 23) - 11) / 11.0f;
}

inline float head_value(int factor, std::size_t i) {
  return static_cast<float>(static_cast<int>((i * factor) % 13) - 6) / 6.0f;
}

// Token ids and type ids as the models receive them.
inline std::vector<Encoding> encode_for_model(const std::filesystem::path& tokenizer_file,
                                              std::size_t max_tokens,
                                              const std::vector<std::string>& texts,
                                              const std::string* query = nullptr) {
  auto t = Tokenizer::from_file(tokenizer_file);
  if (!t) throw std::runtime_error(t.error().message);
  t->set_truncation(TruncationParams{max_tokens});
  if (!query) return t->encode_batch(texts, true).value();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& p : texts) pairs.emplace_back(*query, p);
  return t->encode_pair_batch(pairs, true).value();
}

inline std::vector<float> normalized_first_384(std::vector<double> v) {
  v.resize(384);
  double sum = 0;
  for (double x : v) sum += x * x;
  const double length = std::max(std::sqrt(sum), 1e-12);
  std::vector<float> out;
  for (double x : v) out.push_back(static_cast<float>(x / length));
  return out;
}

// The mean-pooled vector of "embed_sentence" for one encoding.
inline std::vector<float> expected_sentence_vector(const Encoding& e) {
  std::vector<double> sum(384, 0.0);
  for (std::uint32_t id : e.ids) {
    for (std::size_t h = 0; h < 384; ++h) sum[h] += table_value(id, h);
  }
  for (double& x : sum) x /= static_cast<double>(e.ids.size());
  return normalized_first_384(sum);
}

inline void expect_near(const std::vector<float>& a, const std::vector<float>& b,
                        float tolerance = 1e-5f) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(a[i], b[i], tolerance) << "at " << i;
  }
}

}  // namespace vorn::embed::testing
