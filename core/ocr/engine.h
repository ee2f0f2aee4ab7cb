#pragma once
// The OCR engine as the worker uses it: built on the CPU or the GPU from the model folder,
// and asked to read one RGB image at a time.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/worker/records.h"

namespace vorn::ocr {

inline constexpr std::string_view kDetectionModel = "pp-ocrv6_small_det.onnx";
inline constexpr std::string_view kRecognitionModel = "pp-ocrv6_small_rec.onnx";
inline constexpr std::string_view kDictionary = "ppocrv6_dict.txt";
inline constexpr std::string_view kNoGpuAdapter = "no hardware GPU adapter";

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual bool on_gpu() const = 0;
  // The text boxes of the image, each rectangle normalised to the image.
  virtual Result<std::vector<worker::OcrWordBox>> read_image(const RgbImage& image) = 0;

  // Set once the engine, on the GPU, has read an image and so cleared the attempt marker.
  bool gpu_marker_cleared = false;
};

using OcrEngineFactory = std::function<Result<std::unique_ptr<OcrEngine>>(
    const std::filesystem::path& models_folder, bool on_gpu)>;

// The engine of this build. There is no GPU adapter on this platform: a GPU build fails with
// "no hardware GPU adapter".
Result<std::unique_ptr<OcrEngine>> create_ocr_engine(const std::filesystem::path& models_folder,
                                                     bool on_gpu);

// The application version, "-", and the size in bytes of the ONNX Runtime library in the
// runtime resource folder (0 when it cannot be examined).
std::string make_ocr_runtime_stamp();

// Reads one image. After the first image a GPU engine reads without error, the OCR-on-GPU
// attempt marker is deleted (once per engine), so later workers try the GPU again.
Result<std::vector<worker::OcrWordBox>> ocr_page_image(OcrEngine& engine, const RgbImage& image);

// After a failed GPU build: logs the failure, sets the attempt marker to its limit and builds
// the engine on the CPU with `factory`.
Result<std::unique_ptr<OcrEngine>> fall_back_to_cpu_ocr_engine(
    const OcrEngineFactory& factory, const std::filesystem::path& models_folder,
    const std::string& gpu_error);

}  // namespace vorn::ocr
