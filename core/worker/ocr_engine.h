#pragma once
// The OCR engine of a worker process (text detector plus text-line recogniser), how it is
// built on the GPU or the CPU, and the reading of one page image into word boxes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/ocr/recognizer.h"
#include "core/ocr/rgb_image.h"
#include "core/ocr_rec/text_detector.h"
#include "core/ocr_rec/text_recognizer.h"
#include "core/protocol/records.h"
#include "core/worker/ocr_skew.h"

namespace vorn::worker {

inline constexpr std::string_view kDetectionModelFile = "pp-ocrv6_small_det.onnx";
inline constexpr std::string_view kRecognitionModelFile = "pp-ocrv6_small_rec.onnx";
inline constexpr std::string_view kOcrDictionaryFile = "ppocrv6_dict.txt";
inline constexpr std::string_view kNoGpuAdapter = "no hardware GPU adapter";

// Smallest side of a text box that is read, in pixels.
inline constexpr std::uint32_t kMinTextBoxSide = 4;
// A box is tall when its height is at least this many times its width.
inline constexpr float kTallBoxRatio = 1.5f;
// Lines recognised with less confidence are dropped.
inline constexpr float kMinLineConfidence = 0.45f;

struct OcrEngine {
  ocr_rec::TextRecognizer recognizer;  // its use_gpu tells where the engine runs
  ocr_rec::TextDetector detector;
  bool gpu_marker_cleared = false;
};

// Builds the engine from the three model files in `model_folder`. On the GPU without a
// usable adapter the error is "no hardware GPU adapter".
Result<OcrEngine> create_ocr_engine(const std::filesystem::path& model_folder, bool use_gpu);

// GPU attempts a runtime gets before OCR stays on the CPU until the runtime changes.
inline constexpr std::uint32_t kOcrGpuAttemptLimit = 2;

// The GPU has failed with an error: sets the shared attempt marker to its limit, so no worker
// tries the GPU again until the runtime changes.
void retire_ocr_gpu_attempts();

// After a GPU build failed with `gpu_error`: logs it, retires the GPU attempts and builds the
// engine on the CPU.
Result<OcrEngine> fall_back_to_cpu_ocr_engine(const std::filesystem::path& model_folder,
                                              std::string_view gpu_error);

// The device index of the GPU that OCR uses, chosen once per process; none here.
std::optional<std::uint32_t> pick_ocr_gpu_adapter();

// The application's version, a hyphen and the size in bytes of the ONNX Runtime library in
// the resource folder (0 when it cannot be read).
std::string make_ocr_runtime_stamp();

// The intra-op thread count of the engine's sessions for a machine with `processors`
// logical processors: at most 4, and 1 when the count is unknown.
unsigned ocr_thread_count(unsigned processors);

// The recognised text lines of an RGB image with their rectangles normalised to the image,
// in the detector's order. May set `engine.gpu_marker_cleared`.
Result<std::vector<protocol::OcrWordBox>> ocr_page_image(OcrEngine& engine,
                                                         const ocr::RgbImage& image);

// The same for an image of a page, or of a band of one, read as `frame` says: its print detected
// at the size it has on A4, only the lines whose centre lies in `frame.keep`, and the text turned
// upright first (found from the lines when the frame does not say). The rectangles are those of
// the image as given, the turn the one the text was read at.
Result<ocr::PageReading> ocr_page_image(OcrEngine& engine, const ocr::RgbImage& image,
                                        const ocr::PageFrame& frame);

// A rectangle normalised to an image, on that image turned by `turn`.
protocol::NormRect turned_rect(const protocol::NormRect& rect, ocr::Turn turn);

// The steps of ocr_page_image, for their tests.

// A detected box cut to whole pixels of a W x H image.
struct TextCrop {
  std::uint32_t x0 = 0, y0 = 0, w = 0, h = 0;
  protocol::NormRect rect;
  bool tall = false;
  // On a skewed page the line is cut out along the page's text direction instead of upright,
  // and the rectangles of its words come from this frame in the W x H image.
  std::optional<LineFrame> along{};
  std::uint32_t image_width = 0, image_height = 0;
};

// The crop of a detector polygon; none for a polygon without points or a box smaller than
// 4 x 4 pixels after clamping.
std::optional<TextCrop> crop_text_box(std::span<const ocr_rec::Point> polygon, std::uint32_t W,
                                      std::uint32_t H);

ocr::RgbImage cut_image(const ocr::RgbImage& image, const TextCrop& crop);
ocr::RgbImage turn_clockwise(const ocr::RgbImage& image);
ocr::RgbImage turn_counter_clockwise(const ocr::RgbImage& image);

// `readings` holds one reading per crop, then for each tall crop (in order) its clockwise and
// counter-clockwise readings. Each tall crop keeps its most confident reading (the upright
// one on ties, then the clockwise one); the turned readings are removed.
void keep_best_turned_readings(std::vector<ocr_rec::RecognizedLine>& readings,
                               std::span<const std::size_t> tall_positions);

// The word boxes of crops and their readings: confidence at least 0.45, text trimmed and
// not empty. A line read across whose reading places its characters gives one box per word
// (at its characters, upright around them where the line was cut along a skew); any other line
// is one box.
std::vector<protocol::OcrWordBox> word_boxes_from_readings(
    std::span<const TextCrop> crops, std::span<const ocr_rec::RecognizedLine> readings);

// The product's engine behind the worker's OCR interface, from the three model files in
// `models_folder`.
Result<std::unique_ptr<ocr::OcrEngine>> create_model_ocr_engine(
    const std::filesystem::path& models_folder, bool on_gpu);

}  // namespace vorn::worker
