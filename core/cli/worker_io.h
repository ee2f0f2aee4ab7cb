#pragma once
// The worker requests of the command-line modes that make their own test images: render the
// first page of a PDF to packed RGB, and ask the indexer's worker for OCR of the first page.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.h"
#include "core/protocol/messages.h"
#include "core/worker_pool/pool.h"

namespace vorn::cli {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // R, G, B a pixel, rows from the top
};

// Drops the alpha byte of every pixel (not blended).
std::vector<std::uint8_t> rgba_to_rgb(std::span<const std::uint8_t> rgba);

// Both render page 1 at 150 dpi (longer side at most 2200 pixels) on the interactive worker and
// stop the run on any answer but a rendered page; only their stop messages differ.
RgbImage render_scan_source_page(worker::WorkerPool& pool, const std::filesystem::path& pdf);
RgbImage rasterize_first_page(worker::WorkerPool& pool, const std::filesystem::path& pdf);

// OCR of page 1 at 150 dpi on the background worker; the answer whatever its kind.
Result<protocol::WorkerResponse> request_bench_ocr(worker::WorkerPool& pool,
                                                   const std::filesystem::path& pdf);

}  // namespace vorn::cli
