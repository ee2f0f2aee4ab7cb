#pragma once
// The words of a page or a document as the reading of words broken at a line's end weighs them
// (hyphen_breaks.cpp): how often each occurs whole, as a piece of a compound, as written, and
// beside another word. Only the .cpp files of core/pdf include this header.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::pdf::vocab {

// A combining mark (nonspacing, spacing or enclosing).
bool is_mark(char32_t c);
// A letter or digit, or a mark over one (TeX's accents come apart from their letters).
bool is_word_char(char32_t c);
// The letters of a word, marks not counted.
std::size_t count_letters(std::string_view word);
// A word with its letters and marks composed.
std::string composed(std::string_view word);
// A word as the vocabulary keys it: lower case, composed.
std::string fold(std::string_view word);

// Words of a page or a document, folded, for telling a word broken at a line's end from a
// compound broken at its own hyphen: how often each occurs whole, and in pieces apart by hyphens.
class Vocabulary {
 public:
  // Feeds the next character; `breaks` ends the word before it (a new line).
  void feed(char32_t code, bool breaks = false) {
    if (breaks) {
      end_word();
      previous_.clear();
    }
    if (is_word_char(code)) {
      unicode::append_utf8(word_, code);
      unicode::append_utf8(part_, code);
    } else if (unicode::is_hyphen(code) && !word_.empty()) {
      end_part();
      word_.push_back('-');
    } else {
      end_word();
      // Two words make a phrase only with nothing but a space between them on one line.
      if (code != U' ') previous_.clear();
    }
  }

  // Counts how often the document writes `head` and `tail` as two words one after the other on
  // a line (`phrases`), for the pairs wanted before the words are fed.
  void want_phrase(const std::string& head, const std::string& tail) {
    std::string folded = fold(head);
    wanted_.insert(folded + ' ' + fold(tail));
    wanted_heads_.insert(std::move(folded));
  }
  int phrases(const std::string& head, const std::string& tail) const {
    return wanted_.empty() ? 0 : lookup(phrases_, fold(head) + ' ' + fold(tail));
  }

  // Leaves the word being fed (or, between words, the next one) out, as no evidence for itself.
  void skip_word() { skipped_ = true; }

  void end_word() {
    end_part();
    while (!word_.empty() && word_.back() == '-') word_.pop_back();
    const bool compound = parts_.size() > 1;
    // A word of one part is its part: folded once, it is counted and may end a phrase. A skipped
    // word or a compound ends none (it stays empty).
    std::string single;
    if (!skipped_) {
      for (std::string& part : parts_) {
        std::string written = composed(part);
        std::string folded = unicode::to_lower(written);
        ++as_written_[std::move(written)];
        if (compound) {
          ++in_compounds_[folded];
          ++count_[std::move(folded)];
        } else {
          ++count_[folded];
          single = std::move(folded);
        }
      }
      if (compound) ++count_[fold(word_)];
    }
    if (!word_.empty() && !wanted_.empty()) {
      // Most words follow no wanted phrase's first word: those build no pair to look up.
      if (!previous_.empty() && !single.empty() && wanted_heads_.contains(previous_)) {
        const std::string pair = previous_ + ' ' + single;
        if (wanted_.contains(pair)) ++phrases_[pair];
      }
      previous_ = std::move(single);
    }
    parts_.clear();
    word_.clear();
    skipped_ = false;
  }

  // Whole, or as a piece of a compound.
  int occurrences(const std::string& word) const { return lookup(count_, word); }
  // As a piece of a compound.
  int in_compounds(const std::string& word) const { return lookup(in_compounds_, word); }
  // Whole or as a piece, in the same letter case.
  int as_written(const std::string& word) const {
    const auto found = as_written_.find(composed(word));
    return found == as_written_.end() ? 0 : found->second;
  }

 private:
  void end_part() {
    if (!part_.empty()) parts_.push_back(std::move(part_));
    part_.clear();
  }

  static int lookup(const std::unordered_map<std::string, int>& counts, const std::string& word) {
    const auto found = counts.find(fold(word));
    return found == counts.end() ? 0 : found->second;
  }

  std::unordered_map<std::string, int> count_;
  std::unordered_map<std::string, int> in_compounds_;
  std::unordered_map<std::string, int> as_written_;
  std::unordered_set<std::string> wanted_;
  std::unordered_set<std::string> wanted_heads_;  // the first words of `wanted_`
  std::unordered_map<std::string, int> phrases_;
  std::string previous_;  // the word before, folded, where a phrase may go on from it
  std::vector<std::string> parts_;
  std::string word_;
  std::string part_;
  bool skipped_ = false;
};

}  // namespace vorn::pdf::vocab
