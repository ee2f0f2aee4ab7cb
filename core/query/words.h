#pragma once
// Word-level text operations of the search side: index tokens as the full-text table sees them,
// the one case and accent folding used wherever query text is compared, singular and plural word
// forms, and the CJK tests.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::query {

// Letters (Unicode Alphabetic), numbers (Nd, Nl, No), marks (Mn, Mc, Me: accents, vowel signs,
// viramas, tone marks) and what search folds inside a word (unicode::is_folded_for_search): the
// characters an index token is made of, as the index's tokenizer reads them. Everything else
// separates tokens.
bool is_index_word_char(char32_t c);

// Walks one text token by token.
struct IndexTokenizer {
  std::string_view text;
  std::size_t pos = 0;
  bool finished = false;
};

// The next maximal run of word characters, or none once the text is used up.
std::optional<std::string> next_index_token(IndexTokenizer& state);

// The index tokens of the text in order, case kept. CJK letters and numbers become tokens of
// their own, so a Latin word touching a CJK character is cut from it.
std::vector<std::string> tokenize_for_fts(std::string_view text);

// One token list per whitespace-separated piece of the NFKC text that has any token.
std::vector<std::vector<std::string>> split_on_whitespace(std::string_view text);

// Lower-cases and strips accents from Latin letters, and leaves out what search folds inside a
// word (Arabic vowels, Hebrew points, the zero-width non-joiner); accents on other scripts stay.
// Always a fresh copy.
std::string fold_case_and_diacritics(std::string_view text);

// Singular, plural and a few verb forms of a word of at least four ASCII letters, by suffix
// rules; never the folded word itself and never a form shorter than 3 bytes.
std::vector<std::string> make_term_variants(std::string_view word);

// Appends `candidate` unless it is shorter than 3 bytes, equal to `word` or already listed.
void push_term_variant(std::string_view word, std::vector<std::string>& variants,
                       std::string candidate);

// True when the text is not empty and every character is CJK.
bool is_all_cjk(std::string_view text);

// True when the text is a whole word of the index by itself, never the start of a longer one: a
// run of CJK characters (each a word), or of Thai, Lao, Khmer or Myanmar, whose words the index
// cuts with a dictionary. Such a word takes no prefix star.
bool is_whole_index_word(std::string_view text);

// The folded word without the accents the index's tokenizer leaves out of a token wherever they
// stand (the grave, acute, circumflex, tilde, diaeresis, cedilla and the like of U+0300..U+0331,
// also after a Greek or Cyrillic letter, where folding keeps them): what two words share when
// the index matches them alike. Every other mark is part of the word's spelling, in the index as
// here. Empty when the word has no such accent.
std::optional<std::string> without_index_folded_marks(std::string_view folded);
// One of those accents.
bool is_index_folded_mark(char32_t c);

}  // namespace vorn::query
