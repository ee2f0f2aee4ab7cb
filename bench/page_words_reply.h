#pragma once
// The words of one page as the viewer has them (the worker's words request, and the OCR words an
// index holds for the page), for the developer tools that read them; failures are told on
// standard error under the tool's name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/db/connection.h"
#include "core/platform/path_key.h"
#include "core/query/file_details.h"
#include "core/page_layout/word_lines.h"
#include "core/viewer/stored_breaks.h"
#include "core/worker/extract.h"
#include "core/worker/engines.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/worker_main.h"

namespace vorn::bench {

inline std::optional<std::vector<protocol::OcrWordBox>> read_page_words(const char* tool,
                                                                        const char* file,
                                                                        std::uint32_t page) {
  // Read as the viewer's worker reads it: a page that would take more is refused, not read.
  worker::bound_pdf_engine_memory();
  worker::WorkerEngines engines;
  protocol::WorkerResponse reply =
      worker::handle_read_words(engines, protocol::request::ReadWords{file, page});
  if (const auto* error = std::get_if<protocol::response::Error>(&reply)) {
    std::fprintf(stderr, "%s: %s\n", tool, error->message.c_str());
    return std::nullopt;
  }
  auto* words = std::get_if<protocol::response::Words>(&reply);
  if (!words) {
    std::fprintf(stderr, "%s: unexpected reply from the words request\n", tool);
    return std::nullopt;
  }
  return std::move(words->words);
}

// The page's text as the indexer stores it, its breaks read with the whole document: the
// extract request's text of the page (empty where it fails).
inline std::string extracted_page_text(const char* file, std::uint32_t page) {
  worker::WorkerEngines engines;
  protocol::WorkerResponse reply = worker::handle_extract(engines, file);
  const auto* extracted = std::get_if<protocol::response::Extracted>(&reply);
  if (!extracted) return {};
  for (const protocol::ExtractedPage& p : extracted->pages) {
    if (p.page_num == page) return p.text;
  }
  return {};
}

// The words the viewer selects on a page, made the way the window makes them
// (viewer::words_as_indexed): with the index at `db`, its text layer's words read with the
// page's stored text, and the stored OCR words; without an index, the text layer's words read
// with the text the indexer would store for the page.
inline std::optional<std::vector<protocol::OcrWordBox>> read_viewer_words(const char* tool,
                                                                          const char* file,
                                                                          std::uint32_t page,
                                                                          const char* db) {
  std::optional<query::PageOcrBoxes> stored;
  std::string stored_text;
  if (db) {
    auto conn = db::open_read_only_index_db(db);
    if (!conn) {
      std::fprintf(stderr, "%s: cannot open %s: %s\n", tool, db, conn.error().message.c_str());
      return std::nullopt;
    }
    const auto key = platform::make_path_key(std::filesystem::absolute(file)).key;
    auto found = query::find_file_by_path_key(*conn, key);
    if (!found || !*found) {
      std::fprintf(stderr, "%s: %s is not in the index\n", tool, file);
      return std::nullopt;
    }
    auto boxes = query::load_page_ocr_boxes(*conn, (*found)->first, page);
    if (!boxes) {
      std::fprintf(stderr, "%s: %s\n", tool, boxes.error().message.c_str());
      return std::nullopt;
    }
    stored = std::move(*boxes);
    if (auto text = query::load_page_text(*conn, (*found)->first, page); text && *text) {
      stored_text = std::move(**text);
    }
  }
  auto words = read_page_words(tool, file, page);
  if (!stored && !words) return words;
  if (!db && words) stored_text = extracted_page_text(file, page);
  return viewer::words_as_indexed(
      words ? std::move(*words) : std::vector<protocol::OcrWordBox>{}, stored_text,
      stored ? std::span<const protocol::OcrWordBox>(stored->boxes)
             : std::span<const protocol::OcrWordBox>(),
      stored && stored->text_layer);
}

// Takes a leading "--db DB" off the arguments: the index's path, or none.
inline const char* take_db_option(int& argc, char**& argv) {
  if (argc < 3 || std::string_view(argv[1]) != "--db") return nullptr;
  const char* db = argv[2];
  argv[2] = argv[0];
  argv += 2;
  argc -= 2;
  return db;
}

}  // namespace vorn::bench
