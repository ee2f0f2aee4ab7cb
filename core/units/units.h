#pragma once
// Units, SI prefixes and numbers: the vocabulary shared by the query side (value tokens typed by
// the user) and the quantity scanner over page text. Values of one kind are compared in the base
// unit of that kind, whatever prefix or spelling a text uses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::units {

// The kinds of quantity, each with a base unit. The order is part of the index and the query
// code's contract; members Usd..Jpy are the currencies.
enum class UnitKind : std::uint8_t {
  Volt,
  Ampere,
  Ohm,
  Farad,
  Henry,
  Hertz,
  Watt,
  Second,
  Celsius,
  Usd,
  Eur,
  Gbp,
  Jpy,
  Percent,
  Day,
  Metre,
  Gram,
  Byte,
  BitPerSecond,
  Decibel,
  DecibelMilliwatt,
  Pascal,
};

inline constexpr int kUnitKindCount = 22;

// The canonical text of the kind's base unit ("V", "Ω", "°C", "$", "days", "bit/s", ...).
std::string_view base_unit_text(UnitKind kind);
bool is_currency(UnitKind kind);

// One unit spelling: a number x in this unit is offset + factor * x * 10^exponent base units.
struct UnitDef {
  UnitKind kind = UnitKind::Volt;
  double factor = 1.0;
  double offset = 0.0;
  std::int32_t exponent = 0;
  std::string_view canonical;
};

// A unit token split into an optional SI prefix and a unit word.
struct PrefixedUnit {
  std::size_t prefix_len = 0;  // bytes; 0 without a prefix
  double factor = 1.0;
  double offset = 0.0;
  std::int32_t exponent = 0;  // the unit's own plus the prefix's
  UnitKind kind = UnitKind::Volt;
  std::string_view canonical;
};

// A text as characters with their byte offsets, so that readers can work in character positions
// and still report byte spans. offsets has one entry more than chars: the text's length.
struct CharList {
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;

  std::size_t size() const { return chars.size(); }
  char32_t operator[](std::size_t i) const { return chars[i]; }
  // The byte offset of character position `pos` (pos == size() gives the text's length).
  std::size_t byte_offset(std::size_t pos) const { return offsets[pos]; }
};

CharList make_char_list(std::string_view text);

// A number read from a character list: its value and its character span (the sign included).
struct NumberMatch {
  double value = 0.0;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct UnitScale {
  double scale = 1.0;
  UnitKind kind = UnitKind::Volt;
  std::string label;
};

struct UnitValue {
  double value = 0.0;
  UnitKind kind = UnitKind::Volt;
  std::string label;
};

// Reads a number starting at character `i`: an optional sign (+, -, en dash, minus sign) after
// whitespace or an opening bracket or operator, ASCII digits, thousands groups ",ddd" and one
// decimal part after "." or ",". A digit inside a word or number does not start one.
std::optional<NumberMatch> parse_number_prefix(const CharList& chars, std::size_t i);

// The exponent of an SI prefix letter as a query writes it ("k" 3, "u"/"µ" -6, "G"/"g" 9), or
// none.
std::optional<std::int32_t> query_prefix_exponent(char32_t c);

// Looks a whole unit word up in the query unit table, ignoring case.
std::optional<UnitDef> lookup_unit_symbol(std::string_view word);

// Reads a unit token with an optional SI prefix ("kΩ", "uF", "mhz", "k$"), falling back to the
// whole token as a unit word.
std::optional<PrefixedUnit> split_si_prefix(std::string_view token);

// The unit label shown to the user: the prefix text of the exponent (when there is a prefix)
// followed by the unit text.
std::string format_unit_label(bool has_prefix, std::int32_t exponent, std::string_view unit_text);

// A unit typed on its own: its scale to the base unit, kind and label.
std::optional<UnitScale> parse_unit_token(std::string_view token);

// A number glued to its unit or a currency amount ("4.7kΩ", "$5m", "77degF") in base units.
std::optional<UnitValue> parse_value_with_unit(std::string_view token);

// The spellings under which a number-and-unit token is searched ("10uF" -> "10uF", "10 uF",
// "10μF", "10 μF"); none when there are fewer than two.
std::optional<std::vector<std::string>> list_quantity_token_forms(std::string_view token);

// The text with its micro and ohm signs in both encodings (at most four distinct strings).
std::vector<std::string> list_unit_spelling_variants(std::string_view text);

namespace detail {
// 10^exponent as exactly as a double allows for the exponents that units use.
double pow10(std::int32_t exponent);
// x scaled by 10^exponent, dividing for negative exponents so that 4.7 * 10^-3 stays 0.0047.
double scale_by_exponent(double x, std::int32_t exponent);
bool is_ascii_digit(char32_t c);
}  // namespace detail

}  // namespace vorn::units
