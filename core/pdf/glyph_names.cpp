// The chars a glyph's name gives (engine_internal.h): the Adobe Glyph List's names and
// hexadecimal forms, ligatures of them, and radicals read as the ideographs they stand for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
}

#include "core/pdf/character_names.h"
#include "core/pdf/engine_internal.h"

namespace vorn::pdf {

namespace {

bool is_scalar(std::uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool hex_digits(std::string_view s, std::uint32_t& value) {
  value = 0;
  for (const char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return !s.empty();
}

// One component of a glyph name by the Adobe Glyph List's rules: a name of the list, "uni"
// followed by groups of four hexadecimal digits, or "u" followed by four to six. Nothing when it
// is none of these.
std::u32string chars_of_component(std::string_view name) {
  std::u32string out;
  if (name.empty() || name.size() >= 64) return out;
  char buffer[64];
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  if (const int c = fz_unicode_from_glyph_name_strict(buffer); c > 0) {
    out.push_back(static_cast<char32_t>(c));
    return out;
  }
  std::uint32_t value = 0;
  if (name.starts_with("uni") && name.size() > 3 && (name.size() - 3) % 4 == 0) {
    for (std::size_t at = 3; at < name.size(); at += 4) {
      if (!hex_digits(name.substr(at, 4), value) || !is_scalar(value)) return {};
      out.push_back(static_cast<char32_t>(value));
    }
    return out;
  }
  if (name.starts_with('u') && name.size() >= 5 && name.size() <= 7 &&
      hex_digits(name.substr(1), value) && is_scalar(value)) {
    out.push_back(static_cast<char32_t>(value));
  }
  return out;
}

// The CJK Radicals Supplement and the ideograph each radical stands for (Unicode's
// EquivalentUnifiedIdeograph.txt). A font gives a radical and its ideograph one glyph, and a
// producer that maps the glyph back through the font's map may name the radical: "延⻓" for
// "延长", which no reader types.
constexpr std::pair<char32_t, char32_t> kRadicalIdeographs[] = {
    {0x2E81, 0x5382},  {0x2E82, 0x4E5B},  {0x2E83, 0x4E5A},  {0x2E84, 0x4E59},  {0x2E85, 0x4EBB},
    {0x2E86, 0x5182},  {0x2E87, 0x20628}, {0x2E88, 0x5200},  {0x2E89, 0x5202},  {0x2E8A, 0x535C},
    {0x2E8B, 0x353E},  {0x2E8C, 0x5C0F},  {0x2E8D, 0x5C0F},  {0x2E8E, 0x5140},  {0x2E8F, 0x5C23},
    {0x2E90, 0x5C22},  {0x2E91, 0x21BC2}, {0x2E92, 0x5DF3},  {0x2E93, 0x5E7A},  {0x2E94, 0x5F51},
    {0x2E95, 0x2B739}, {0x2E96, 0x5FC4},  {0x2E97, 0x5FC3},  {0x2E98, 0x624C},  {0x2E99, 0x6535},
    {0x2E9B, 0x65E1},  {0x2E9C, 0x65E5},  {0x2E9D, 0x6708},  {0x2E9E, 0x6B7A},  {0x2E9F, 0x6BCD},
    {0x2EA0, 0x6C11},  {0x2EA1, 0x6C35},  {0x2EA2, 0x6C3A},  {0x2EA3, 0x706C},  {0x2EA4, 0x722B},
    {0x2EA5, 0x722B},  {0x2EA6, 0x4E2C},  {0x2EA7, 0x725B},  {0x2EA8, 0x72AD},  {0x2EA9, 0x738B},
    {0x2EAA, 0x24D14}, {0x2EAB, 0x76EE},  {0x2EAC, 0x793A},  {0x2EAD, 0x793B},  {0x2EAE, 0x25AD7},
    {0x2EAF, 0x7CF9},  {0x2EB0, 0x7E9F},  {0x2EB1, 0x7F53},  {0x2EB2, 0x7F52},  {0x2EB3, 0x34C1},
    {0x2EB4, 0x5197},  {0x2EB5, 0x2626B}, {0x2EB6, 0x7F8A},  {0x2EB7, 0x2634C}, {0x2EB8, 0x2634B},
    {0x2EB9, 0x8002},  {0x2EBA, 0x8080},  {0x2EBB, 0x807F},  {0x2EBC, 0x8089},  {0x2EBD, 0x26951},
    {0x2EBE, 0x8279},  {0x2EBF, 0x8279},  {0x2EC0, 0x8279},  {0x2EC1, 0x864E},  {0x2EC2, 0x8864},
    {0x2EC3, 0x8980},  {0x2EC4, 0x897F},  {0x2EC5, 0x89C1},  {0x2EC6, 0x89D2},  {0x2EC7, 0x278B2},
    {0x2EC8, 0x8BA0},  {0x2EC9, 0x8D1D},  {0x2ECA, 0x27FB7}, {0x2ECB, 0x8F66},  {0x2ECC, 0x8FB6},
    {0x2ECD, 0x8FB6},  {0x2ECE, 0x8FB6},  {0x2ECF, 0x9091},  {0x2ED0, 0x9485},  {0x2ED1, 0x9577},
    {0x2ED2, 0x9578},  {0x2ED3, 0x957F},  {0x2ED4, 0x95E8},  {0x2ED5, 0x28E0F}, {0x2ED6, 0x961D},
    {0x2ED7, 0x96E8},  {0x2ED8, 0x9752},  {0x2ED9, 0x97E6},  {0x2EDA, 0x9875},  {0x2EDB, 0x98CE},
    {0x2EDC, 0x98DE},  {0x2EDD, 0x98DF},  {0x2EDE, 0x2967F}, {0x2EDF, 0x98E0},  {0x2EE0, 0x9963},
    {0x2EE1, 0x29810}, {0x2EE2, 0x9A6C},  {0x2EE3, 0x9AA8},  {0x2EE4, 0x9B3C},  {0x2EE5, 0x9C7C},
    {0x2EE6, 0x9E1F},  {0x2EE7, 0x5364},  {0x2EE8, 0x9EA6},  {0x2EE9, 0x9EC4},  {0x2EEA, 0x9EFE},
    {0x2EEB, 0x6589},  {0x2EEC, 0x9F50},  {0x2EED, 0x6B6F},  {0x2EEE, 0x9F7F},  {0x2EEF, 0x7ADC},
    {0x2EF0, 0x9F99},  {0x2EF1, 0x9F9C},  {0x2EF2, 0x4E80},  {0x2EF3, 0x9F9F},
};

}  // namespace

char32_t ideograph_of_radical(char32_t c) {
  if (c < 0x2E80 || c > 0x2EFF) return c;
  const auto* end = std::end(kRadicalIdeographs);
  const auto* found = std::lower_bound(
      std::begin(kRadicalIdeographs), end, c,
      [](const std::pair<char32_t, char32_t>& entry, char32_t key) { return entry.first < key; });
  return found != end && found->first == c ? found->second : c;
}

std::u32string chars_of_glyph_name(std::string_view name) {
  // What follows the first full stop is a variant's suffix ("a.sc", "f_i.alt"); the components
  // of a ligature stand apart by underscores ("f_f_i"). A name with any component the rules do
  // not read gives what it spells as a Unicode name, if anything.
  name = name.substr(0, name.find('.'));
  const std::string_view whole = name;
  std::u32string out;
  while (!name.empty()) {
    const std::size_t end = name.find('_');
    const std::u32string part = chars_of_component(name.substr(0, end));
    // Else the font's own name may spell the char's Unicode name.
    if (part.empty()) return chars_of_character_name(whole);
    out += part;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace vorn::pdf
