#pragma once
// The hot loop of search by meaning: the quantised query against every row of the vector store,
// the best chunk of each page, and the best pages. Integer dot products over the contiguous rows
// (AVX-512 VNNI or AVX2 when the processor has them), spread over the cores for large stores.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/query/vector_store.h"

namespace vorn::query {

// One page's best chunk: its similarity and its store row.
struct ScoredRow {
  float score = 0.0f;
  std::size_t row = 0;
};

// The dot-product kernels; the scan uses the last one this processor has.
enum class DotKernel { Portable, Avx2, Avx512Vnni };
std::vector<DotKernel> available_dot_kernels();

// The sum of the products of two rows of kStoreDimension signed bytes, by one kernel. The
// query's bytes must lie within -127..127 (as quantize_vector_int8 makes them).
std::int32_t dot_int8_rows(const std::int8_t* row, const std::int8_t* query, DotKernel with);

// The best `limit` pages, best first, each with its best chunk (on equal scores the lower chunk
// id). Rows of files outside `allowed_files` (sorted ascending) are skipped when it is given.
// `query` must hold kStoreDimension bytes.
std::vector<ScoredRow> scan_vector_store(
    const VectorStore& store, const embed::QuantizedVector& query,
    const std::optional<std::vector<std::int64_t>>& allowed_files, std::size_t limit);

// The name of the kernel the scan runs: "avx512-vnni", "avx2" or "portable".
const char* dot_kernel_name();

}  // namespace vorn::query
