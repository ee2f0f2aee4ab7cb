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

// Whether the long form spells out the short form's letters in order: every word, or every part
// of a word (cut at hyphens and where a capital follows a small letter: "real-time",
// "PostScript"), gives its initial, a stop word's initial may be left out, and a word may give
// further letters from inside it after its initial (HTML for "hypertext markup language"). A word
// that gives no initial refuses the pair, so a package prefix such as HO is not taken for
// "hyphenation patterns" or "horizontal mode".
bool long_form_matches(std::string_view short_form, std::span<const std::string> words);

// Adds the pair unless a pair with the same short form (ignoring ASCII case) and long form is
// already there; returns true once the list is full.
bool insert_seen_card_key(AcronymScan& scan, std::string_view short_form,
                          std::string_view long_form);

}  // namespace vorn::text
