#pragma once
// The OCR recogniser (OcrEngine) as the worker's OCR start and requests hold it: something that
// runs on the CPU or the GPU and reads one RGB image at a time. The product's engine is the text
// detector and recogniser of the worker's OCR engine (create_model_ocr_engine); the indirection
// lets the start-up rules (GPU attempts, fall-back to the CPU) be exercised without the models.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/protocol/records.h"

namespace vorn::ocr {

// The quarter turns, clockwise, that bring an image's text upright.
enum class Turn : std::uint8_t { none, clockwise, half, counter_clockwise };

// What is known of an image of a page, or of a band of one, before it is read.
struct PageFrame {
  // The resolution the page was drawn at: its print is detected at the size it has on A4.
  float pixels_per_point = 0;
  // The part of the image whose lines are read (normalised to the image): a line belongs to the
  // band its centre lies in, where bands overlap.
  protocol::NormRect keep{0, 0, 1, 1};
  // How the page's text is turned; none: find it from the image's lines.
  std::optional<Turn> turn;
};

struct PageReading {
  std::vector<protocol::OcrWordBox> words;  // rectangles normalised to the image
  Turn turn = Turn::none;                   // how the text was turned
};

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual bool on_gpu() const = 0;
  // The text boxes of the image, each rectangle normalised to the image. An engine on the GPU
  // clears the OCR-on-GPU attempt marker after the first image it reads.
  virtual Result<std::vector<protocol::OcrWordBox>> read_image(const RgbImage& image) = 0;
  // The words of an image of a page, read as `frame` says, the text turned upright first.
  // An engine that knows no more reads the image as it stands.
  virtual Result<PageReading> read_page_image(const RgbImage& image, const PageFrame& frame) {
    auto words = read_image(image);
    if (!words) return std::unexpected(words.error());
    return PageReading{std::move(*words), frame.turn.value_or(Turn::none)};
  }
};

using OcrEngineFactory = std::function<Result<std::unique_ptr<OcrEngine>>(
    const std::filesystem::path& models_folder, bool on_gpu)>;

}  // namespace vorn::ocr
