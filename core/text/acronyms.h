#pragma once
// Acronym definitions of a document: a long form followed by its short form in parentheses
// ("World Health Organization (WHO)") or the other way round ("HIV (human immunodeficiency
// virus)"). Search expands query terms in both directions with them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorn::text {

struct AcronymPair {
  std::string short_form;  // as written
  std::string long_form;   // lower-cased, words joined by single spaces
  friend bool operator==(const AcronymPair&, const AcronymPair&) = default;
};

// At most this many pairs are taken from one document.
inline constexpr std::size_t kMaxAcronymPairs = 200;

// The scanner's state for one document: the pairs found so far and their keys.
struct AcronymScan {
  std::unordered_set<std::string> seen;
  std::vector<AcronymPair> pairs;
};

// The definitions in the page texts, in order of discovery, each once, at most 200.
std::vector<AcronymPair> extract_acronym_definitions(std::span<const std::string_view> pages);
std::vector<AcronymPair> extract_acronym_definitions(std::span<const std::string> pages);

// 2 to 8 ASCII letters or digits, starting with a capital, holding at least two capitals.
bool is_acronym_candidate(std::string_view s);

// Whether the words spell out the short form: by initials, by initials of hyphen parts, or by
// its letters in order.
bool long_form_matches(std::string_view short_form, std::span<const std::string> words);

// Adds the pair unless a pair with the same short form (ignoring ASCII case) and long form is
// already there; returns true once the list is full.
bool insert_seen_card_key(AcronymScan& scan, std::string_view short_form,
                          std::string_view long_form);

// True when some word holds an ASCII digit or no ASCII letter.
bool has_digit_or_no_letter(std::span<const std::string> words);

}  // namespace vorn::text
