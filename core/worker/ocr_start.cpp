#include "core/worker/ocr_start.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/config/app_folders.h"
#include "core/log/log.h"
#include "core/ort/runtime_folder.h"
#include "core/unicode/unicode.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

std::string read_marker(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::uint32_t parse_ocr_gpu_attempts(std::string_view marker, std::string_view stamp) {
  const std::size_t blank = marker.find(' ');
  if (blank == std::string_view::npos || marker.substr(0, blank) != stamp) return 0;
  std::string_view count = unicode::trim(marker.substr(blank + 1));
  if (count.starts_with('+')) count.remove_prefix(1);
  if (count.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : count) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

Result<void> ensure_ocr_engine(WorkerEngines& engines) {
  if (engines.ocr_engine) return {};
  if (engines.ocr_init_failed) return make_error("OCR initialization previously failed");
  const fs::path models = ort::locate_runtime_resources() / ort::kModelsFolder;
  for (std::string_view file : {kDetectionModelFile, kRecognitionModelFile, kOcrDictionaryFile}) {
    std::error_code ec;
    (void)fs::status(models / file, ec);
    if (ec || !fs::exists(models / file)) {
      engines.ocr_init_failed = true;
      return make_error("OCR models not found in " + models.string() +
                        ". Run fetch-runtime first.");
    }
  }
  ort::init_onnx_runtime();

  bool gpu_first = true;
  const char* choice = std::getenv(std::string(kOcrGpuVariable).c_str());
  if (choice && unicode::is_valid_utf8(choice)) {
    gpu_first = std::string_view(choice) != "0";
  } else if (auto path = config::get_ocr_gpu_attempts_path()) {
    const std::string stamp = make_ocr_runtime_stamp();
    const std::uint32_t count = parse_ocr_gpu_attempts(read_marker(*path), stamp);
    if (count >= kOcrGpuAttemptLimit) {
      gpu_first = false;
    } else {
      // Counted before the attempt, so an attempt that ends the process stays counted.
      config::write_ocr_gpu_attempts(*path, stamp, count + 1);
    }
  }

  Result<std::unique_ptr<ocr::OcrEngine>> engine = make_error("no OCR engine factory");
  if (engines.create_ocr_engine) {
    if (gpu_first) {
      engine = engines.create_ocr_engine(models, true);
      if (!engine) {
        // The GPU failed with an error: it is not tried again until the runtime changes.
        log::get("vornpdf::ocr")
            ->warn("OCR on the GPU unavailable, using the CPU: {}", engine.error().message);
        retire_ocr_gpu_attempts();
        engine = engines.create_ocr_engine(models, false);
      }
    } else {
      engine = engines.create_ocr_engine(models, false);
    }
  }
  if (!engine) return std::unexpected(engine.error());
  engines.ocr_engine = std::move(*engine);
  return {};
}

}  // namespace vorn::worker
