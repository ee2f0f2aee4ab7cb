#pragma once
// Made-up words for the benchmarks' synthetic indexes: syllables joined at random, always the same
// sequence, so two runs (and two benchmarks) index the same text.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace vorn::bench {

// Appends made-up words to `words` until it holds `total`.
inline void add_syllable_words(std::vector<std::string>& words, std::size_t total) {
  static const char* kSyllables[] = {"ka",  "lo",  "mi",  "ter", "dan", "sol",  "ve",   "ri",
                                     "pra", "no",  "gen", "tu",  "ex",  "bal",  "cor",  "sen",
                                     "di",  "mon", "ca",  "fer", "ly",  "tion", "ment", "ic"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> syl(0, 23), count(2, 4);
  while (words.size() < total) {
    std::string w;
    for (int i = count(rng); i > 0; --i) w += kSyllables[syl(rng)];
    words.push_back(std::move(w));
  }
}

}  // namespace vorn::bench
