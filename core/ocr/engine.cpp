#include "core/ocr/engine.h"

#include <utility>

#include "core/worker/ocr_engine.h"

namespace vorn::ocr {

namespace {

class ModelEngine : public OcrEngine {
 public:
  explicit ModelEngine(worker::OcrEngine engine) : engine_(std::move(engine)) {}
  bool on_gpu() const override { return engine_.recognizer.use_gpu; }
  Result<std::vector<worker::OcrWordBox>> read_image(const RgbImage& image) override {
    return worker::ocr_page_image(engine_, image);
  }

 private:
  worker::OcrEngine engine_;
};

}  // namespace

Result<std::unique_ptr<OcrEngine>> create_ocr_engine(const std::filesystem::path& models_folder,
                                                     bool on_gpu) {
  auto engine = worker::create_ocr_engine(models_folder, on_gpu);
  if (!engine) return std::unexpected(engine.error());
  return std::unique_ptr<OcrEngine>(std::make_unique<ModelEngine>(std::move(*engine)));
}

}  // namespace vorn::ocr
