// A developer tool: the words OCR reads on one page of a PDF, in the order the index stores
// them, each with its box (page-normalised x0 y0 x1 y1), as the background worker reads it.
//
//   ocr-words FILE PAGE [DPI]     (PAGE counts from 1; DPI 150 unless given)
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/protocol/messages.h"
#include "core/worker/engines.h"
#include "core/worker/ocr_request.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE PAGE [DPI]\n", argv[0]);
    return 2;
  }
  const std::uint32_t page = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const float dpi = argc == 4 ? std::strtof(argv[3], nullptr) : 150.0f;
  vorn::worker::WorkerEngines engines;
  const vorn::protocol::WorkerResponse reply =
      vorn::worker::handle_ocr(engines, vorn::protocol::request::Ocr{argv[1], {page}, dpi, {}});
  if (const auto* error = std::get_if<vorn::protocol::response::Error>(&reply)) {
    std::fprintf(stderr, "ocr-words: %s\n", error->message.c_str());
    return 1;
  }
  const auto* done = std::get_if<vorn::protocol::response::OcrDone>(&reply);
  if (!done || done->pages.empty()) {
    std::fprintf(stderr, "ocr-words: the page was not read\n");
    return 1;
  }
  for (const vorn::protocol::OcrWordBox& word : done->pages.front().words) {
    std::printf("%.4f %.4f %.4f %.4f %s\n", word.rect.x0, word.rect.y0, word.rect.x1, word.rect.y1,
                word.text.c_str());
  }
  return 0;
}
