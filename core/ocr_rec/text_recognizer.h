#pragma once
// Text-line recognition: reads the text of small images of single text lines with a CTC
// recognition model, rewritten in memory so that it returns the best class and its score at
// every time step. Lines are batched by aspect ratio; one thread prepares (resizes and
// normalises) the next batches while the calling thread runs the model.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/ort/session.h"

namespace vorn::ocr_rec {

inline constexpr std::uint32_t kLineHeight = 48;
inline constexpr std::uint32_t kMinBatchWidth = 320;
inline constexpr std::uint32_t kMaxBatchWidth = 3200;
inline constexpr std::size_t kCpuBatchSize = 4;
inline constexpr std::size_t kGpuBatchSize = 16;
inline constexpr std::uint32_t kGpuWidthStep = 64;

struct TextRecognizer {
  ort::Session session;
  std::string input_name;
  // Class index to character: 0 is the CTC blank (never emitted), 1..n the dictionary file's
  // characters, n + 1 the space.
  std::vector<char32_t> dictionary;
  // The normalised value of each 8-bit sample.
  std::array<float, 256> pixel_table{};
  bool use_gpu = false;
};

// Where a recognised character lies along its line image: the time steps of the model that
// read it, as fractions of the line image's width (x1 past x0).
struct CharSpan {
  float x0 = 0, x1 = 0;
  friend bool operator==(const CharSpan&, const CharSpan&) = default;
};

struct RecognizedLine {
  std::string text;
  float confidence = 0;
  // One per code point of `text`, where the recognition gives them; empty otherwise.
  std::vector<CharSpan> chars{};
  friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

// `intra_op_threads` is at least 1; `adapter_index` names the GPU device when `use_gpu`.
Result<TextRecognizer> setup_text_recognizer(const std::filesystem::path& model_path,
                                             const std::filesystem::path& dictionary_path,
                                             unsigned intra_op_threads, bool use_gpu,
                                             std::int32_t adapter_index);

// One (text, confidence) per line image, in the order given.
Result<std::vector<RecognizedLine>> recognize_text_lines(const TextRecognizer& recognizer,
                                                         std::span<const ocr::RgbImage> lines);

// The dictionary of a dictionary file's text (blank and space included).
std::vector<char32_t> build_dictionary(std::string_view file_text);

// 2 * (v / 255 - 0.5) for every sample value v, in single precision.
std::array<float, 256> make_pixel_table();

// Greedy CTC decoding of one row of best indices and their scores. Each character's span covers
// the run of steps that read it, in steps (step k spans k .. k + 1).
RecognizedLine decode_ctc_row(std::span<const std::int64_t> indices, std::span<const float> scores,
                              const std::vector<char32_t>& dictionary);

// `image` resized to `width` x 48 with a triangle filter (height first, then width).
ocr::RgbImage resize_line_image(const ocr::RgbImage& image, std::uint32_t width);

// One prepared batch: the caller's positions of its lines, in batch order, and the tensor.
struct RecognitionBatch {
  std::span<const std::size_t> indices;
  std::size_t count = 0;
  std::array<std::int64_t, 4> shape{};  // rows, 3, 48, width
  std::vector<float> data;
};

// A hand-over point for batches that holds at most one. Either side may close it: a closed
// receiver makes sends fail, a closed sender ends receiving once the held batch is taken.
class BatchChannel {
 public:
  // Blocks while a batch is held; false when the receiver has gone.
  bool send(RecognitionBatch batch);
  // The next batch; none once the sender has closed and nothing is held.
  std::optional<RecognitionBatch> receive();
  void close_sender();
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<RecognitionBatch> slot_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

// The preparation thread's work: the batches of `sorted` (positions into `lines`) in runs
// of `batch_size`, each sent on `channel`, which is closed at the end.
void prepare_recognition_batches(std::span<const std::size_t> sorted, std::size_t batch_size,
                                 std::span<const ocr::RgbImage> lines,
                                 const std::array<float, 256>& pixel_table, bool use_gpu,
                                 BatchChannel& channel);

}  // namespace vorn::ocr_rec
