#include "core/units/quantities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::units {
namespace {

using detail::is_ascii_digit;
using K = UnitKind;

enum class Placement : std::uint8_t {
  Any,
  NoPrefix,
  AfterPrefix,
  // Glued to the number, without a prefix.
  Adjacent,
  // Glued to the number, without a prefix, and not after a decade such as 1990.
  AdjacentNotDecade,
};

struct TextUnit {
  std::u32string_view spelling;
  UnitKind kind;
  double factor;
  double offset;
  std::int32_t exponent;
  Placement placement;
};

constexpr double kFahrenheitFactor = 5.0 / 9.0;
constexpr double kFahrenheitOffset = -160.0 / 9.0;
constexpr double kKelvinOffset = -273.15;

constexpr TextUnit row(std::u32string_view s, K kind, Placement p, double factor = 1.0,
                       double offset = 0.0, std::int32_t exponent = 0) {
  return TextUnit{s, kind, factor, offset, exponent, p};
}
constexpr TextUnit exp_row(std::u32string_view s, K kind, std::int32_t exponent) {
  return TextUnit{s, kind, 1.0, 0.0, exponent, Placement::NoPrefix};
}

constexpr Placement kAny = Placement::Any;
constexpr Placement kNoPrefix = Placement::NoPrefix;
constexpr Placement kAfterPrefix = Placement::AfterPrefix;

// Tried from top to bottom; the first row that fits wins, so longer spellings come before their
// own beginnings and the order decides between rows of the same spelling.
constexpr TextUnit kTextUnits[] = {
    row(U"Hz", K::Hertz, kAny),
    row(U"HZ", K::Hertz, kAny),
    row(U"hz", K::Hertz, kAny),
    row(U"\u03A9", K::Ohm, kAny),
    row(U"\u2126", K::Ohm, kAny),
    row(U"Ohms", K::Ohm, kAny),
    row(U"Ohm", K::Ohm, kAny),
    row(U"ohms", K::Ohm, kAny),
    row(U"ohm", K::Ohm, kAny),
    row(U"OHM", K::Ohm, kAny),
    row(U"V", K::Volt, kAny),
    row(U"A", K::Ampere, kAny),
    row(U"F", K::Farad, kAny),
    row(U"H", K::Henry, kAny),
    row(U"W", K::Watt, kAny),
    row(U"v", K::Volt, Placement::Adjacent),
    row(U"seconds", K::Second, kNoPrefix),
    row(U"second", K::Second, kNoPrefix),
    row(U"secs", K::Second, kNoPrefix),
    row(U"sec", K::Second, kAny),
    row(U"s", K::Second, kAfterPrefix),
    row(U"s", K::Second, Placement::AdjacentNotDecade),
    row(U"\u00B0C", K::Celsius, kNoPrefix),
    row(U"\u00B0 C", K::Celsius, kNoPrefix),
    row(U"degC", K::Celsius, kNoPrefix),
    row(U"deg C", K::Celsius, kNoPrefix),
    row(U"\u00B0F", K::Celsius, kNoPrefix, kFahrenheitFactor, kFahrenheitOffset),
    row(U"\u00B0 F", K::Celsius, kNoPrefix, kFahrenheitFactor, kFahrenheitOffset),
    row(U"degF", K::Celsius, kNoPrefix, kFahrenheitFactor, kFahrenheitOffset),
    row(U"deg F", K::Celsius, kNoPrefix, kFahrenheitFactor, kFahrenheitOffset),
    row(U"\u00B0K", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"\u00B0 K", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"degK", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"deg K", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"Kelvin", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"kelvin", K::Celsius, kNoPrefix, 1.0, kKelvinOffset),
    row(U"USD", K::Usd, kAny),
    row(U"EUR", K::Eur, kAny),
    row(U"GBP", K::Gbp, kAny),
    row(U"JPY", K::Jpy, kAny),
    row(U"$", K::Usd, kAny),
    row(U"\u20AC", K::Eur, kAny),
    row(U"\u00A3", K::Gbp, kAny),
    row(U"\u00A5", K::Jpy, kAny),
    row(U"%", K::Percent, kNoPrefix),
    row(U"percent", K::Percent, kNoPrefix),
    row(U"pct", K::Percent, kNoPrefix),
    exp_row(U"Tbps", K::BitPerSecond, 12),
    exp_row(U"tbps", K::BitPerSecond, 12),
    exp_row(U"Gbps", K::BitPerSecond, 9),
    exp_row(U"gbps", K::BitPerSecond, 9),
    exp_row(U"Mbps", K::BitPerSecond, 6),
    exp_row(U"mbps", K::BitPerSecond, 6),
    exp_row(U"kbps", K::BitPerSecond, 3),
    exp_row(U"Kbps", K::BitPerSecond, 3),
    exp_row(U"Gbit/s", K::BitPerSecond, 9),
    exp_row(U"Mbit/s", K::BitPerSecond, 6),
    exp_row(U"kbit/s", K::BitPerSecond, 3),
    row(U"bit/s", K::BitPerSecond, kNoPrefix),
    exp_row(U"bps", K::Percent, -2),
    exp_row(U"BPS", K::Percent, -2),
    row(U"minutes", K::Day, kNoPrefix, 1.0 / 1440.0),
    row(U"minute", K::Day, kNoPrefix, 1.0 / 1440.0),
    row(U"mins", K::Day, kNoPrefix, 1.0 / 1440.0),
    row(U"min", K::Day, kNoPrefix, 1.0 / 1440.0),
    row(U"hours", K::Day, kNoPrefix, 1.0 / 24.0),
    row(U"hour", K::Day, kNoPrefix, 1.0 / 24.0),
    row(U"hrs", K::Day, kNoPrefix, 1.0 / 24.0),
    row(U"hr", K::Day, kNoPrefix, 1.0 / 24.0),
    row(U"days", K::Day, kNoPrefix),
    row(U"day", K::Day, kNoPrefix),
    row(U"weeks", K::Day, kNoPrefix, 7.0),
    row(U"week", K::Day, kNoPrefix, 7.0),
    row(U"wks", K::Day, kNoPrefix, 7.0),
    row(U"wk", K::Day, kNoPrefix, 7.0),
    row(U"months", K::Day, kNoPrefix, 30.0),
    row(U"month", K::Day, kNoPrefix, 30.0),
    row(U"mos", K::Day, kNoPrefix, 30.0),
    row(U"mo", K::Day, kNoPrefix, 30.0),
    row(U"years", K::Day, kNoPrefix, 365.0),
    row(U"year", K::Day, kNoPrefix, 365.0),
    row(U"yrs", K::Day, kNoPrefix, 365.0),
    row(U"yr", K::Day, kNoPrefix, 365.0),
    exp_row(U"cm", K::Metre, -2),
    row(U"meters", K::Metre, kNoPrefix),
    row(U"meter", K::Metre, kNoPrefix),
    row(U"metres", K::Metre, kNoPrefix),
    row(U"metre", K::Metre, kNoPrefix),
    row(U"m", K::Metre, kAfterPrefix),
    row(U"inches", K::Metre, kNoPrefix, 0.0254),
    row(U"inch", K::Metre, kNoPrefix, 0.0254),
    row(U"feet", K::Metre, kNoPrefix, 0.3048),
    row(U"foot", K::Metre, kNoPrefix, 0.3048),
    row(U"ft", K::Metre, kNoPrefix, 0.3048),
    row(U"grams", K::Gram, kNoPrefix),
    row(U"gram", K::Gram, kNoPrefix),
    row(U"g", K::Gram, kAfterPrefix),
    row(U"lbs", K::Gram, kNoPrefix, 453.59237),
    row(U"lb", K::Gram, kNoPrefix, 453.59237),
    row(U"oz", K::Gram, kNoPrefix, 28.349523125),
    row(U"KiB", K::Byte, kNoPrefix, 1024.0),
    row(U"MiB", K::Byte, kNoPrefix, 1048576.0),
    row(U"GiB", K::Byte, kNoPrefix, 1073741824.0),
    row(U"TiB", K::Byte, kNoPrefix, 1099511627776.0),
    exp_row(U"KB", K::Byte, 3),
    exp_row(U"kB", K::Byte, 3),
    exp_row(U"MB", K::Byte, 6),
    exp_row(U"GB", K::Byte, 9),
    exp_row(U"TB", K::Byte, 12),
    row(U"bytes", K::Byte, kNoPrefix),
    row(U"byte", K::Byte, kNoPrefix),
    row(U"dBm", K::DecibelMilliwatt, kNoPrefix),
    row(U"dB", K::Decibel, kNoPrefix),
    exp_row(U"hPa", K::Pascal, 2),
    row(U"Pa", K::Pascal, kAny),
    exp_row(U"mbar", K::Pascal, 2),
    exp_row(U"bar", K::Pascal, 5),
    row(U"psi", K::Pascal, kNoPrefix, 6894.757),
    row(U"PSI", K::Pascal, kNoPrefix, 6894.757),
    row(U"atm", K::Pascal, kNoPrefix, 101325.0),
};
static_assert(std::size(kTextUnits) == 120);

// The exponent of a prefix letter in text; lower-case g and b are no prefixes here.
std::optional<std::int32_t> text_prefix_exponent(char32_t c) {
  if (c == U'b' || c == U'g') return std::nullopt;
  return query_prefix_exponent(c);
}

bool is_large_prefix(char32_t c) {
  return c == U'B' || c == U'G' || c == U'K' || c == U'k' || c == U'M';
}

bool at(const CharList& chars, std::size_t i, char32_t c) {
  return i < chars.size() && chars[i] == c;
}

bool alnum_at(const CharList& chars, std::size_t i) {
  return i < chars.size() && unicode::is_letter_or_digit(chars[i]);
}

// "1990s" is a decade: four digits from 1800 to 2990 ending in 0 right before `i`, not part of a
// longer number.
bool follows_decade(const CharList& chars, std::size_t i) {
  std::size_t n = 0;
  while (n < i && is_ascii_digit(chars[i - 1 - n])) ++n;
  if (n != 4) return false;
  const std::size_t first = i - 4;
  if (first > 0 && (chars[first - 1] == U'.' || chars[first - 1] == U',')) return false;
  int year = 0;
  for (std::size_t k = first; k < i; ++k) year = year * 10 + static_cast<int>(chars[k] - U'0');
  return year >= 1800 && year <= 2999 && year % 10 == 0;
}

bool placement_fits(const TextUnit& unit, const CharList& chars, std::size_t i, bool adjacent,
                    bool after_prefix) {
  switch (unit.placement) {
    case Placement::Any:
      return true;
    case Placement::NoPrefix:
      return !after_prefix;
    case Placement::AfterPrefix:
      return after_prefix;
    case Placement::Adjacent:
      return adjacent && !after_prefix;
    case Placement::AdjacentNotDecade:
      return adjacent && !after_prefix && !follows_decade(chars, i);
  }
  return false;
}

bool spelling_at(const CharList& chars, std::size_t i, std::u32string_view spelling) {
  if (i + spelling.size() > chars.size()) return false;
  for (std::size_t k = 0; k < spelling.size(); ++k) {
    if (chars[i + k] != spelling[k]) return false;
  }
  return true;
}

// Reads a unit with a prefix letter at `prefix_at`, under the rules shared by a prefix glued to
// the number and one after a space: a space between prefix and unit only for currencies, the
// prefix B only for currencies, and currencies only with the large prefixes.
std::optional<UnitAtPosition> prefixed_unit_at(const CharList& chars, std::size_t prefix_at,
                                               bool adjacent) {
  const auto prefix_exp = text_prefix_exponent(chars[prefix_at]);
  if (!prefix_exp) return std::nullopt;
  std::size_t u = prefix_at + 1;
  const bool space_skipped = at(chars, u, U' ');
  if (space_skipped) ++u;
  const auto unit = match_unit_word_at(chars, u, adjacent, true);
  if (!unit) return std::nullopt;
  const char32_t prefix = chars[prefix_at];
  const bool currency = is_currency(unit->kind);
  if (!currency && space_skipped) return std::nullopt;
  if (!currency && prefix == U'B') return std::nullopt;
  if (currency && !is_large_prefix(prefix)) return std::nullopt;
  UnitAtPosition result = *unit;
  result.exponent += *prefix_exp;
  return result;
}

std::size_t skip_whitespace(const CharList& chars, std::size_t i) {
  while (i < chars.size() && unicode::is_white_space(chars[i])) ++i;
  return i;
}

double convert(double x, double factor, double offset, std::int32_t exponent) {
  return offset + factor * detail::scale_by_exponent(x, exponent);
}

double convert(double x, const UnitAtPosition& unit) {
  return convert(x, unit.factor, unit.offset, unit.exponent);
}

std::optional<UnitKind> currency_of_sign(char32_t c) {
  switch (c) {
    case U'$':
      return K::Usd;
    case 0x00A3:
      return K::Gbp;
    case 0x00A5:
      return K::Jpy;
    case 0x20AC:
      return K::Eur;
    default:
      return std::nullopt;
  }
}

// A quantity found by one of the scan's readers; `end` is a character position.
struct Found {
  TextQuantity quantity;
  std::size_t end = 0;
};

std::pair<std::size_t, std::size_t> byte_span(const CharList& chars, std::size_t from,
                                              std::size_t to) {
  return {chars.byte_offset(from), chars.byte_offset(to)};
}

// An amount after a currency sign at `i`, possibly a range ("$5-10M", "€10–€20").
std::optional<Found> read_currency(const CharList& chars, std::size_t i, UnitKind kind) {
  const char32_t sign = chars[i];
  std::size_t at1 = i + 1;
  auto a1 = parse_number_prefix(chars, at1);
  if (!a1 && at(chars, i + 1, U' ')) a1 = parse_number_prefix(chars, i + 2);
  if (!a1) return std::nullopt;
  const auto m1 = parse_magnitude_suffix(chars, a1->end);
  const std::size_t e1 = m1 ? m1->end : a1->end;

  auto single = [&]() {
    const double v = a1->value * detail::pow10(m1 ? m1->exponent : 0);
    Found f;
    f.quantity.spans = {byte_span(chars, i, e1)};
    f.quantity.low = f.quantity.high = v;
    f.quantity.start = chars.byte_offset(i);
    f.quantity.end = chars.byte_offset(e1);
    f.quantity.kind = kind;
    f.end = e1;
    return f;
  };

  const std::size_t j = skip_whitespace(chars, e1);
  const RangeSeparator sep = match_range_separator(chars, j, j > e1);
  if (!sep.matched) return single();
  std::size_t k = skip_whitespace(chars, sep.end);
  const std::size_t second_start = k;
  const bool repeated = at(chars, k, sign);
  if (repeated) {
    ++k;
    if (at(chars, k, U' ')) ++k;
  }
  const auto a2 = parse_number_prefix(chars, k);
  if (!a2) return single();
  const auto m2 = parse_magnitude_suffix(chars, a2->end);
  const std::size_t e2 = m2 ? m2->end : a2->end;

  const std::int32_t exp2 = m2 ? m2->exponent : 0;
  const double v2 = a2->value * detail::pow10(exp2);
  double v1 = a1->value;
  if (m1) {
    v1 *= detail::pow10(m1->exponent);
  } else if (!repeated && a1->value < a2->value) {
    v1 *= detail::pow10(exp2);  // "$5-10M": the first amount shares the magnitude
  }
  if (!repeated && v2 < v1) return single();

  Found f;
  f.quantity.spans = {byte_span(chars, i, e1),
                      byte_span(chars, repeated ? second_start : a2->start, e2)};
  f.quantity.low = std::min(v1, v2);
  f.quantity.high = std::max(v1, v2);
  f.quantity.start = chars.byte_offset(i);
  f.quantity.end = chars.byte_offset(e2);
  f.quantity.kind = kind;
  f.end = e2;
  return f;
}

// A tolerance "±0.5%": symmetric around zero. Units with an offset have no meaningful
// symmetric reading and are left to the plain number reader.
std::optional<Found> read_tolerance(const CharList& chars, std::size_t i) {
  auto number = parse_number_prefix(chars, i + 1);
  if (!number && at(chars, i + 1, U' ')) number = parse_number_prefix(chars, i + 2);
  if (!number) return std::nullopt;
  const auto unit = parse_unit_after_number(chars, number->end);
  if (!unit || unit->offset != 0.0) return std::nullopt;
  const double v =
      std::abs(unit->factor * detail::scale_by_exponent(number->value, unit->exponent));
  Found f;
  f.quantity.spans = {byte_span(chars, number->start, unit->end)};
  f.quantity.low = -v;
  f.quantity.high = v;
  f.quantity.start = chars.byte_offset(i);
  f.quantity.end = chars.byte_offset(unit->end);
  f.quantity.kind = unit->kind;
  f.end = unit->end;
  return f;
}

// A number with its unit, a range of two numbers ("10-20%", "2.7 V to 5.5 V") or a run of
// numbers sharing one unit.
std::optional<Found> read_number(const CharList& chars, std::size_t i) {
  const auto x1 = parse_number_prefix(chars, i);
  if (!x1) return std::nullopt;
  const auto u1 = parse_unit_after_number(chars, x1->end);
  const std::size_t p = u1 ? u1->end : x1->end;

  const std::size_t j = skip_whitespace(chars, p);
  const RangeSeparator sep = match_range_separator(chars, j, j > p);
  if (sep.matched) {
    const std::size_t k = skip_whitespace(chars, sep.end);
    const auto x2 = parse_number_prefix(chars, k);
    const auto u2 = x2 ? parse_unit_after_number(chars, x2->end) : std::nullopt;
    if (x2 && u2 && (!u1 || u1->kind == u2->kind)) {
      // Without a unit of its own the first value takes the unit of the second.
      const double v1 = convert(x1->value, u1 ? *u1 : *u2);
      const double v2 = convert(x2->value, *u2);
      Found f;
      f.quantity.spans = {byte_span(chars, x1->start, p), byte_span(chars, x2->start, u2->end)};
      f.quantity.low = std::min(v1, v2);
      f.quantity.high = std::max(v1, v2);
      f.quantity.start = chars.byte_offset(x1->start);
      f.quantity.end = chars.byte_offset(u2->end);
      f.quantity.kind = u2->kind;
      f.end = u2->end;
      return f;
    }
  }
  for (int count = 3; count >= 1; --count) {
    if (auto run = parse_number_run_with_unit(chars, i, count)) {
      return Found{std::move(run->quantity), run->end};
    }
  }
  return std::nullopt;
}

struct MagnitudeWord {
  std::u32string_view word;
  std::int32_t exponent;
};

constexpr MagnitudeWord kMagnitudeWords[] = {
    {U"thousand", 3}, {U"Thousand", 3}, {U"million", 6}, {U"Million", 6},
    {U"billion", 9},  {U"Billion", 9},  {U"bn", 9},      {U"BN", 9},
};

}  // namespace

std::optional<UnitAtPosition> match_unit_word_at(const CharList& chars, std::size_t i,
                                                 bool adjacent, bool after_prefix) {
  if (i >= chars.size()) return std::nullopt;
  for (const TextUnit& unit : kTextUnits) {
    if (chars[i] != unit.spelling.front()) continue;
    if (!placement_fits(unit, chars, i, adjacent, after_prefix)) continue;
    if (!spelling_at(chars, i, unit.spelling)) continue;
    const std::size_t e = i + unit.spelling.size();
    if (unicode::is_letter_or_digit(unit.spelling.back()) && alnum_at(chars, e)) continue;
    // "5 $10": the sign belongs to the amount that follows.
    if (is_currency(unit.kind) && e < chars.size() && is_ascii_digit(chars[e])) continue;
    return UnitAtPosition{unit.factor, unit.offset, unit.exponent, unit.kind, e};
  }
  return std::nullopt;
}

std::optional<UnitAtPosition> parse_unit_after_number(const CharList& chars, std::size_t i) {
  if (i >= chars.size()) return std::nullopt;
  if (auto unit = prefixed_unit_at(chars, i, true)) return unit;
  if (auto unit = match_unit_word_at(chars, i, true, false)) return unit;
  if (chars[i] != U' ') return std::nullopt;
  if (i + 1 < chars.size()) {
    if (auto unit = prefixed_unit_at(chars, i + 1, false)) return unit;
  }
  return match_unit_word_at(chars, i + 1, false, false);
}

std::optional<Magnitude> parse_magnitude_suffix(const CharList& chars, std::size_t i) {
  if (i >= chars.size()) return std::nullopt;
  std::optional<Magnitude> letter;
  switch (chars[i]) {
    case U'B':
    case U'b': {
      std::size_t end = i + 1;
      if (at(chars, end, U'n') || at(chars, end, U'N')) ++end;
      letter = Magnitude{9, end};
      break;
    }
    case U'K':
    case U'k':
      letter = Magnitude{3, i + 1};
      break;
    case U'M':
    case U'm':
      letter = Magnitude{6, i + 1};
      break;
    default:
      break;
  }
  if (letter && !alnum_at(chars, letter->end)) return letter;
  const std::size_t j = at(chars, i, U' ') ? i + 1 : i;
  for (const auto& m : kMagnitudeWords) {
    if (spelling_at(chars, j, m.word) && !alnum_at(chars, j + m.word.size())) {
      return Magnitude{m.exponent, j + m.word.size()};
    }
  }
  return std::nullopt;
}

RangeSeparator match_range_separator(const CharList& chars, std::size_t i, bool space_before) {
  if (i >= chars.size()) return {false, i};
  const char32_t c = chars[i];
  if (c == U'.') {
    if (!at(chars, i + 1, U'.')) return {false, i};
    return {true, at(chars, i + 2, U'.') ? i + 3 : i + 2};
  }
  if (c == U'-' || c == U'~' || c == 0x2013 || c == 0x2014 || c == 0x2026) return {true, i + 1};
  if (space_before && (spelling_at(chars, i, U"to") || spelling_at(chars, i, U"To") ||
                       spelling_at(chars, i, U"TO"))) {
    if (i + 2 < chars.size() && unicode::is_white_space(chars[i + 2])) return {true, i + 2};
  }
  return {false, i};
}

std::optional<NumberRun> parse_number_run_with_unit(const CharList& chars, std::size_t i,
                                                    int count) {
  std::array<NumberMatch, 3> numbers;
  if (count < 1 || count > static_cast<int>(numbers.size())) return std::nullopt;
  std::size_t pos = i;
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      const std::size_t next = skip_whitespace(chars, pos);
      if (next == pos) return std::nullopt;
      pos = next;
    }
    const auto number = parse_number_prefix(chars, pos);
    if (!number) return std::nullopt;
    numbers[k] = *number;
    pos = number->end;
  }
  const auto unit = parse_unit_after_number(chars, pos);
  if (!unit) return std::nullopt;

  NumberRun run;
  TextQuantity& q = run.quantity;
  for (int k = 0; k < count; ++k) {
    const double v = convert(numbers[k].value, *unit);
    q.low = k == 0 ? v : std::min(q.low, v);
    q.high = k == 0 ? v : std::max(q.high, v);
    const std::size_t span_end = k + 1 == count ? unit->end : numbers[k].end;
    q.spans.push_back(byte_span(chars, numbers[k].start, span_end));
  }
  q.start = chars.byte_offset(numbers[0].start);
  q.end = chars.byte_offset(unit->end);
  q.kind = unit->kind;
  run.end = unit->end;
  return run;
}

std::vector<TextQuantity> find_quantities_in_text(std::string_view text) {
  const CharList chars = make_char_list(text);
  std::vector<TextQuantity> found;
  std::size_t i = 0;
  while (i < chars.size()) {
    std::optional<Found> f;
    if (const auto currency = currency_of_sign(chars[i])) {
      f = read_currency(chars, i, *currency);
    } else if (chars[i] == 0x00B1) {
      f = read_tolerance(chars, i);
    } else {
      f = read_number(chars, i);
    }
    if (!f) {
      ++i;
      continue;
    }
    if (std::isfinite(f->quantity.low) && std::isfinite(f->quantity.high)) {
      found.push_back(std::move(f->quantity));
    }
    // Character positions throughout, so text after non-ASCII characters is not skipped.
    i = std::max(f->end, i + 1);
  }
  return found;
}

std::vector<std::string_view> dimension_words(UnitKind kind) {
  switch (kind) {
    case K::Volt:
      return {"voltage"};
    case K::Ampere:
      return {"current"};
    case K::Ohm:
      return {"resistance", "impedance"};
    case K::Farad:
      return {"capacitance"};
    case K::Henry:
      return {"inductance"};
    case K::Hertz:
      return {"frequency"};
    case K::Watt:
      return {"power"};
    case K::Second:
      return {"time"};
    case K::Celsius:
      return {"temperature"};
    case K::Usd:
    case K::Eur:
    case K::Gbp:
    case K::Jpy:
      return {"price", "cost"};
    case K::Percent:
      return {"percent", "percentage"};
    case K::Day:
      return {"time", "duration"};
    case K::Metre:
      return {"length", "distance", "dimension"};
    case K::Gram:
      return {"weight", "mass"};
    case K::Byte:
      return {"memory", "size", "storage"};
    case K::BitPerSecond:
      return {"bandwidth", "throughput", "bitrate"};
    case K::Decibel:
      return {"gain", "attenuation", "noise"};
    case K::DecibelMilliwatt:
      return {"power", "signal"};
    case K::Pascal:
      return {"pressure"};
  }
  return {};
}

std::vector<std::string_view> collect_unit_tag_words(std::string_view text) {
  std::vector<std::string_view> words;
  auto add_kind = [&words](UnitKind kind) {
    for (const auto w : dimension_words(kind)) {
      if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
  };
  for (const auto& q : find_quantities_in_text(text)) add_kind(q.kind);

  // Units alone in brackets, as in table headers and axis labels: "Voltage (V)".
  constexpr std::size_t kMaxBracketChars = 8;
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    std::size_t pos = 0;
    while (true) {
      const std::size_t o = text.find(open, pos);
      if (o == std::string_view::npos) break;
      const std::size_t c = text.find(close, o + 1);
      if (c == std::string_view::npos) break;
      const std::string_view inner = unicode::trim(text.substr(o + 1, c - o - 1));
      if (!inner.empty() && unicode::count_code_points(inner) <= kMaxBracketChars) {
        const auto found = find_quantities_in_text("1 " + std::string(inner));
        if (found.size() == 1) add_kind(found.front().kind);
      }
      pos = c + 1;
    }
  }
  return words;
}

}  // namespace vorn::units
