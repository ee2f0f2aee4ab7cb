#pragma once
// Glyph names that spell a character's Unicode name, as fonts made outside the glyph list's
// conventions name their glyphs (the Thai fonts of TeX: "ThaiCharacterKoKai").
#include <string>
#include <string_view>

namespace vorn::pdf {

// The char of a glyph name written as the words of its Unicode name, each begun by a capital
// ("ThaiCharacterKoKai" for THAI CHARACTER KO KAI, "ThaiDigitFive"), a hyphen of the name
// written as an underscore ("ThaiCharacterMaiHan_akat" for MAI HAN-AKAT), and the words of the
// font's own variants after it ("ThaiCharacterSaraILeft", "ThaiCharacterMaiEkLowLeft",
// "ThaiCharacterThoThanDescless", the mark shifted or the letter cut for the glyphs beside it):
// the char of the longest run of its first words, three at least, that names one. Empty when
// none does, or the char is no graphic one.
std::u32string chars_of_character_name(std::string_view name);

}  // namespace vorn::pdf
