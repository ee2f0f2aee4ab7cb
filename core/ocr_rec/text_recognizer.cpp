#include "core/ocr_rec/text_recognizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

#include "core/log/log.h"
#include "core/ocr_rec/model_rewrite.h"
#include "core/unicode/unicode.h"

namespace vorn::ocr_rec {

namespace {

const std::string kBestIndex = "best_index";
const std::string kBestValue = "best_value";

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return make_error(std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer), f);
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof(buffer)) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) return make_error(std::strerror(error));
  return bytes;
}

float aspect_ratio(const ocr::RgbImage& image) {
  return static_cast<float>(image.width) /
         static_cast<float>(std::max<std::uint32_t>(image.height, 1));
}

// Triangle-filter weights from `from` source positions to `to` target positions.
struct AxisWeights {
  std::vector<std::size_t> first;           // first source position of each target
  std::vector<std::vector<float>> weights;  // normalised weights from `first` on
};

AxisWeights axis_weights(std::uint32_t from, std::uint32_t to) {
  AxisWeights w;
  w.first.resize(to);
  w.weights.resize(to);
  const float scale = static_cast<float>(from) / static_cast<float>(to);
  const float support = std::max(1.0f, scale);
  for (std::uint32_t o = 0; o < to; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * scale;
    const float lo = std::floor(centre - support);
    std::size_t start = lo <= 0 ? 0 : static_cast<std::size_t>(lo);
    start = std::min<std::size_t>(start, from - 1);
    const float hi = std::ceil(centre + support);
    std::size_t stop = hi >= static_cast<float>(from) ? from : static_cast<std::size_t>(hi);
    stop = std::max(stop, start + 1);
    std::vector<float>& ws = w.weights[o];
    float sum = 0;
    for (std::size_t j = start; j < stop; ++j) {
      const float x = (static_cast<float>(j) - (centre - 0.5f)) / support;
      const float k = std::max(0.0f, 1.0f - std::abs(x));
      ws.push_back(k);
      sum += k;
    }
    if (sum > 0) {
      for (float& k : ws) k /= sum;
    }
    w.first[o] = start;
  }
  return w;
}

// The width a line is drawn at in a batch row of `batch_width`: its own aspect at the model's
// line height, cut to the row.
std::uint32_t drawn_line_width(const ocr::RgbImage& line, std::uint32_t batch_width) {
  const float target = std::ceil(aspect_ratio(line) * static_cast<float>(kLineHeight));
  return std::min(batch_width, static_cast<std::uint32_t>(target));
}

void fill_batch_row(const ocr::RgbImage& line, std::uint32_t batch_width, std::size_t row,
                    const std::array<float, 256>& table, std::vector<float>& data) {
  const std::uint32_t t = drawn_line_width(line, batch_width);
  if (t == 0) return;
  ocr::RgbImage resized;
  const ocr::RgbImage* src = &line;
  if (!(line.width == t && line.height == kLineHeight)) {
    resized = resize_line_image(line, t);
    src = &resized;
  }
  const std::size_t plane = static_cast<std::size_t>(kLineHeight) * batch_width;
  float* base = data.data() + row * 3 * plane;
  for (std::uint32_t y = 0; y < kLineHeight; ++y) {
    const std::uint8_t* px = src->pixels.data() + static_cast<std::size_t>(y) * t * 3;
    float* out = base + static_cast<std::size_t>(y) * batch_width;
    for (std::uint32_t x = 0; x < t; ++x, px += 3) {
      out[x] = table[px[2]];              // blue
      out[plane + x] = table[px[1]];      // green
      out[2 * plane + x] = table[px[0]];  // red
    }
  }
}

std::string shape_text(const std::vector<std::int64_t>& shape) {
  return fmt::format("[{}]", fmt::join(shape, ", "));
}

}  // namespace

std::vector<char32_t> build_dictionary(std::string_view file_text) {
  std::vector<char32_t> dictionary{U'\0'};
  std::size_t pos = 0;
  while (pos < file_text.size()) {
    std::size_t end = file_text.find('\n', pos);
    const bool last = end == std::string_view::npos;
    std::string_view line = file_text.substr(pos, last ? std::string_view::npos : end - pos);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      std::size_t i = 0;
      dictionary.push_back(unicode::decode_utf8(line, i));
    }
    if (last) break;
    pos = end + 1;
  }
  dictionary.push_back(U' ');
  return dictionary;
}

std::array<float, 256> make_pixel_table() {
  std::array<float, 256> table{};
  for (int v = 0; v < 256; ++v) {
    const float unit = static_cast<float>(v) / 255.0f;
    table[v] = (unit - 0.5f) * 2.0f;
  }
  return table;
}

RecognizedLine decode_ctc_row(std::span<const std::int64_t> indices, std::span<const float> scores,
                              const std::vector<char32_t>& dictionary) {
  RecognizedLine line;
  std::int64_t previous = 0;
  float sum = 0;
  std::size_t emitted = 0;
  const auto size = static_cast<std::int64_t>(dictionary.size());
  bool in_run = false;  // the last character's run of steps goes on
  for (std::size_t step = 0; step < indices.size(); ++step) {
    const std::int64_t k = indices[step];
    if (k > 0 && k < size && k != previous) {
      unicode::append_utf8(line.text, dictionary[static_cast<std::size_t>(k)]);
      line.chars.push_back({static_cast<float>(step), static_cast<float>(step + 1)});
      sum += scores[step];
      ++emitted;
      in_run = true;
    } else if (in_run && k == previous) {
      line.chars.back().x1 = static_cast<float>(step + 1);
    } else {
      in_run = false;
    }
    previous = k;
  }
  line.confidence = emitted ? sum / static_cast<float>(emitted) : 0.0f;
  return line;
}

ocr::RgbImage resize_line_image(const ocr::RgbImage& image, std::uint32_t width) {
  ocr::RgbImage out;
  out.width = width;
  out.height = kLineHeight;
  out.pixels.assign(static_cast<std::size_t>(width) * kLineHeight * 3, 0);
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  if (w == 0 || h == 0 || width == 0) return out;

  // Height first, into floats w wide.
  const AxisWeights rows = axis_weights(h, kLineHeight);
  std::vector<float> mid(static_cast<std::size_t>(w) * kLineHeight * 3, 0.0f);
  for (std::uint32_t o = 0; o < kLineHeight; ++o) {
    float* dst = mid.data() + static_cast<std::size_t>(o) * w * 3;
    const std::vector<float>& ws = rows.weights[o];
    for (std::size_t k = 0; k < ws.size(); ++k) {
      const std::uint8_t* src = image.pixels.data() + (rows.first[o] + k) * w * 3;
      const float weight = ws[k];
      for (std::size_t i = 0; i < static_cast<std::size_t>(w) * 3; ++i) dst[i] += weight * src[i];
    }
  }
  // Then width.
  const AxisWeights cols = axis_weights(w, width);
  for (std::uint32_t y = 0; y < kLineHeight; ++y) {
    const float* src = mid.data() + static_cast<std::size_t>(y) * w * 3;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::uint32_t o = 0; o < width; ++o) {
      const std::vector<float>& ws = cols.weights[o];
      float acc[3] = {0, 0, 0};
      for (std::size_t k = 0; k < ws.size(); ++k) {
        const float* p = src + (cols.first[o] + k) * 3;
        acc[0] += ws[k] * p[0];
        acc[1] += ws[k] * p[1];
        acc[2] += ws[k] * p[2];
      }
      for (int c = 0; c < 3; ++c) {
        dst[o * 3 + c] = static_cast<std::uint8_t>(std::round(std::clamp(acc[c], 0.0f, 255.0f)));
      }
    }
  }
  return out;
}

bool BatchChannel::send(RecognitionBatch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !slot_ || receiver_closed_; });
  if (receiver_closed_) return false;
  slot_ = std::move(batch);
  changed_.notify_all();
  return true;
}

std::optional<RecognitionBatch> BatchChannel::receive() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return slot_ || sender_closed_; });
  if (!slot_) return std::nullopt;
  std::optional<RecognitionBatch> batch = std::move(slot_);
  slot_.reset();
  changed_.notify_all();
  return batch;
}

void BatchChannel::close_sender() {
  std::lock_guard lock(mutex_);
  sender_closed_ = true;
  changed_.notify_all();
}

void BatchChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  slot_.reset();
  changed_.notify_all();
}

void prepare_recognition_batches(std::span<const std::size_t> sorted, std::size_t batch_size,
                                 std::span<const ocr::RgbImage> lines,
                                 const std::array<float, 256>& pixel_table, bool use_gpu,
                                 BatchChannel& channel) {
  for (std::size_t begin = 0; begin < sorted.size(); begin += batch_size) {
    const std::span<const std::size_t> members =
        sorted.subspan(begin, std::min(batch_size, sorted.size() - begin));
    float ratio = static_cast<float>(kMinBatchWidth) / static_cast<float>(kLineHeight);
    for (std::size_t i : members) ratio = std::max(ratio, aspect_ratio(lines[i]));
    const float product = ratio * static_cast<float>(kLineHeight);
    std::uint32_t width = product >= static_cast<float>(kMaxBatchWidth)
                              ? kMaxBatchWidth
                              : static_cast<std::uint32_t>(product);
    std::size_t rows = members.size();
    if (use_gpu) {
      width = (width + kGpuWidthStep - 1) / kGpuWidthStep * kGpuWidthStep;
      rows = kGpuBatchSize;
    }
    RecognitionBatch batch;
    batch.indices = members;
    batch.count = members.size();
    batch.shape = {static_cast<std::int64_t>(rows), 3, kLineHeight, width};
    batch.data.assign(rows * 3 * kLineHeight * width, 0.0f);
    for (std::size_t r = 0; r < members.size(); ++r) {
      fill_batch_row(lines[members[r]], width, r, pixel_table, batch.data);
    }
    if (!channel.send(std::move(batch))) return;
  }
  channel.close_sender();
}

Result<TextRecognizer> setup_text_recognizer(const std::filesystem::path& model_path,
                                             const std::filesystem::path& dictionary_path,
                                             unsigned intra_op_threads, bool use_gpu,
                                             std::int32_t adapter_index) {
  (void)adapter_index;  // names a GPU device; none can be used here
  ort::SessionOptions options;
  options.intra_op_threads = static_cast<int>(std::max(1u, intra_op_threads));
  options.inter_op_threads = 1;
  options.memory_pattern = false;
  if (use_gpu) {
    // The runtime in use offers no GPU execution provider; the caller falls back to the CPU.
    return make_error("no GPU execution provider available");
  }
  auto model = read_whole_file(model_path);
  if (!model) return std::unexpected(model.error());
  auto patched = patch_recognition_model(*model);
  if (!patched) return make_error("unsupported recognition model");
  model->clear();
  model->shrink_to_fit();
  auto session = ort::Session::from_bytes(*patched, options);
  if (!session) return std::unexpected(session.error());
  if (session->input_names().empty()) return make_error("recognition model has no input");

  auto dictionary_bytes = read_whole_file(dictionary_path);
  if (!dictionary_bytes) return std::unexpected(dictionary_bytes.error());
  const std::string_view dictionary_text(reinterpret_cast<const char*>(dictionary_bytes->data()),
                                         dictionary_bytes->size());
  if (!unicode::is_valid_utf8(dictionary_text)) {
    return make_error("stream did not contain valid UTF-8");
  }

  TextRecognizer recognizer;
  recognizer.input_name = session->input_names().front();
  recognizer.session = std::move(*session);
  recognizer.dictionary = build_dictionary(dictionary_text);
  recognizer.pixel_table = make_pixel_table();
  recognizer.use_gpu = use_gpu;
  return recognizer;
}

Result<std::vector<RecognizedLine>> recognize_text_lines(const TextRecognizer& recognizer,
                                                         std::span<const ocr::RgbImage> lines) {
  using Clock = std::chrono::steady_clock;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ocr::RgbImage& line = lines[i];
    if (line.pixels.size() / 3 / std::max<std::uint32_t>(line.width, 1) < line.height) {
      return make_error(fmt::format("line image {} holds fewer pixels than its size", i));
    }
  }
  std::vector<std::size_t> sorted(lines.size());
  std::iota(sorted.begin(), sorted.end(), std::size_t{0});
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return aspect_ratio(lines[a]) < aspect_ratio(lines[b]);
  });
  std::vector<RecognizedLine> results(lines.size());
  const std::size_t batch_size = recognizer.use_gpu ? kGpuBatchSize : kCpuBatchSize;

  BatchChannel channel;
  std::jthread preparer([&] {
    prepare_recognition_batches(sorted, batch_size, lines, recognizer.pixel_table,
                                recognizer.use_gpu, channel);
  });

  std::optional<Error> failure;
  Clock::duration waited{};
  Clock::duration modelled{};
  std::size_t batches = 0;
  const std::string outputs[] = {kBestIndex, kBestValue};
  for (;;) {
    const auto wait_start = Clock::now();
    std::optional<RecognitionBatch> batch = channel.receive();
    const auto received = Clock::now();
    waited += received - wait_start;
    if (!batch) break;

    const std::vector<std::int64_t> shape(batch->shape.begin(), batch->shape.end());
    const ort::TensorInput input =
        ort::TensorInput::floats(recognizer.input_name, shape, batch->data);
    auto run = recognizer.session.run(std::span(&input, 1), outputs);
    if (!run) {
      failure = run.error();
      break;
    }
    const ort::Tensor& best_index = (*run)[0];
    const ort::Tensor& best_value = (*run)[1];
    if (best_index.shape().size() != 2) {
      failure = Error{"unexpected recognition output shape " + shape_text(best_index.shape())};
      break;
    }
    const std::int64_t steps_signed = best_index.shape()[1];
    const std::size_t steps = steps_signed > 0 ? static_cast<std::size_t>(steps_signed) : 0;
    const std::size_t needed = batch->count * steps;
    const auto indices = best_index.int64s();
    const auto scores = best_value.floats();
    if (best_index.element_count() < needed || best_value.element_count() < needed ||
        indices.size() < needed || scores.size() < needed) {
      failure = Error{"recognition output " + shape_text(best_index.shape()) +
                      " is shorter than its batch"};
      break;
    }
    // The steps cover the batch's width; a line fills its row from the left, as wide as
    // fill_batch_row drew it.
    const auto batch_width = static_cast<float>(batch->shape[3]);
    for (std::size_t r = 0; r < batch->count; ++r) {
      RecognizedLine& line = results[batch->indices[r]];
      line = decode_ctc_row(indices.subspan(r * steps, steps), scores.subspan(r * steps, steps),
                            recognizer.dictionary);
      const float drawn = static_cast<float>(
          drawn_line_width(lines[batch->indices[r]], static_cast<std::uint32_t>(batch_width)));
      if (drawn <= 0 || steps == 0) {
        line.chars.clear();
        continue;
      }
      const float per_step = batch_width / static_cast<float>(steps) / drawn;
      for (CharSpan& c : line.chars) {
        c.x0 = std::min(c.x0 * per_step, 1.0f);
        c.x1 = std::min(c.x1 * per_step, 1.0f);
      }
    }
    modelled += Clock::now() - received;
    ++batches;
  }
  channel.close_receiver();
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  log::get("vornpdf::ocr_rec")
      ->debug("recognition: {} batches, model {:.0f}ms, waited {:.0f}ms for resizing", batches,
              ms(modelled), ms(waited));
  preparer.join();
  if (failure) return std::unexpected(*failure);
  return results;
}

}  // namespace vorn::ocr_rec
