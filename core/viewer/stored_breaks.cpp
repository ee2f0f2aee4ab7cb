#include "core/viewer/stored_breaks.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/page_layout/word_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

constexpr std::string_view kSoftHyphen = "\u00AD";

bool alphanumeric_at(std::string_view text, std::size_t at) {
  return at < text.size() && unicode::is_alphanumeric(unicode::decode_utf8(text, at));
}

bool alphanumeric_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return unicode::is_alphanumeric(unicode::decode_utf8(text, start));
}

// How often `word` stands in `text` as a word of its own (no letter or digit right before or
// after it).
int count_word(std::string_view text, std::string_view word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    if (!alphanumeric_before(text, at) && !alphanumeric_at(text, at + word.size())) ++n;
  }
  return n;
}

// The hyphen a word ends in after a letter or digit: its length in bytes, 0 for none.
std::size_t final_hyphen(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  std::size_t end = --start;
  const bool hyphen = unicode::is_hyphen(unicode::decode_utf8(text, end));
  return hyphen && alphanumeric_before(text, start) ? text.size() - start : 0;
}

// The letters and digits at the end of `text` (before its hyphen) or at its start.
std::string_view last_run(std::string_view text) {
  std::size_t start = text.size();
  while (alphanumeric_before(text, start)) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  return text.substr(start);
}

std::string_view first_run(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end;
    if (!unicode::is_alphanumeric(unicode::decode_utf8(text, next))) break;
    end = next;
  }
  return text.substr(0, end);
}

// Whether two boxes stand on different lines: they overlap by less than half the lower one's
// height across the line.
bool on_other_lines(const protocol::NormRect& a, const protocol::NormRect& b) {
  const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return overlap < 0.5f * std::min(a.y1 - a.y0, b.y1 - b.y0);
}

}  // namespace

void read_breaks_as_stored(std::vector<protocol::OcrWordBox>& words, std::string_view stored) {
  if (stored.empty() || words.size() < 2) return;
  const std::string stored_text = unicode::strip_zero_width_spaces(stored);
  // The page's words as they stand, every break's pieces apart: the stored text holds each form
  // of a broken word once more than they do where the break reads that way.
  std::vector<std::string> texts;
  texts.reserve(words.size());
  std::string page_text;
  for (const protocol::OcrWordBox& word : words) {
    texts.push_back(unicode::normalize_nfkc(word.text));
    page_text += texts.back();
    page_text += '\n';
  }
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const std::size_t hyphen = final_hyphen(words[k].text);
    if (hyphen == 0 || !on_other_lines(words[k].rect, words[k + 1].rect)) continue;
    const std::string_view head_text = texts[k];
    const std::size_t head_hyphen = final_hyphen(head_text);
    if (head_hyphen == 0) continue;
    const std::string head(last_run(head_text.substr(0, head_text.size() - head_hyphen)));
    const std::string tail(first_run(texts[k + 1]));
    if (head.empty() || tail.empty()) continue;
    auto surplus = [&](const std::string& form) {
      return count_word(stored_text, form) - count_word(page_text, form);
    };
    const bool kept = surplus(head + "-" + tail) > 0;
    const bool joined = surplus(head + tail) > 0;
    if (kept == joined) continue;
    std::string& text = words[k].text;
    const bool soft = text.ends_with(kSoftHyphen);
    if (kept && soft) {
      text.replace(text.size() - hyphen, hyphen, "-");
    } else if (joined && !soft) {
      text.replace(text.size() - hyphen, hyphen, kSoftHyphen);
    }
  }
}

std::vector<protocol::OcrWordBox> words_as_indexed(std::vector<protocol::OcrWordBox> text_layer,
                                                   std::string_view stored_text,
                                                   std::span<const protocol::OcrWordBox> stored_ocr,
                                                   bool stored_beside_text_layer) {
  read_breaks_as_stored(text_layer, stored_text);
  if (stored_ocr.empty()) return text_layer;
  return page_layout::words_to_select(std::move(text_layer), stored_ocr, stored_beside_text_layer);
}

}  // namespace vorn::viewer
