#pragma once
// The engines and caches a worker process keeps for its whole life. The worker loop creates
// one WorkerEngines, empty, before its first request and hands it to every request handler;
// each member is filled by the first request that needs it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/pdf/engine.h"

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
};

}  // namespace vorn::worker
