#pragma once
// The engines and caches a worker process keeps for its whole life. The worker loop creates
// one WorkerEngines, empty, before its first request and hands it to every request handler;
// each member is filled by the first request that needs it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/layout/detector.h"
#include "core/ocr/engine.h"
#include "core/pdf/engine.h"
#include "core/worker/ocr_engine.h"

namespace vorn::worker {

// The last small document opened for a render, outline or words request, with what
// identifies the file it was read from.
struct CachedDocument {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  pdf::Document document;
};

struct WorkerEngines {
  std::optional<CachedDocument> document_cache;
  // The bound PDF engine (this thread's MuPDF context); never cleared once set.
  std::shared_ptr<pdf::Engine> pdfium;
  // Built by the first figures request that finds the model; a failed build is retried.
  std::optional<layout::LayoutDetector> layout_detector;
  std::unique_ptr<ocr::OcrEngine> ocr_engine;
  // Set when the OCR model files were missing; never cleared in this process.
  bool ocr_init_failed = false;
  // How OCR engines are built (on the CPU, or first on the GPU).
  ocr::OcrEngineFactory create_ocr_engine = create_model_ocr_engine;
};

}  // namespace vorn::worker
