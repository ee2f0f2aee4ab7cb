#pragma once
// The scripts the recogniser reads. Its dictionary ("ppocrv6_dict.txt") holds the Latin letters
// and some 6,300 Chinese characters, and of every other script a few letters at most (six of
// Cyrillic, ten of Greek, four of katakana, one of hiragana, two Hangul jamo): a line in such a
// script comes back as look-alikes of the letters it knows, never as its own words.
namespace vorn::ocr {

// Whether `c`, a letter, is of a script the recogniser reads (Latin or Han); true for what is
// no letter (digits, marks, punctuation), which every script shares.
bool reads_letter(char32_t c);

}  // namespace vorn::ocr
