// A developer tool: the text a drag across one page of a PDF selects, as the viewer copies it
// with Control+C. The page's words are those the worker's words request gives the viewer (the
// text layer); with an index also, as in the viewer, the OCR words it holds for the page (a
// scanned page's own words).
//
//   select-words [--db DB] FILE PAGE X0 Y0 X1 Y1
//
// PAGE counts from 1. The drag runs from (X0, Y0) to (X1, Y1), in fractions of the page as it is
// shown (after its rotation): 0 to 1 across from the left edge and down from the top edge.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "bench/page_words_reply.h"
#include "core/viewer/text_selection.h"

namespace {

template <typename T>
bool parse(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  const char* db = vorn::bench::take_db_option(argc, argv);
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s [--db DB] FILE PAGE X0 Y0 X1 Y1\n", argv[0]);
    return 2;
  }
  std::uint32_t page = 0;
  if (!parse(argv[2], page)) {
    std::fprintf(stderr, "select-words: not a page number: %s\n", argv[2]);
    return 2;
  }
  float point[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!parse(argv[3 + i], point[i])) {
      std::fprintf(stderr, "select-words: not a number: %s\n", argv[3 + i]);
      return 2;
    }
  }
  const auto words = vorn::bench::read_viewer_words("select-words", argv[1], page, db);
  if (!words) return 1;
  const vorn::viewer::TextSelection selection =
      vorn::viewer::select_text_between(*words, point[0], point[1], point[2], point[3]);
  const std::string text = vorn::viewer::selection_text(*words, selection.words);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fprintf(stderr, "%zu words in %zu boxes\n", selection.words.size(), selection.boxes.size());
  return 0;
}
