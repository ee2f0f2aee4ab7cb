#pragma once
// The self-check's test document: page 1 with a real text layer, page 2 a picture of text made
// by rendering a temporary one-page PDF in the interactive worker. Every word, number and place
// in it serves a later check of the self-check; change them together.
#include <filesystem>
#include <string>

#include "core/cli/worker_io.h"
#include "core/error.h"
#include "core/worker_pool/pool.h"

namespace vorn::cli {

// The one-page document whose rendering becomes page 2.
std::string build_scan_source_pdf();
// The two-page sample with `scan` as page 2's picture.
std::string build_selfcheck_sample_pdf(const RgbImage& scan);

// Writes the sample to `sample_path`; its temporary companion ("<stem>.tmp_scan.pdf" in the same
// folder) is removed afterwards. A render that does not answer with a page stops the run.
Result<void> build_selfcheck_pdfs(const std::filesystem::path& sample_path,
                                  worker::WorkerPool& pool);

}  // namespace vorn::cli
