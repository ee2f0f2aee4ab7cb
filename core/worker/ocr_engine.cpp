#include "core/worker/ocr_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/config/app_folders.h"
#include "core/log/log.h"
#include "core/ort/runtime_folder.h"
#include "core/platform/gpu_adapter.h"
#include "core/unicode/unicode.h"
#include "core/worker/ocr_word_gaps.h"
#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

auto logger() { return log::get("vornpdf::ocr"); }

// To an unsigned 32-bit pixel position: negative and not-a-number give 0, values beyond the
// range give its largest value.
std::uint32_t to_pixel(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

ort::SessionOptions engine_session_options() {
  ort::SessionOptions options;
  options.intra_op_threads =
      static_cast<int>(ocr_thread_count(platform::logical_processor_count()));
  options.inter_op_threads = 1;
  options.memory_pattern = false;
  return options;
}

}  // namespace

unsigned ocr_thread_count(unsigned processors) {
  if (processors == 0) return 1;
  return std::min(processors, 4u);
}

std::optional<std::uint32_t> pick_ocr_gpu_adapter() {
  static std::once_flag once;
  static std::optional<std::uint32_t> chosen;
  std::call_once(once, [] {
    if (auto adapter = platform::find_inference_gpu_adapter()) {
      logger()->info("OCR GPU: {} (DirectML device {})", adapter->description,
                     adapter->device_index);
      chosen = adapter->device_index;
    }
  });
  return chosen;
}

std::string make_ocr_runtime_stamp() {
  std::error_code ec;
  const std::uintmax_t size =
      fs::file_size(ort::locate_runtime_resources() / ort::kOnnxRuntimeFile, ec);
  return std::string(VORN_APP_VERSION) + "-" + std::to_string(ec ? 0 : size);
}

Result<OcrEngine> create_ocr_engine(const fs::path& model_folder, bool use_gpu) {
  const ort::SessionOptions options = engine_session_options();
  std::int32_t device = 0;
  if (use_gpu) {
    const auto adapter = pick_ocr_gpu_adapter();
    if (!adapter) return make_error(std::string(kNoGpuAdapter));
    device = static_cast<std::int32_t>(*adapter);
  }
  auto recognizer = ocr_rec::setup_text_recognizer(
      model_folder / kRecognitionModelFile, model_folder / kOcrDictionaryFile,
      static_cast<unsigned>(options.intra_op_threads), use_gpu, device);
  if (!recognizer) return std::unexpected(recognizer.error());
  auto detector = ocr_rec::TextDetector::create(model_folder / kDetectionModelFile, options,
                                                ocr_rec::DetectorSettings{});
  if (!detector) {
    return make_error("Failed to create detection predictor: " + detector.error().message);
  }
  return OcrEngine{std::move(*recognizer), std::move(*detector), false};
}

void retire_ocr_gpu_attempts() {
  if (auto marker = config::get_ocr_gpu_attempts_path()) {
    config::write_ocr_gpu_attempts(*marker, make_ocr_runtime_stamp(), kOcrGpuAttemptLimit);
  }
}

Result<OcrEngine> fall_back_to_cpu_ocr_engine(const fs::path& model_folder,
                                              std::string_view gpu_error) {
  logger()->warn("OCR on the GPU unavailable, using the CPU: {}", gpu_error);
  retire_ocr_gpu_attempts();
  return create_ocr_engine(model_folder, false);
}

std::optional<TextCrop> crop_text_box(std::span<const ocr_rec::Point> polygon, std::uint32_t W,
                                      std::uint32_t H) {
  if (polygon.empty()) return std::nullopt;
  float min_x = polygon[0].x, max_x = polygon[0].x;
  float min_y = polygon[0].y, max_y = polygon[0].y;
  for (const ocr_rec::Point& p : polygon) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  TextCrop crop;
  crop.x0 = std::min(to_pixel(std::floor(min_x)), W == 0 ? 0 : W - 1);
  crop.y0 = std::min(to_pixel(std::floor(min_y)), H == 0 ? 0 : H - 1);
  const std::uint32_t x1 = std::min(to_pixel(std::ceil(max_x)), W);
  const std::uint32_t y1 = std::min(to_pixel(std::ceil(max_y)), H);
  crop.w = x1 > crop.x0 ? x1 - crop.x0 : 0;
  crop.h = y1 > crop.y0 ? y1 - crop.y0 : 0;
  if (crop.w < kMinTextBoxSide || crop.h < kMinTextBoxSide) return std::nullopt;
  const auto fraction = [](std::uint32_t v, std::uint32_t whole) {
    return std::min(1.0f, static_cast<float>(v) / static_cast<float>(whole));
  };
  crop.rect = {fraction(crop.x0, W), fraction(crop.y0, H), fraction(x1, W), fraction(y1, H)};
  crop.tall = !(static_cast<float>(crop.w) * kTallBoxRatio > static_cast<float>(crop.h));
  crop.image_width = W;
  crop.image_height = H;
  return crop;
}

ocr::RgbImage cut_image(const ocr::RgbImage& image, const TextCrop& crop) {
  ocr::RgbImage out;
  out.width = std::min(image.width - crop.x0, crop.w);
  out.height = std::min(image.height - crop.y0, crop.h);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint8_t* src =
        image.pixels.data() + ((static_cast<std::size_t>(crop.y0) + y) * image.width + crop.x0) * 3;
    std::copy(src, src + row_bytes, out.pixels.data() + y * row_bytes);
  }
  return out;
}

ocr::RgbImage turn_clockwise(const ocr::RgbImage& image) {
  const std::uint32_t w = image.width, h = image.height;
  ocr::RgbImage out{h, w, std::vector<std::uint8_t>(image.pixels.size())};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* src = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 3];
      std::uint8_t* dst = &out.pixels[(static_cast<std::size_t>(x) * h + (h - 1 - y)) * 3];
      std::copy(src, src + 3, dst);
    }
  }
  return out;
}

ocr::RgbImage turn_counter_clockwise(const ocr::RgbImage& image) {
  const std::uint32_t w = image.width, h = image.height;
  ocr::RgbImage out{h, w, std::vector<std::uint8_t>(image.pixels.size())};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* src = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 3];
      std::uint8_t* dst = &out.pixels[(static_cast<std::size_t>(w - 1 - x) * h + y) * 3];
      std::copy(src, src + 3, dst);
    }
  }
  return out;
}

void keep_best_turned_readings(std::vector<ocr_rec::RecognizedLine>& readings,
                               std::span<const std::size_t> tall_positions) {
  const std::size_t n = readings.size() - 2 * tall_positions.size();
  for (std::size_t i = 0; i < tall_positions.size(); ++i) {
    const std::size_t p = tall_positions[i];
    for (std::size_t turned : {n + 2 * i, n + 2 * i + 1}) {
      if (readings[turned].confidence > readings[p].confidence) {
        std::swap(readings[turned], readings[p]);
      }
    }
  }
  readings.resize(n);
}

namespace {

// A word reaches no further than this many of its letters' spacing beyond its outer letters'
// centres: a crop the detector drew across a narrow gutter keeps the gutter between the words on
// either side of it.
constexpr float kWordReach = 0.6f;

// The words of a line read across its crop, each placed where the recognition saw its
// characters: a word reaches from halfway between its first character and the one before it to
// halfway between its last character and the one after it (the line's ends at the ends), and
// no more than `kWordReach` of its letter spacing (the line's, for a word of one letter) beyond
// them: the detector pads its boxes, and a padded line's end reaches into a narrow gutter.
// Empty when the reading gives no place for each character.
std::vector<protocol::OcrWordBox> words_at_their_characters(const ocr_rec::RecognizedLine& line,
                                                            const TextCrop& crop) {
  std::vector<protocol::OcrWordBox> out;
  std::vector<char32_t> chars;
  std::vector<std::size_t> starts;  // byte offset of each code point, and the end
  for (std::size_t i = 0; i < line.text.size();) {
    starts.push_back(i);
    chars.push_back(unicode::decode_utf8(line.text, i));
  }
  starts.push_back(line.text.size());
  if (chars.empty() || chars.size() != line.chars.size()) return out;
  const auto centre = [&](std::size_t k) { return (line.chars[k].x0 + line.chars[k].x1) / 2; };
  const auto blank = [&](std::size_t k) { return unicode::is_white_space(chars[k]); };
  const protocol::NormRect& rect = crop.rect;
  const float width = rect.x1 - rect.x0;
  // The spacing of the letters of each word of two letters or more, and the line's median of it.
  auto word_end = [&](std::size_t k) {
    while (k < chars.size() && !blank(k)) ++k;
    return k;
  };
  auto spacing = [&](std::size_t k, std::size_t end) {
    return (centre(end - 1) - centre(k)) / static_cast<float>(end - 1 - k);
  };
  std::vector<float> spacings;
  for (std::size_t k = 0; k < chars.size();) {
    if (blank(k)) {
      ++k;
      continue;
    }
    const std::size_t end = word_end(k);
    if (end - k >= 2 && spacing(k, end) > 0) spacings.push_back(spacing(k, end));
    k = end;
  }
  std::optional<float> line_spacing;
  if (!spacings.empty()) {
    std::ranges::nth_element(spacings, spacings.begin() + spacings.size() / 2);
    line_spacing = spacings[spacings.size() / 2];
  }
  float last_right = 0;
  for (std::size_t k = 0; k < chars.size();) {
    if (blank(k)) {
      ++k;
      continue;
    }
    const std::size_t end = word_end(k);
    float left = k == 0 ? 0.0f : (centre(k - 1) + centre(k)) / 2;
    float right = end == chars.size() ? 1.0f : (centre(end - 1) + centre(end)) / 2;
    const std::optional<float> pitch =
        end - k >= 2 && spacing(k, end) > 0 ? std::optional(spacing(k, end)) : line_spacing;
    if (pitch) {
      left = std::fmax(left, centre(k) - kWordReach * *pitch);
      right = std::fmin(right, centre(end - 1) + kWordReach * *pitch);
    }
    // Positions out of order (a reading the model placed oddly): the line's own box is safer.
    if (!(right > left) || left < last_right) return {};
    last_right = right;
    protocol::NormRect box = rect;
    if (crop.along) {
      box = upright_rect_of(*crop.along, std::clamp(left, 0.0f, 1.0f),
                            std::clamp(right, 0.0f, 1.0f), crop.image_width, crop.image_height);
    } else {
      box.x0 = rect.x0 + width * std::clamp(left, 0.0f, 1.0f);
      box.x1 = rect.x0 + width * std::clamp(right, 0.0f, 1.0f);
    }
    out.push_back({line.text.substr(starts[k], starts[end] - starts[k]), box});
    k = end;
  }
  return out;
}

}  // namespace

std::vector<protocol::OcrWordBox> word_boxes_from_readings(
    std::span<const TextCrop> crops, std::span<const ocr_rec::RecognizedLine> readings) {
  std::vector<protocol::OcrWordBox> words;
  for (std::size_t i = 0; i < crops.size() && i < readings.size(); ++i) {
    if (!(readings[i].confidence >= kMinLineConfidence)) continue;
    const std::string_view text = unicode::trim(readings[i].text);
    if (text.empty()) continue;
    // A line read across keeps its words where their letters are: a share of the line by letter
    // count drifts where wide and narrow letters mix (typewriter beside roman type). A tall crop
    // may have been read turned, so it stays one box.
    if (!crops[i].tall) {
      std::vector<protocol::OcrWordBox> placed = words_at_their_characters(readings[i], crops[i]);
      if (!placed.empty()) {
        for (protocol::OcrWordBox& word : placed) words.push_back(std::move(word));
        continue;
      }
    }
    words.push_back({std::string(text), crops[i].rect});
  }
  return words;
}

namespace {

// The line images of an image's boxes, cut upright or, on a page that sits askew, along its
// skew, so that each holds its line alone, straightened; which crops are tall; and the gaps
// between the ink of each line (none for a tall crop, whose letters run down it).
struct LineCuts {
  std::vector<TextCrop> crops;
  std::vector<ocr::RgbImage> lines;
  std::vector<std::size_t> tall;
  std::vector<LineInk> ink;
};

LineCuts cut_lines(const ocr::RgbImage& image, std::span<const ocr_rec::DetectedBox> boxes) {
  LineCuts cuts;
  const std::optional<float> skew = estimate_page_skew(boxes);
  for (const ocr_rec::DetectedBox& box : boxes) {
    auto crop = crop_text_box(box.points, image.width, image.height);
    if (!crop) continue;
    if (crop->tall) cuts.tall.push_back(cuts.crops.size());
    if (skew) {
      crop->along = frame_along(box.points, *skew);
      cuts.lines.push_back(cut_along(image, *crop->along));
    } else {
      cuts.lines.push_back(cut_image(image, *crop));
    }
    cuts.ink.push_back(crop->tall ? LineInk{} : measure_line_ink(cuts.lines.back()));
    cuts.crops.push_back(*crop);
  }
  return cuts;
}

ocr::RgbImage turn_half(const ocr::RgbImage& image) {
  ocr::RgbImage out{image.width, image.height, std::vector<std::uint8_t>(image.pixels.size())};
  const std::size_t n = image.pixels.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(&image.pixels[i * 3], 3, &out.pixels[(n - 1 - i) * 3]);
  }
  return out;
}

ocr::RgbImage turned(const ocr::RgbImage& image, ocr::Turn turn) {
  switch (turn) {
    case ocr::Turn::clockwise:
      return turn_clockwise(image);
    case ocr::Turn::half:
      return turn_half(image);
    case ocr::Turn::counter_clockwise:
      return turn_counter_clockwise(image);
    case ocr::Turn::none:
      break;
  }
  return image;
}

// Mean confidence of the readings; 0 for none.
float mean_confidence(std::span<const ocr_rec::RecognizedLine> readings) {
  if (readings.empty()) return 0;
  float sum = 0;
  for (const ocr_rec::RecognizedLine& r : readings) sum += r.confidence;
  return sum / static_cast<float>(readings.size());
}

// Lines that tell which way a page's text runs: three times as long as they are thick.
constexpr float kLineShape = 3;
// Lines read to tell it, the longest first.
constexpr std::size_t kTurnSample = 6;
// Upright lines read with this confidence on average are upright; turned ones must read better
// by a clear margin to turn the page.
constexpr float kUprightConfidence = 0.8f;
constexpr float kTurnMargin = 0.15f;

// The positions of up to kTurnSample crops of the shape, longest first.
std::vector<std::size_t> turn_sample(const LineCuts& cuts, bool vertical) {
  std::vector<std::size_t> sample;
  for (std::size_t i = 0; i < cuts.crops.size(); ++i) {
    const auto w = static_cast<float>(cuts.crops[i].w), h = static_cast<float>(cuts.crops[i].h);
    if (vertical ? h >= kLineShape * w : w >= kLineShape * h) sample.push_back(i);
  }
  const auto length = [&](std::size_t i) { return std::max(cuts.crops[i].w, cuts.crops[i].h); };
  std::stable_sort(sample.begin(), sample.end(),
                   [&](std::size_t a, std::size_t b) { return length(a) > length(b); });
  return sample;
}

// How the text of a page image is turned, from its lines: most of them standing tall tells a
// quarter turn, whose way a sample read both ways tells; lines lying across are upright unless a
// sample reads clearly better upside down. The upright readings of an upright page's sample are
// kept in `known`, so that no line is read twice.
Result<ocr::Turn> find_turn(OcrEngine& engine, const LineCuts& cuts,
                            std::vector<std::optional<ocr_rec::RecognizedLine>>& known) {
  std::vector<std::size_t> across = turn_sample(cuts, false);
  std::vector<std::size_t> standing = turn_sample(cuts, true);
  std::vector<ocr::RgbImage> images;
  if (standing.size() >= 2 * std::max<std::size_t>(across.size(), 2)) {
    standing.resize(std::min(standing.size(), kTurnSample));
    for (std::size_t i : standing) images.push_back(turn_clockwise(cuts.lines[i]));
    for (std::size_t i : standing) images.push_back(turn_counter_clockwise(cuts.lines[i]));
    auto read = ocr_rec::recognize_text_lines(engine.recognizer, images);
    if (!read) return std::unexpected(read.error());
    const std::span<const ocr_rec::RecognizedLine> all(*read);
    const float cw = mean_confidence(all.first(standing.size()));
    const float ccw = mean_confidence(all.subspan(standing.size()));
    return cw >= ccw ? ocr::Turn::clockwise : ocr::Turn::counter_clockwise;
  }
  if (across.empty()) return ocr::Turn::none;
  across.resize(std::min(across.size(), kTurnSample));
  for (std::size_t i : across) images.push_back(cuts.lines[i]);
  auto upright = ocr_rec::recognize_text_lines(engine.recognizer, images);
  if (!upright) return std::unexpected(upright.error());
  for (std::size_t k = 0; k < across.size(); ++k) known[across[k]] = (*upright)[k];
  const float up = mean_confidence(*upright);
  if (up >= kUprightConfidence) return ocr::Turn::none;
  for (ocr::RgbImage& line : images) line = turn_half(line);
  auto half = ocr_rec::recognize_text_lines(engine.recognizer, images);
  if (!half) return std::unexpected(half.error());
  if (mean_confidence(*half) < up + kTurnMargin) return ocr::Turn::none;
  for (auto& k : known) k.reset();
  return ocr::Turn::half;
}

// The rectangle, normalised to an image turned by `turn`, on the image before the turn.
protocol::NormRect unturned_rect(const protocol::NormRect& r, ocr::Turn turn) {
  switch (turn) {
    case ocr::Turn::clockwise:
      return {r.y0, 1 - r.x1, r.y1, 1 - r.x0};
    case ocr::Turn::half:
      return {1 - r.x1, 1 - r.y1, 1 - r.x0, 1 - r.y0};
    case ocr::Turn::counter_clockwise:
      return {1 - r.y1, r.x0, 1 - r.y0, r.x1};
    case ocr::Turn::none:
      break;
  }
  return r;
}

// The detected boxes of the image whose centre lies in `keep`: where bands overlap, a line is
// read in the band its centre lies in.
Result<std::vector<ocr_rec::DetectedBox>> detect_kept(const OcrEngine& engine,
                                                      const ocr::RgbImage& image,
                                                      float pixels_per_point,
                                                      const protocol::NormRect& keep) {
  auto boxes = engine.detector.detect(image, pixels_per_point);
  if (!boxes) return make_error("detection: " + boxes.error().message);
  const auto w = static_cast<float>(image.width), h = static_cast<float>(image.height);
  std::erase_if(*boxes, [&](const ocr_rec::DetectedBox& box) {
    ocr_rec::Point c{0, 0};
    for (const ocr_rec::Point& p : box.points) c = {c.x + p.x / 4, c.y + p.y / 4};
    return !(c.x >= keep.x0 * w && c.x <= keep.x1 * w && c.y >= keep.y0 * h && c.y <= keep.y1 * h);
  });
  return boxes;
}

}  // namespace

protocol::NormRect turned_rect(const protocol::NormRect& r, ocr::Turn turn) {
  switch (turn) {
    case ocr::Turn::clockwise:
      return {1 - r.y1, r.x0, 1 - r.y0, r.x1};
    case ocr::Turn::half:
      return {1 - r.x1, 1 - r.y1, 1 - r.x0, 1 - r.y0};
    case ocr::Turn::counter_clockwise:
      return {r.y0, 1 - r.x1, r.y1, 1 - r.x0};
    case ocr::Turn::none:
      break;
  }
  return r;
}

Result<ocr::PageReading> ocr_page_image(OcrEngine& engine, const ocr::RgbImage& image,
                                        const ocr::PageFrame& frame) {
  using Clock = std::chrono::steady_clock;
  const auto detect_start = Clock::now();
  auto boxes = detect_kept(engine, image, frame.pixels_per_point, frame.keep);
  if (!boxes) return std::unexpected(boxes.error());
  const auto detect_end = Clock::now();

  LineCuts cuts = cut_lines(image, *boxes);
  std::vector<std::optional<ocr_rec::RecognizedLine>> known(cuts.lines.size());
  ocr::Turn turn = ocr::Turn::none;
  if (frame.turn) {
    turn = *frame.turn;
  } else {
    auto found = find_turn(engine, cuts, known);
    if (!found) return std::unexpected(found.error());
    turn = *found;
  }
  if (turn != ocr::Turn::none) {
    // The detector finds the lines of text it sees upright: sideways it may join neighbours.
    const ocr::RgbImage upright = turned(image, turn);
    boxes = detect_kept(engine, upright, frame.pixels_per_point, turned_rect(frame.keep, turn));
    if (!boxes) return std::unexpected(boxes.error());
    cuts = cut_lines(upright, *boxes);
    known.assign(cuts.lines.size(), std::nullopt);
  }

  // Each tall crop is read upright and turned both ways; it keeps its best reading.
  std::vector<ocr::RgbImage> unread;
  std::vector<std::size_t> unread_at;
  for (std::size_t i = 0; i < cuts.lines.size(); ++i) {
    if (known[i]) continue;
    unread.push_back(std::move(cuts.lines[i]));
    unread_at.push_back(i);
  }
  for (std::size_t p : cuts.tall) {
    const ocr::RgbImage& upright =
        known[p] ? cuts.lines[p]
                 : unread[static_cast<std::size_t>(
                       std::find(unread_at.begin(), unread_at.end(), p) - unread_at.begin())];
    ocr::RgbImage cw = turn_clockwise(upright), ccw = turn_counter_clockwise(upright);
    unread.push_back(std::move(cw));
    unread.push_back(std::move(ccw));
  }
  const auto recognise_start = Clock::now();
  auto read = ocr_rec::recognize_text_lines(engine.recognizer, unread);
  if (!read) return std::unexpected(read.error());
  const auto recognise_end = Clock::now();
  std::vector<ocr_rec::RecognizedLine> readings(cuts.lines.size());
  for (std::size_t i = 0; i < cuts.lines.size(); ++i) {
    if (known[i]) readings[i] = std::move(*known[i]);
  }
  for (std::size_t k = 0; k < unread_at.size(); ++k) readings[unread_at[k]] = std::move((*read)[k]);
  for (std::size_t k = unread_at.size(); k < read->size(); ++k) {
    readings.push_back(std::move((*read)[k]));
  }
  keep_best_turned_readings(readings, cuts.tall);
  for (std::size_t i = 0; i < readings.size(); ++i) space_wide_gaps(readings[i], cuts.ink[i]);

  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  logger()->debug("OCR read: detection {:.1f}ms, recognition {:.1f}ms, {} crops, turn {}",
                  ms(detect_end - detect_start), ms(recognise_end - recognise_start), unread.size(),
                  static_cast<int>(turn));

  if (engine.recognizer.use_gpu && !engine.gpu_marker_cleared) {
    // A page read on the GPU ends the trial: later workers may use the GPU again.
    engine.gpu_marker_cleared = true;
    if (auto marker = config::get_ocr_gpu_attempts_path()) {
      std::error_code ec;
      fs::remove(*marker, ec);
    }
  }
  ocr::PageReading out{word_boxes_from_readings(cuts.crops, readings), turn};
  for (protocol::OcrWordBox& word : out.words) word.rect = unturned_rect(word.rect, turn);
  return out;
}

Result<std::vector<protocol::OcrWordBox>> ocr_page_image(OcrEngine& engine,
                                                         const ocr::RgbImage& image) {
  auto read = ocr_page_image(engine, image, ocr::PageFrame{0, {0, 0, 1, 1}, ocr::Turn::none});
  if (!read) return std::unexpected(read.error());
  return std::move(read->words);
}

namespace {

class ModelEngine : public ocr::OcrEngine {
 public:
  explicit ModelEngine(worker::OcrEngine engine) : engine_(std::move(engine)) {}
  bool on_gpu() const override { return engine_.recognizer.use_gpu; }
  Result<std::vector<protocol::OcrWordBox>> read_image(const ocr::RgbImage& image) override {
    return ocr_page_image(engine_, image);
  }
  Result<ocr::PageReading> read_page_image(const ocr::RgbImage& image,
                                           const ocr::PageFrame& frame) override {
    return ocr_page_image(engine_, image, frame);
  }

 private:
  worker::OcrEngine engine_;
};

}  // namespace

Result<std::unique_ptr<ocr::OcrEngine>> create_model_ocr_engine(
    const std::filesystem::path& models_folder, bool on_gpu) {
  auto engine = create_ocr_engine(models_folder, on_gpu);
  if (!engine) return std::unexpected(engine.error());
  return std::unique_ptr<ocr::OcrEngine>(std::make_unique<ModelEngine>(std::move(*engine)));
}

}  // namespace vorn::worker
