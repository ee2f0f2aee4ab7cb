#include "core/text/figure_mentions.h"

#include <algorithm>

#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/units/quantities.h"

namespace vorn::text {

namespace {

constexpr std::size_t kMaxMentions = 2;
constexpr std::size_t kMaxMentionChars = 240;
constexpr std::size_t kMaxFigureTextChars = 4000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> search_patterns(const CaptionLabel& label) {
  if (label.kind == CaptionKind::Table) return {"table " + label.number};
  return {"figure " + label.number, "fig. " + label.number, "fig " + label.number};
}

char32_t char_before(std::string_view s, std::size_t pos) {
  if (pos == 0) return 0;
  std::size_t i = pos - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return unicode::decode_utf8(s, i);
}

// An occurrence counts when it is not inside a longer word before it ("subfigure 3") and not
// followed by a further digit ("figure 31").
bool mentions(std::string_view sentence, std::string_view pattern) {
  for (std::size_t at = sentence.find(pattern); at != std::string_view::npos;
       at = sentence.find(pattern, at + pattern.size())) {
    const bool start_ok = at == 0 || !unicode::is_letter_or_digit(char_before(sentence, at));
    const std::size_t end = at + pattern.size();
    const bool end_ok = end == sentence.size() || !is_digit(sentence[end]);
    if (start_ok && end_ok) return true;
  }
  return false;
}

std::string join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::optional<CaptionLabel> parse_caption_label(std::string_view text) {
  const std::string lower = unicode::to_lower(unicode::trim(text));
  std::string_view t = lower;
  CaptionLabel label;
  if (t.starts_with("figure")) {
    label.kind = CaptionKind::Figure;
    t.remove_prefix(6);
  } else if (t.starts_with("fig.")) {
    label.kind = CaptionKind::Fig;
    t.remove_prefix(4);
  } else if (t.starts_with("fig")) {
    label.kind = CaptionKind::Fig;
    t.remove_prefix(3);
  } else if (t.starts_with("table")) {
    label.kind = CaptionKind::Table;
    t.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  t = trim_start(t);
  std::size_t n = 0;
  while (n < t.size() && (is_digit(t[n]) || ((t[n] == '-' || t[n] == '.') && n + 1 < t.size() &&
                                             is_digit(t[n + 1])))) {
    ++n;
  }
  if (n == 0) return std::nullopt;
  label.number = std::string(t.substr(0, n));
  return label;
}

std::optional<std::string> build_figure_mention_query(std::span<const CaptionLabel> labels,
                                                      std::string_view file_name) {
  std::vector<CaptionLabel> distinct;
  for (const CaptionLabel& label : labels) {
    if (std::find(distinct.begin(), distinct.end(), label) == distinct.end()) {
      distinct.push_back(label);
    }
  }
  std::vector<std::string> phrases;
  for (const CaptionLabel& label : distinct) {
    // The index tokenizer splits "3.2" into "3" and "2"; the phrase must do the same.
    std::string number;
    std::string piece;
    for (char c : label.number + '.') {
      if (c == '-' || c == '.') {
        if (!piece.empty()) number += (number.empty() ? "" : " ") + piece;
        piece.clear();
      } else {
        piece += c;
      }
    }
    if (number.empty()) continue;
    if (label.kind == CaptionKind::Table) {
      phrases.push_back("\"table " + number + "\"");
    } else {
      phrases.push_back("\"figure " + number + "\"");
      phrases.push_back("\"fig " + number + "\"");
    }
  }
  if (phrases.empty()) return std::nullopt;
  const std::string body = "body:(" + join(phrases, " OR ") + ")";

  bool named = false;
  for (std::size_t i = 0; i < file_name.size() && !named;) {
    named = unicode::is_letter_or_digit(unicode::decode_utf8(file_name, i));
  }
  if (!named) return body;
  std::string quoted;
  for (char c : file_name) {
    quoted += c;
    if (c == '"') quoted += '"';  // the full-text engine's escape inside a phrase
  }
  return "file_name:\"" + quoted + "\" AND " + body;
}

std::vector<std::string> find_figure_mentions(std::string_view caption,
                                              std::span<const MentionPage> pages) {
  std::vector<std::string> found;
  const auto label = parse_caption_label(caption);
  if (!label) return found;
  const std::vector<std::string> patterns = search_patterns(*label);
  const std::string own = unicode::to_lower(unicode::trim(caption));
  for (const MentionPage& page : pages) {
    for (std::string_view piece : split_into_sentences(page.body)) {
      const std::string_view sentence = unicode::trim(piece);
      if (sentence.empty()) continue;
      const std::string lower = unicode::to_lower(sentence);
      // The caption itself, repeated in the page text, is no mention.
      if (!own.empty() && lower.find(own) != std::string::npos) continue;
      const bool mentioned = std::any_of(patterns.begin(), patterns.end(),
                                         [&](const std::string& p) { return mentions(lower, p); });
      if (!mentioned) continue;
      std::string cut = truncate_chars_trimmed(sentence, kMaxMentionChars);
      if (std::find(found.begin(), found.end(), cut) == found.end())
        found.push_back(std::move(cut));
      if (found.size() >= kMaxMentions) return found;
    }
  }
  return found;
}

std::string build_figure_captions(std::span<const FigureRecord> records,
                                  std::span<const MentionPage> pages) {
  std::vector<std::string> contributions;
  for (const FigureRecord& record : records) {
    std::vector<std::string> parts;
    if (!record.caption.empty()) parts.push_back(record.caption);
    if (!record.text.empty()) parts.push_back(record.text);
    const std::string mentioned = join(find_figure_mentions(record.caption, pages), " ");
    if (!mentioned.empty()) parts.push_back(mentioned);
    std::string dimensions;
    for (std::string_view w : units::collect_unit_tag_words(record.caption + "\n" + record.text)) {
      if (!dimensions.empty()) dimensions += ' ';
      dimensions += w;
    }
    if (!dimensions.empty()) parts.push_back(std::move(dimensions));
    if (!parts.empty()) contributions.push_back(join(parts, "\n"));
  }
  return truncate_chars_trimmed(join(contributions, "\n"), kMaxFigureTextChars);
}

}  // namespace vorn::text
