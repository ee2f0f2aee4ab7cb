#pragma once
// The engines and caches a worker process keeps for its whole life. The worker loop creates
// one WorkerEngines, empty, before its first request and hands it to every request handler;
// each member is filled by the first request that needs it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/layout/detector.h"
#include "core/ocr/recognizer.h"
#include "core/pdf/engine.h"
#include "core/worker/ocr_engine.h"

namespace vorn::worker {

// Which file was read, and when it was last written, as stat gives it: every time a file system
// holds fits (the library's file clock ends in 2262).
struct FileStamp {
  std::int64_t mtime_secs = 0;
  std::int64_t mtime_nsecs = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// The last small document opened for a render, outline or words request, with what
// identifies the file it was read from.
struct CachedDocument {
  std::filesystem::path path;
  FileStamp modified;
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
