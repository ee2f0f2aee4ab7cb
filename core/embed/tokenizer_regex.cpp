// Oniguruma patterns of tokenizer definitions. Kept apart from the ICU code: both libraries
// define a type named UChar.
#include <oniguruma.h>

#include <array>
#include <memory>
#include <mutex>

#include "core/embed/tokenizer_parts.h"
#include "core/unicode/unicode.h"

namespace vorn::embed::tok {

// ---- Oniguruma ---------------------------------------------------------------------------

namespace {

void init_oniguruma() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

std::string onig_message(int code, OnigErrorInfo* info) {
  std::array<OnigUChar, ONIG_MAX_ERROR_MESSAGE_LEN> text{};
  onig_error_code_to_str(text.data(), code, info);
  return reinterpret_cast<const char*>(text.data());
}

const OnigUChar* bytes(std::string_view s) { return reinterpret_cast<const OnigUChar*>(s.data()); }

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) {
  init_oniguruma();
  regex_t* regex = nullptr;
  OnigErrorInfo info{};
  const int rc = onig_new(&regex, bytes(pattern), bytes(pattern) + pattern.size(), ONIG_OPTION_NONE,
                          ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
  if (rc != ONIG_NORMAL) {
    return make_error("invalid tokenizer pattern \"" + std::string(pattern) +
                      "\": " + onig_message(rc, &info));
  }
  return Regex(regex);
}

Regex::Regex(Regex&& other) noexcept : regex_(std::exchange(other.regex_, nullptr)) {}
Regex& Regex::operator=(Regex&& other) noexcept {
  std::swap(regex_, other.regex_);
  return *this;
}
Regex::~Regex() {
  if (regex_) onig_free(static_cast<regex_t*>(regex_));
}

Result<std::vector<std::pair<std::size_t, std::size_t>>> Regex::find_all(
    std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::unique_ptr<OnigRegion, void (*)(OnigRegion*)> region(
      onig_region_new(), [](OnigRegion* r) { onig_region_free(r, 1); });
  const OnigUChar* begin = bytes(text);
  const OnigUChar* end = begin + text.size();
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const int rc = onig_search(static_cast<regex_t*>(regex_), begin, end, begin + pos, end,
                               region.get(), ONIG_OPTION_NONE);
    if (rc == ONIG_MISMATCH) break;
    if (rc < 0) return make_error("tokenizer pattern search failed: " + onig_message(rc, nullptr));
    const auto b = static_cast<std::size_t>(region->beg[0]);
    const auto e = static_cast<std::size_t>(region->end[0]);
    if (e > b) {
      matches.emplace_back(b, e);
      pos = e;
    } else {
      if (b >= text.size()) break;
      std::size_t next = b;
      unicode::decode_utf8(text, next);
      pos = next;
    }
  }
  return matches;
}

}  // namespace vorn::embed::tok
