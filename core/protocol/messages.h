#pragma once
// The two message types of a worker: the GUI side sends one WorkerRequest, the worker answers
// with exactly one WorkerResponse, either the variant paired with the request or Error, after
// any number of Working notes.
// Variant order is the wire tag; field order is the wire order.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/protocol/codec.h"
#include "core/protocol/records.h"

namespace vorn::protocol {

// The resolution the index has whole pages read at by OCR. Scans come at 200 dpi or more; drawn
// at 150 dpi, the narrow word spaces of small print blur shut and the recogniser runs the words
// of a line together, while the recogniser's work is the same at either resolution.
inline constexpr float kPageOcrDpi = 200.0f;

namespace request {

struct Extract {
  std::filesystem::path path;
};
// Recognise `pages` rendered at `dpi`, or only the given picture `regions` when not empty.
struct Ocr {
  std::filesystem::path path;
  std::vector<std::uint32_t> pages;
  float dpi = 0;
  std::vector<NormRect> regions;
};
struct Render {
  std::filesystem::path path;
  std::uint32_t page = 0;
  float dpi = 0;
  float max_side_px = 0;
  std::vector<std::string> terms;
  bool match_case = false;
  bool exact = false;
};
struct ReadInfo {
  std::vector<std::filesystem::path> paths;
};
struct Embed {
  EmbeddingModel model = EmbeddingModel::EnglishLeafIr;
  std::filesystem::path model_dir;
  std::vector<std::string> texts;
  bool is_query = false;
};
struct Rerank {
  EmbeddingModel model = EmbeddingModel::EnglishLeafIr;
  std::filesystem::path model_dir;
  std::string query;
  std::vector<std::string> passages;
};
struct ReadOutline {
  std::filesystem::path path;
};
struct ReadWords {
  std::filesystem::path path;
  std::uint32_t page = 0;
};
struct DetectFigures {
  std::filesystem::path path;
  std::vector<FigurePageRequest> pages;
};

}  // namespace request

using WorkerRequest =
    std::variant<request::Extract, request::Ocr, request::Render, request::ReadInfo, request::Embed,
                 request::Rerank, request::ReadOutline, request::ReadWords, request::DetectFigures>;

namespace response {

struct Extracted {
  std::uint32_t page_count = 0;
  std::vector<ExtractedPage> pages;
  bool encrypted = false;
  PdfInfo info;
  std::vector<OutlineEntry> outline;
  std::vector<PageRegions> ocr_regions;
  std::string file_hash;  // 32 lower-case hexadecimal digits
  // Why the text of some pages stops short (the pages and the memory bound they met); empty
  // when every page was read whole.
  std::string cut;
};
struct Info {
  std::vector<PdfInfo> infos;  // one per requested path, in request order
};
struct Embedded {
  std::vector<std::vector<float>> vectors;
};
struct Reranked {
  std::vector<float> scores;
};
struct OcrDone {
  std::vector<OcrPageOutput> pages;
};
struct Figures {
  std::vector<PageFigures> pages;
};
struct Outline {
  std::vector<OutlineEntry> entries;
};
// On the wire the words' baselines follow the list (one optional point per word).
struct Words {
  std::vector<OcrWordBox> words;
};
// `rgba` holds width × height pixels, 4 bytes each (red, green, blue, alpha), rows from the top.
struct Rendered {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  Bytes rgba;
  std::vector<NormRect> native_boxes;
  std::uint32_t page_count = 0;
};
// `encrypted`: the PDF is password-protected. `transient`: a resource or the file could not be
// reached, so the same request may succeed later; both false when the document is at fault.
struct Error {
  std::string message;
  bool encrypted = false;
  bool transient = false;
};
// Not an answer: the worker is still at the request, and the part it has begun (a page whose
// OCR is read in many bands) may take up to `seconds` from now. Any number of these may come
// before the one answer.
struct Working {
  std::uint32_t seconds = 0;
};

}  // namespace response

using WorkerResponse =
    std::variant<response::Extracted, response::Info, response::Embedded, response::Reranked,
                 response::OcrDone, response::Figures, response::Outline, response::Words,
                 response::Rendered, response::Error, response::Working>;

// The fixed lower-case label of a request kind ("extract", "read-info", ...), used in log
// labels and the time-out table.
std::string_view request_kind_label(const WorkerRequest& request);

// Frame bodies of the two message types.
Result<Bytes> encode_worker_request(const WorkerRequest& request);
Result<WorkerRequest> decode_worker_request(std::span<const std::uint8_t> body);
Result<Bytes> encode_worker_response(const WorkerResponse& response);
// Besides the decoding rules, refuses a Rendered whose pixel bytes do not match its size.
Result<WorkerResponse> decode_worker_response(std::span<const std::uint8_t> body);

inline constexpr std::string_view kEncodeRequestFailed = "Failed to encode worker request: ";

}  // namespace vorn::protocol
