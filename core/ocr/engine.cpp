#include "core/ocr/engine.h"

#include <system_error>

#include "core/config/app_folders.h"
#include "core/log/log.h"
#include "core/worker/resources.h"

namespace vorn::ocr {

namespace fs = std::filesystem;

Result<std::unique_ptr<OcrEngine>> create_ocr_engine(const fs::path& models_folder, bool on_gpu) {
  if (on_gpu) return make_error(std::string(kNoGpuAdapter));
  // Text detection and line recognition on the CPU come with the OCR models' own module.
  return make_error("the OCR recogniser is not part of this build (models in " +
                    models_folder.string() + ")");
}

std::string make_ocr_runtime_stamp() {
  std::error_code ec;
  const auto size =
      fs::file_size(worker::locate_runtime_resources() / worker::kOnnxRuntimeFile, ec);
  return std::string(VORN_APP_VERSION) + "-" + std::to_string(ec ? 0 : size);
}

Result<std::vector<worker::OcrWordBox>> ocr_page_image(OcrEngine& engine, const RgbImage& image) {
  auto boxes = engine.read_image(image);
  if (boxes && engine.on_gpu() && !engine.gpu_marker_cleared) {
    engine.gpu_marker_cleared = true;
    if (auto path = config::get_ocr_gpu_attempts_path()) {
      std::error_code ec;
      fs::remove(*path, ec);
    }
  }
  return boxes;
}

Result<std::unique_ptr<OcrEngine>> fall_back_to_cpu_ocr_engine(const OcrEngineFactory& factory,
                                                               const fs::path& models_folder,
                                                               const std::string& gpu_error) {
  log::get("vornpdf::ocr")->warn("OCR on the GPU unavailable, using the CPU: {}", gpu_error);
  if (auto path = config::get_ocr_gpu_attempts_path()) {
    config::write_ocr_gpu_attempts(*path, make_ocr_runtime_stamp(), 2);
  }
  return factory(models_folder, false);
}

}  // namespace vorn::ocr
