#include "core/query/vector_scan.h"

#include <immintrin.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vorn::query {
namespace {

static_assert(kStoreDimension % 64 == 0, "the kernels step 64 bytes at a time");

constexpr float kExcluded = -std::numeric_limits<float>::infinity();
// Rows per unit of parallel work: a few megabytes of vectors each.
constexpr std::size_t kBlockRows = 8192;
// Below this many rows the scan stays on the calling thread.
constexpr std::size_t kParallelRows = 4 * kBlockRows;

// Writes the score of every row of a block, or kExcluded for rows whose `keep` byte is 0.
// `query_sum` is the sum of the query's bytes (the VNNI kernel needs it).
using BlockScorer = void (*)(const std::int8_t* rows, const float* scales, const std::uint8_t* keep,
                             std::size_t n, const std::int8_t* query, std::int32_t query_sum,
                             float query_scale, float* out);

// Adding +0.0 turns a negative zero into zero, so that scores compare the same way as plain
// floats and by their total order.
inline float make_score(std::int32_t dot, float query_scale, float row_scale) {
  return (static_cast<float>(dot) * query_scale) * row_scale + 0.0f;
}

std::int32_t dot_portable(const std::int8_t* a, const std::int8_t* b) {
  std::int32_t sum = 0;
  for (std::size_t k = 0; k < kStoreDimension; ++k) {
    sum += static_cast<std::int32_t>(a[k]) * static_cast<std::int32_t>(b[k]);
  }
  return sum;
}

void score_block_portable(const std::int8_t* rows, const float* scales, const std::uint8_t* keep,
                          std::size_t n, const std::int8_t* query, std::int32_t, float query_scale,
                          float* out) {
  for (std::size_t i = 0; i < n; ++i) {
    if (keep && !keep[i]) {
      out[i] = kExcluded;
      continue;
    }
    out[i] = make_score(dot_portable(rows + i * kStoreDimension, query), query_scale, scales[i]);
  }
}

__attribute__((target("avx2"))) inline std::int32_t sum_lanes_avx2(__m256i v) {
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  const __m128i pair = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  return _mm_cvtsi128_si32(_mm_add_epi32(pair, _mm_shuffle_epi32(pair, 0xB1)));
}

// maddubs multiplies unsigned by signed bytes, so the row's sign moves onto the query:
// |r| * (q * sign r). |r| is exact even for -128 (read as 128 unsigned), and negating q is exact
// because the quantised query stays within -127..127. A pair of products stays below 2^15.
__attribute__((target("avx2"))) inline std::int32_t dot_avx2(const std::int8_t* row,
                                                             const std::int8_t* query) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  for (std::size_t k = 0; k < kStoreDimension; k += 32) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + k));
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_abs_epi8(r), _mm256_sign_epi8(q, r));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pairs, ones));
  }
  return sum_lanes_avx2(acc);
}

__attribute__((target("avx2"))) void score_block_avx2(const std::int8_t* rows, const float* scales,
                                                      const std::uint8_t* keep, std::size_t n,
                                                      const std::int8_t* query, std::int32_t,
                                                      float query_scale, float* out) {
  for (std::size_t i = 0; i < n; ++i) {
    if (keep && !keep[i]) {
      out[i] = kExcluded;
      continue;
    }
    out[i] = make_score(dot_avx2(rows + i * kStoreDimension, query), query_scale, scales[i]);
  }
}

// vpdpbusd multiplies unsigned by signed bytes without saturation. Flipping the row's top bit
// reads it as r + 128, so the sum is dot(r, q) + 128 * sum(q); the second term is taken off.
// 256-bit registers: as fast as 512-bit ones on the processors that split those in two, and free
// of the 512-bit extracts whose undefined upper parts g++ warns about.
constexpr std::size_t kVnniSteps = kStoreDimension / 32;

__attribute__((target("avx2,avx512vl,avx512vnni"))) inline std::int32_t dot_vnni(
    const std::int8_t* row, const __m256i* query) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i acc0 = _mm256_setzero_si256();
  __m256i acc1 = _mm256_setzero_si256();
  for (std::size_t k = 0; k < kVnniSteps; k += 2) {
    const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * k));
    const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * k + 32));
    acc0 = _mm256_dpbusd_epi32(acc0, _mm256_xor_si256(r0, flip), query[k]);
    acc1 = _mm256_dpbusd_epi32(acc1, _mm256_xor_si256(r1, flip), query[k + 1]);
  }
  return sum_lanes_avx2(_mm256_add_epi32(acc0, acc1));
}

__attribute__((target("avx2,avx512vl,avx512vnni"))) void score_block_vnni(
    const std::int8_t* rows, const float* scales, const std::uint8_t* keep, std::size_t n,
    const std::int8_t* query, std::int32_t query_sum, float query_scale, float* out) {
  __m256i q[kVnniSteps];
  for (std::size_t k = 0; k < kVnniSteps; ++k) {
    q[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + 32 * k));
  }
  const std::int32_t offset = 128 * query_sum;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep && !keep[i]) {
      out[i] = kExcluded;
      continue;
    }
    out[i] = make_score(dot_vnni(rows + i * kStoreDimension, q) - offset, query_scale, scales[i]);
  }
}

struct Kernel {
  DotKernel id;
  BlockScorer score_block;
  const char* name;
};

bool has_vnni() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vnni");
}

const Kernel& kernel_of(DotKernel id) {
  static const Kernel kernels[] = {
      {DotKernel::Portable, score_block_portable, "portable"},
      {DotKernel::Avx2, score_block_avx2, "avx2"},
      {DotKernel::Avx512Vnni, score_block_vnni, "avx512-vnni"},
  };
  return kernels[static_cast<int>(id)];
}

const Kernel& kernel() {
  static const Kernel& chosen = kernel_of(available_dot_kernels().back());
  return chosen;
}

// Excluded rows, and the NaN that only absurd scales could make, take no part in the ranking.
inline bool counts(float score) { return score > kExcluded; }

// Higher score first; on equal scores the lower row (the lower chunk id).
inline bool ranks_before(const ScoredRow& a, const ScoredRow& b) {
  return a.score > b.score || (a.score == b.score && a.row < b.row);
}

// The best `keep` rows of a block, by ranks_before; the heap's front is the weakest kept row.
struct BlockBest {
  std::vector<ScoredRow> rows;
  std::size_t scored = 0;  // rows of the block that were not excluded
};

void collect_block_best(const float* scores, std::size_t first, std::size_t n, std::size_t keep,
                        BlockBest& best) {
  best.rows.reserve(keep);
  for (std::size_t i = 0; i < n; ++i) {
    const float s = scores[i];
    if (!counts(s)) continue;
    ++best.scored;
    const ScoredRow candidate{s, first + i};
    if (best.rows.size() < keep) {
      best.rows.push_back(candidate);
      std::push_heap(best.rows.begin(), best.rows.end(), ranks_before);
    } else if (ranks_before(candidate, best.rows.front())) {
      std::pop_heap(best.rows.begin(), best.rows.end(), ranks_before);
      best.rows.back() = candidate;
      std::push_heap(best.rows.begin(), best.rows.end(), ranks_before);
    }
  }
}

// The slow exact path: every row's page, its best chunk, then the best pages.
std::vector<ScoredRow> best_pages_exact(const VectorStore& store, const std::vector<float>& scores,
                                        std::size_t limit) {
  std::unordered_map<std::int64_t, ScoredRow> best;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (!counts(scores[i])) continue;
    auto [it, inserted] = best.try_emplace(store.page_rowids[i], ScoredRow{scores[i], i});
    if (!inserted && scores[i] > it->second.score) it->second = ScoredRow{scores[i], i};
  }
  std::vector<ScoredRow> pages;
  pages.reserve(best.size());
  for (const auto& [page, row] : best) pages.push_back(row);
  if (pages.size() > limit) {
    std::nth_element(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(limit), pages.end(),
                     ranks_before);
    pages.resize(limit);
  }
  std::sort(pages.begin(), pages.end(), ranks_before);
  return pages;
}

}  // namespace

std::vector<DotKernel> available_dot_kernels() {
  __builtin_cpu_init();
  std::vector<DotKernel> out{DotKernel::Portable};
  if (__builtin_cpu_supports("avx2")) out.push_back(DotKernel::Avx2);
  if (has_vnni()) out.push_back(DotKernel::Avx512Vnni);
  return out;
}

std::int32_t dot_int8_rows(const std::int8_t* row, const std::int8_t* query, DotKernel with) {
  std::int32_t query_sum = 0;
  for (std::size_t k = 0; k < kStoreDimension; ++k) query_sum += query[k];
  // Scales of 1 leave the sum itself, exact in a float (its size stays below 2^24).
  const float one = 1.0f;
  float out = 0.0f;
  kernel_of(with).score_block(row, &one, nullptr, 1, query, query_sum, 1.0f, &out);
  return static_cast<std::int32_t>(out);
}

const char* dot_kernel_name() { return kernel().name; }

std::vector<ScoredRow> scan_vector_store(
    const VectorStore& store, const embed::QuantizedVector& query,
    const std::optional<std::vector<std::int64_t>>& allowed_files, std::size_t limit) {
  const std::size_t n = store.size();
  if (limit == 0 || n == 0 || query.q.size() != kStoreDimension) return {};
  if (allowed_files && allowed_files->empty()) return {};

  std::vector<std::uint8_t> keep;
  if (allowed_files) {
    keep.resize(n);
    // Rows of one file usually sit together, so the last answer is mostly the next one too.
    std::int64_t last_file = 0;
    bool last_allowed = false;
    bool have_last = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t file = store.file_ids[i];
      if (!have_last || file != last_file) {
        last_allowed = std::binary_search(allowed_files->begin(), allowed_files->end(), file);
        last_file = file;
        have_last = true;
      }
      keep[i] = last_allowed ? 1 : 0;
    }
  }

  std::int32_t query_sum = 0;
  for (std::int8_t v : query.q) query_sum += v;
  const BlockScorer score_block = kernel().score_block;
  // Pages usually hold a handful of chunks, so this many best rows nearly always cover `limit`
  // distinct pages; when they do not, the exact path below scores every row again.
  const std::size_t per_block = std::min(limit, n) * 8 + 64;
  const std::size_t blocks = (n + kBlockRows - 1) / kBlockRows;
  std::vector<BlockBest> block_best(blocks);
  const auto score_rows = [&](std::size_t first, std::size_t count, float* out) {
    score_block(store.row(first), store.scales.data() + first,
                keep.empty() ? nullptr : keep.data() + first, count, query.q.data(), query_sum,
                query.scale, out);
  };
  const auto run_block = [&](std::size_t b) {
    const std::size_t first = b * kBlockRows;
    const std::size_t count = std::min(kBlockRows, n - first);
    // The scores of one block stay in the cache until its best rows are picked.
    std::array<float, kBlockRows> scores;
    score_rows(first, count, scores.data());
    collect_block_best(scores.data(), first, count, per_block, block_best[b]);
  };
  if (n < kParallelRows) {
    for (std::size_t b = 0; b < blocks; ++b) run_block(b);
  } else {
    tbb::parallel_for(std::size_t{0}, blocks, run_block);
  }

  std::vector<ScoredRow> candidates;
  bool complete = true;  // every scored row is among the candidates
  for (auto& best : block_best) {
    if (best.scored > best.rows.size()) complete = false;
    candidates.insert(candidates.end(), best.rows.begin(), best.rows.end());
  }
  // Every row among the global best `per_block` is among its block's best, so that many
  // candidates, sorted, are exactly the head of the global order. Past them rows may be missing
  // unless no block dropped any.
  const auto head =
      candidates.begin() + static_cast<std::ptrdiff_t>(std::min(per_block, candidates.size()));
  std::partial_sort(candidates.begin(), head, candidates.end(), ranks_before);

  // In best-first order the first row of a page is its best chunk.
  std::vector<ScoredRow> pages;
  std::unordered_set<std::int64_t> seen;
  const auto walk = [&](auto from, auto to) {
    for (auto it = from; it != to && pages.size() < limit; ++it) {
      if (seen.insert(store.page_rowids[it->row]).second) pages.push_back(*it);
    }
  };
  walk(candidates.begin(), head);
  if (pages.size() == limit) return pages;
  if (complete) {
    std::sort(head, candidates.end(), ranks_before);
    walk(head, candidates.end());
    return pages;
  }
  std::vector<float> scores(n);
  for (std::size_t first = 0; first < n; first += kBlockRows) {
    score_rows(first, std::min(kBlockRows, n - first), scores.data() + first);
  }
  return best_pages_exact(store, scores, limit);
}

}  // namespace vorn::query
