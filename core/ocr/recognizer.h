#pragma once
// The OCR recogniser (OcrEngine) as the worker's OCR start and requests hold it: something that
// runs on the CPU or the GPU and reads one RGB image at a time. The product's engine is the text
// detector and recogniser of the worker's OCR engine (create_model_ocr_engine); the indirection
// lets the start-up rules (GPU attempts, fall-back to the CPU) be exercised without the models.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/protocol/records.h"

namespace vorn::ocr {

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual bool on_gpu() const = 0;
  // The text boxes of the image, each rectangle normalised to the image. An engine on the GPU
  // clears the OCR-on-GPU attempt marker after the first image it reads.
  virtual Result<std::vector<protocol::OcrWordBox>> read_image(const RgbImage& image) = 0;
};

using OcrEngineFactory = std::function<Result<std::unique_ptr<OcrEngine>>(
    const std::filesystem::path& models_folder, bool on_gpu)>;

}  // namespace vorn::ocr
