// A developer tool: the words of one page of a PDF, one per line, as the worker's words request
// gives them to the viewer for selecting and copying text; with an index, as the viewer has them
// from it and the worker (the OCR words of a scanned page).
//
//   page-words [--db DB] FILE PAGE     (PAGE counts from 1)
#include <charconv>
#include <cstdio>
#include <string_view>

#include "bench/page_words_reply.h"

int main(int argc, char** argv) {
  const char* db = vorn::bench::take_db_option(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [--db DB] FILE PAGE\n", argv[0]);
    return 2;
  }
  const std::string_view page_arg = argv[2];
  std::uint32_t page = 0;
  const auto [end, ec] = std::from_chars(page_arg.data(), page_arg.data() + page_arg.size(), page);
  if (ec != std::errc{} || end != page_arg.data() + page_arg.size()) {
    std::fprintf(stderr, "page-words: not a page number: %s\n", argv[2]);
    return 2;
  }
  const auto words = vorn::bench::read_viewer_words("page-words", argv[1], page, db);
  if (!words) return 1;
  for (const vorn::protocol::OcrWordBox& word : *words) {
    std::fwrite(word.text.data(), 1, word.text.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
