#include "core/pdf/placed_lines.h"

#include <algorithm>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

// A word goes on with the line of the one before it where it starts no more than this share of
// its height before that one's end, in the same band.
constexpr float kBackstep = 0.5f;
// Two words stand in one band when they overlap across by at least this share of the thinner.
constexpr float kBandOverlap = 0.5f;

bool continues_line(const PlacedWord& a, const PlacedWord& b) {
  const float thin = std::min(a.y1 - a.y0, b.y1 - b.y0);
  const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return thin > 0 && overlap >= kBandOverlap * thin && b.x0 >= a.x1 - kBackstep * (b.y1 - b.y0);
}

// A box OCR read as a whole line holds spaces: inside the box they stand for this char, so that
// the rest of a broken word moves up as the whole box it came in.
constexpr char32_t kSpaceInBox = 0xE000;

bool has_right_to_left(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    if (reading::is_right_to_left(unicode::decode_utf8(text, at))) return true;
  }
  return false;
}

}  // namespace

std::vector<PlacedReading> join_placed_breaks(const std::vector<PlacedWord>& words) {
  // The lines, each a run of the list: the reader keeps pointers to them, so they are all made
  // before any is read.
  std::vector<reading::Line> lines;
  std::vector<std::size_t> first_of;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const PlacedWord& w = words[i];
    if (i == 0 || !continues_line(words[i - 1], w)) {
      reading::Line line;
      line.u0 = w.x0, line.u1 = w.x1, line.v0 = w.y0, line.v1 = w.y1;
      lines.push_back(line);
      first_of.push_back(i);
    }
    reading::Line& line = lines.back();
    line.u0 = std::min(line.u0, w.x0), line.u1 = std::max(line.u1, w.x1);
    line.v0 = std::min(line.v0, w.y0), line.v1 = std::max(line.v1, w.y1);
  }
  first_of.push_back(words.size());

  std::vector<reading::ReadLine> read;
  read.reserve(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    reading::Line& line = lines[l];
    // OCR's boxes are as tall as the line's print: its height stands for the size of its type.
    line.size = line.v1 - line.v0;
    line.has_extent = line.size > 0 && line.u1 > line.u0;
    reading::ReadLine r;
    r.line = &line;
    for (std::size_t i = first_of[l]; i < first_of[l + 1]; ++i) {
      r.rtl = r.rtl || has_right_to_left(words[i].text);
      if (i > first_of[l]) r.chars.push_back(TextChar{.code = U' ', .size = line.size});
      for (std::size_t at = 0; at < words[i].text.size();) {
        // The char's font names its word, so that the words come back out of the joined lines.
        char32_t code = unicode::decode_utf8(words[i].text, at);
        if (unicode::is_white_space(code)) code = kSpaceInBox;
        r.chars.push_back(
            TextChar{.code = code, .size = line.size, .font = static_cast<std::uint32_t>(i + 1)});
      }
    }
    if (r.chars.empty()) continue;
    r.chars.front().starts_line = true;
    read.push_back(std::move(r));
  }
  reading::join_broken_words(read);

  std::vector<PlacedReading> out;
  out.reserve(words.size());
  for (const reading::ReadLine& line : read) {
    bool first = true;
    for (const TextChar& c : line.chars) {
      if (c.font == 0) continue;
      const std::size_t word = c.font - 1;
      if (out.empty() || out.back().word != word) {
        out.push_back(PlacedReading{word, {}, c.starts_piece, false, first});
        first = false;
      }
      unicode::append_utf8(out.back().text, c.code == kSpaceInBox ? U' ' : c.code);
      out.back().guessed = out.back().guessed || c.guessed_break;
    }
  }
  return out;
}

}  // namespace vorn::pdf
