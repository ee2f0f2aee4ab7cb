#include "core/units/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::units {

namespace detail {

double pow10(std::int32_t exponent) {
  // Powers up to 10^22 are exact doubles; beyond that std::pow is as good as anything.
  static constexpr std::array<double, 23> kExact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent >= 0 && exponent < static_cast<std::int32_t>(kExact.size())) return kExact[exponent];
  return std::pow(10.0, exponent);
}

double scale_by_exponent(double x, std::int32_t exponent) {
  if (exponent < 0) return x / pow10(-exponent);
  return x * pow10(exponent);
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace detail

namespace {

using detail::is_ascii_digit;

constexpr std::array<std::string_view, kUnitKindCount> kBaseUnitTexts = {
    "V", "A", "Ω", "F",    "H", "Hz", "W", "s",     "°C", "$",   "€",
    "£", "¥", "%", "days", "m", "g",  "B", "bit/s", "dB", "dBm", "Pa"};

constexpr double kFahrenheitFactor = 5.0 / 9.0;
constexpr double kFahrenheitOffset = -160.0 / 9.0;
constexpr double kKelvinOffset = -273.15;

struct QueryUnit {
  std::string_view key;  // lower-case
  UnitDef def;
};

constexpr UnitDef def(UnitKind kind, std::string_view canonical, double factor = 1.0,
                      double offset = 0.0, std::int32_t exponent = 0) {
  return UnitDef{kind, factor, offset, exponent, canonical};
}

constexpr UnitDef exp_def(UnitKind kind, std::string_view canonical, std::int32_t exponent) {
  return UnitDef{kind, 1.0, 0.0, exponent, canonical};
}

using K = UnitKind;

// Keys are whole words after full lower-casing, so the Greek capital omega, the ohm sign and
// the small omega are one key.
const QueryUnit kQueryUnits[] = {
    {"v", def(K::Volt, "V")},
    {"a", def(K::Ampere, "A")},
    {"ω", def(K::Ohm, "Ω")},
    {"ohm", def(K::Ohm, "Ω")},
    {"ohms", def(K::Ohm, "Ω")},
    {"f", def(K::Farad, "F")},
    {"h", def(K::Henry, "H")},
    {"hz", def(K::Hertz, "Hz")},
    {"w", def(K::Watt, "W")},
    {"s", def(K::Second, "s")},
    {"sec", def(K::Second, "s")},
    {"secs", def(K::Second, "s")},
    {"second", def(K::Second, "s")},
    {"seconds", def(K::Second, "s")},
    {"c", def(K::Celsius, "°C")},
    {"°c", def(K::Celsius, "°C")},
    {"degc", def(K::Celsius, "°C")},
    {"°f", def(K::Celsius, "°F", kFahrenheitFactor, kFahrenheitOffset)},
    {"degf", def(K::Celsius, "°F", kFahrenheitFactor, kFahrenheitOffset)},
    {"°k", def(K::Celsius, "K", 1.0, kKelvinOffset)},
    {"degk", def(K::Celsius, "K", 1.0, kKelvinOffset)},
    {"kelvin", def(K::Celsius, "K", 1.0, kKelvinOffset)},
    {"$", def(K::Usd, "$")},
    {"usd", def(K::Usd, "$")},
    {"dollar", def(K::Usd, "$")},
    {"dollars", def(K::Usd, "$")},
    {"€", def(K::Eur, "€")},
    {"eur", def(K::Eur, "€")},
    {"euro", def(K::Eur, "€")},
    {"euros", def(K::Eur, "€")},
    {"£", def(K::Gbp, "£")},
    {"gbp", def(K::Gbp, "£")},
    {"pound", def(K::Gbp, "£")},
    {"pounds", def(K::Gbp, "£")},
    {"¥", def(K::Jpy, "¥")},
    {"jpy", def(K::Jpy, "¥")},
    {"yen", def(K::Jpy, "¥")},
    {"%", def(K::Percent, "%")},
    {"pct", def(K::Percent, "%")},
    {"percent", def(K::Percent, "%")},
    {"bps", exp_def(K::Percent, "bps", -2)},
    {"d", def(K::Day, "days")},
    {"day", def(K::Day, "days")},
    {"days", def(K::Day, "days")},
    {"min", def(K::Day, "min", 1.0 / 1440.0)},
    {"mins", def(K::Day, "min", 1.0 / 1440.0)},
    {"minute", def(K::Day, "min", 1.0 / 1440.0)},
    {"minutes", def(K::Day, "min", 1.0 / 1440.0)},
    {"hr", def(K::Day, "hours", 1.0 / 24.0)},
    {"hrs", def(K::Day, "hours", 1.0 / 24.0)},
    {"hour", def(K::Day, "hours", 1.0 / 24.0)},
    {"hours", def(K::Day, "hours", 1.0 / 24.0)},
    {"wk", def(K::Day, "weeks", 7.0)},
    {"wks", def(K::Day, "weeks", 7.0)},
    {"week", def(K::Day, "weeks", 7.0)},
    {"weeks", def(K::Day, "weeks", 7.0)},
    {"mo", def(K::Day, "months", 30.0)},
    {"mos", def(K::Day, "months", 30.0)},
    {"month", def(K::Day, "months", 30.0)},
    {"months", def(K::Day, "months", 30.0)},
    {"yr", def(K::Day, "years", 365.0)},
    {"yrs", def(K::Day, "years", 365.0)},
    {"year", def(K::Day, "years", 365.0)},
    {"years", def(K::Day, "years", 365.0)},
    {"m", def(K::Metre, "m")},
    {"meter", def(K::Metre, "m")},
    {"meters", def(K::Metre, "m")},
    {"metre", def(K::Metre, "m")},
    {"metres", def(K::Metre, "m")},
    {"cm", exp_def(K::Metre, "cm", -2)},
    {"inch", def(K::Metre, "in", 0.0254)},
    {"inches", def(K::Metre, "in", 0.0254)},
    {"ft", def(K::Metre, "ft", 0.3048)},
    {"foot", def(K::Metre, "ft", 0.3048)},
    {"feet", def(K::Metre, "ft", 0.3048)},
    {"g", def(K::Gram, "g")},
    {"gram", def(K::Gram, "g")},
    {"grams", def(K::Gram, "g")},
    {"lb", def(K::Gram, "lb", 453.59237)},
    {"lbs", def(K::Gram, "lb", 453.59237)},
    {"oz", def(K::Gram, "oz", 28.349523125)},
    {"byte", def(K::Byte, "B")},
    {"bytes", def(K::Byte, "B")},
    {"kb", exp_def(K::Byte, "KB", 3)},
    {"mb", exp_def(K::Byte, "MB", 6)},
    {"gb", exp_def(K::Byte, "GB", 9)},
    {"tb", exp_def(K::Byte, "TB", 12)},
    {"kib", def(K::Byte, "KiB", 1024.0)},
    {"mib", def(K::Byte, "MiB", 1048576.0)},
    {"gib", def(K::Byte, "GiB", 1073741824.0)},
    {"tib", def(K::Byte, "TiB", 1099511627776.0)},
    {"bit/s", def(K::BitPerSecond, "bit/s")},
    {"kbps", exp_def(K::BitPerSecond, "kbps", 3)},
    {"mbps", exp_def(K::BitPerSecond, "Mbps", 6)},
    {"gbps", exp_def(K::BitPerSecond, "Gbps", 9)},
    {"tbps", exp_def(K::BitPerSecond, "Tbps", 12)},
    {"kbit/s", exp_def(K::BitPerSecond, "kbit/s", 3)},
    {"mbit/s", exp_def(K::BitPerSecond, "Mbit/s", 6)},
    {"gbit/s", exp_def(K::BitPerSecond, "Gbit/s", 9)},
    {"db", def(K::Decibel, "dB")},
    {"dbm", def(K::DecibelMilliwatt, "dBm")},
    {"pa", def(K::Pascal, "Pa")},
    {"hpa", exp_def(K::Pascal, "hPa", 2)},
    {"mbar", exp_def(K::Pascal, "mbar", 2)},
    {"bar", exp_def(K::Pascal, "bar", 5)},
    {"psi", def(K::Pascal, "psi", 6894.757)},
    {"atm", def(K::Pascal, "atm", 101325.0)},
};

constexpr std::size_t kLongestKey = 7;

// The query unit table bucketed by key length, built once.
struct QueryUnitIndex {
  std::array<std::vector<const QueryUnit*>, kLongestKey + 1> by_length;
  QueryUnitIndex() {
    for (const auto& u : kQueryUnits) by_length[u.key.size()].push_back(&u);
  }
};

const QueryUnitIndex& query_unit_index() {
  static const QueryUnitIndex index;
  return index;
}

bool takes_prefix(UnitKind kind) {
  switch (kind) {
    case K::Celsius:
    case K::Percent:
    case K::Day:
    case K::Byte:
    case K::BitPerSecond:
    case K::Decibel:
    case K::DecibelMilliwatt:
      return false;
    default:
      return true;
  }
}

std::string_view prefix_text(std::int32_t exponent) {
  switch (exponent) {
    case -12:
      return "p";
    case -9:
      return "n";
    case -6:
      return "µ";
    case -3:
      return "m";
    case 3:
      return "k";
    case 6:
      return "M";
    case 9:
      return "G";
    default:
      return "";
  }
}

double unit_token_scale(std::int32_t exponent) {
  switch (exponent) {
    case -12:
    case -9:
    case -6:
    case -3:
    case -2:
    case 2:
    case 3:
    case 5:
    case 6:
    case 9:
    case 12:
      return detail::pow10(exponent);
    default:
      return 1.0;
  }
}

bool is_sign_context(char32_t p) {
  return unicode::is_white_space(p) || p == U'(' || p == U'[' || p == U'=' || p == U':' ||
         p == U'/';
}

// The number text as from_chars reads it; values beyond the double range become infinities so
// that callers can drop them.
double read_number_text(const std::string& number) {
  double value = 0.0;
  const char* first = number.data();
  const char* last = number.data() + number.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    const bool negative = number.front() == '-';
    // Without an exponent only overflow or a vanishing fraction can be out of range.
    const std::size_t digits_start = negative ? 1 : 0;
    const bool large = number[digits_start] != '0';
    if (!large) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  (void)ptr;
  return value;
}

std::size_t count_digits_from(const CharList& chars, std::size_t i) {
  std::size_t n = 0;
  while (i + n < chars.size() && is_ascii_digit(chars[i + n])) ++n;
  return n;
}

void append_digits(std::string& out, const CharList& chars, std::size_t from, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) out.push_back(static_cast<char>(chars[from + k]));
}

// The currency kind of a sign character, or none.
std::optional<UnitKind> currency_of_sign(char32_t c) {
  switch (c) {
    case U'$':
      return K::Usd;
    case 0x20AC:  // €
      return K::Eur;
    case 0x00A3:  // £
      return K::Gbp;
    case 0x00A5:  // ¥
      return K::Jpy;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string_view base_unit_text(UnitKind kind) {
  return kBaseUnitTexts[static_cast<std::size_t>(kind)];
}

bool is_currency(UnitKind kind) {
  return kind == K::Usd || kind == K::Eur || kind == K::Gbp || kind == K::Jpy;
}

CharList make_char_list(std::string_view text) {
  CharList list;
  list.chars.reserve(text.size());
  list.offsets.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    list.offsets.push_back(i);
    list.chars.push_back(unicode::decode_utf8(text, i));
  }
  list.offsets.push_back(text.size());
  return list;
}

std::optional<NumberMatch> parse_number_prefix(const CharList& chars, std::size_t i) {
  if (i >= chars.size()) return std::nullopt;
  const char32_t c = chars[i];
  bool negative = false;
  std::size_t digits = i;
  if (c == U'+' || c == U'-' || c == 0x2013 || c == 0x2212) {
    if (i > 0 && !is_sign_context(chars[i - 1])) return std::nullopt;
    if (i + 1 >= chars.size() || !is_ascii_digit(chars[i + 1])) return std::nullopt;
    negative = c != U'+';
    digits = i + 1;
  } else if (is_ascii_digit(c)) {
    if (i > 0) {
      const char32_t p = chars[i - 1];
      if (unicode::is_letter_or_digit(p)) return std::nullopt;
      if ((p == U'.' || p == U',') && i >= 2 && unicode::is_letter_or_digit(chars[i - 2])) {
        return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }

  std::string number;
  if (negative) number.push_back('-');
  std::size_t pos = digits;
  std::size_t run = count_digits_from(chars, pos);
  append_digits(number, chars, pos, run);
  pos += run;
  while (pos < chars.size()) {
    const char32_t sep = chars[pos];
    if (sep != U',' && sep != U'.') break;
    const std::size_t after = count_digits_from(chars, pos + 1);
    if (after == 0) break;
    if (sep == U',' && after == 3) {
      append_digits(number, chars, pos + 1, 3);
      pos += 4;
      continue;
    }
    number.push_back('.');
    append_digits(number, chars, pos + 1, after);
    pos += 1 + after;
    break;
  }
  return NumberMatch{read_number_text(number), i, pos};
}

std::optional<UnitDef> lookup_unit_symbol(std::string_view word) {
  // Lower-casing shrinks a text by at most a factor of three, so longer words cannot be keys.
  if (word.empty() || word.size() > 3 * kLongestKey) return std::nullopt;
  const std::string lower = unicode::to_lower(word);
  if (lower.size() > kLongestKey) return std::nullopt;
  for (const QueryUnit* u : query_unit_index().by_length[lower.size()]) {
    if (u->key == lower) return u->def;
  }
  return std::nullopt;
}

std::optional<PrefixedUnit> split_si_prefix(std::string_view token) {
  if (!token.empty()) {
    std::size_t after = 0;
    const char32_t first = unicode::decode_utf8(token, after);
    const auto prefix_exp = query_prefix_exponent(first);
    if (prefix_exp) {
      const std::string_view rest = token.substr(after);
      const auto unit = lookup_unit_symbol(rest);
      const bool prefixable = unit && takes_prefix(unit->kind) &&
                              (unit->kind != K::Pascal || unicode::to_lower(rest) == "pa");
      const bool byte_prefix = first == U'B' || first == U'b';
      if (prefixable && !(byte_prefix && !is_currency(unit->kind))) {
        std::int32_t exp = *prefix_exp;
        if (is_currency(unit->kind) && exp < 0) {
          if (first != U'm') return std::nullopt;
          exp = 6;  // "m$" is a million
        } else if (unit->kind == K::Hertz && first == U'm') {
          exp = 6;  // nobody writes millihertz in a query; "mhz" means megahertz
        }
        return PrefixedUnit{after,      unit->factor,   unit->offset, unit->exponent + exp,
                            unit->kind, unit->canonical};
      }
    }
  }
  const auto unit = lookup_unit_symbol(token);
  if (!unit) return std::nullopt;
  return PrefixedUnit{0, unit->factor, unit->offset, unit->exponent, unit->kind, unit->canonical};
}

std::string format_unit_label(bool has_prefix, std::int32_t exponent, std::string_view unit_text) {
  std::string label;
  if (has_prefix) label.append(prefix_text(exponent));
  label.append(unit_text);
  return label;
}

std::optional<UnitScale> parse_unit_token(std::string_view token) {
  const auto unit = split_si_prefix(token);
  if (!unit) return std::nullopt;
  return UnitScale{unit->factor * unit_token_scale(unit->exponent), unit->kind,
                   format_unit_label(unit->prefix_len > 0, unit->exponent, unit->canonical)};
}

std::optional<UnitValue> parse_value_with_unit(std::string_view token) {
  if (!token.empty()) {
    std::size_t after_sign = 0;
    const char32_t first = unicode::decode_utf8(token, after_sign);
    if (const auto currency = currency_of_sign(first)) {
      const std::string_view amount = token.substr(after_sign);
      const CharList chars = make_char_list(amount);
      const auto number = parse_number_prefix(chars, 0);
      if (!number) return std::nullopt;
      std::int32_t magnitude = 0;
      const std::size_t left = chars.size() - number->end;
      if (left > 1) return std::nullopt;
      if (left == 1) {
        switch (chars[number->end]) {
          case U'B':
          case U'G':
          case U'b':
          case U'g':
            magnitude = 9;
            break;
          case U'K':
          case U'k':
            magnitude = 3;
            break;
          case U'M':
          case U'm':
            magnitude = 6;
            break;
          default:
            return std::nullopt;
        }
      }
      const std::string_view written = amount.substr(0, chars.byte_offset(number->end));
      std::string label(written);
      label.push_back(' ');
      label += format_unit_label(magnitude > 0, magnitude, token.substr(0, after_sign));
      return UnitValue{number->value * detail::pow10(magnitude), *currency, std::move(label)};
    }
  }
  const CharList chars = make_char_list(token);
  const auto number = parse_number_prefix(chars, 0);
  if (!number) return std::nullopt;
  const std::size_t number_end = chars.byte_offset(number->end);
  const auto unit = split_si_prefix(token.substr(number_end));
  if (!unit) return std::nullopt;
  const double x = detail::scale_by_exponent(number->value, unit->exponent);
  std::string label(token.substr(0, number_end));
  label.push_back(' ');
  label += format_unit_label(unit->prefix_len > 0, unit->exponent, unit->canonical);
  return UnitValue{unit->offset + unit->factor * x, unit->kind, std::move(label)};
}

std::optional<std::vector<std::string>> list_quantity_token_forms(std::string_view token) {
  const CharList chars = make_char_list(token);
  std::string_view number_text;
  std::string_view unit_part = token;
  if (const auto number = parse_number_prefix(chars, 0)) {
    const std::size_t end = chars.byte_offset(number->end);
    number_text = token.substr(0, end);
    unit_part = token.substr(end);
  }
  const auto unit = split_si_prefix(unit_part);
  if (!unit) return std::nullopt;
  if (unit->kind != K::Ohm && unit->exponent != -6 && number_text.empty()) return std::nullopt;

  const std::string_view prefix = unit_part.substr(0, unit->prefix_len);
  std::vector<std::string_view> prefix_forms = {prefix};
  if (unit->exponent == -6) prefix_forms.push_back(prefix == "u" ? "\u03BC" : "u");
  const std::string_view unit_text = unit_part.substr(unit->prefix_len);
  std::vector<std::string_view> unit_forms = {unit_text};
  if (unit->kind == K::Ohm) {
    const bool omega = unit_text == "\u03A9" || unit_text == "\u2126";
    unit_forms.push_back(omega ? "ohm" : "\u03A9");
  }

  std::vector<std::string> forms;
  auto add = [&forms](std::string form) {
    for (const auto& f : forms) {
      if (f == form) return;
    }
    forms.push_back(std::move(form));
  };
  for (const auto p : prefix_forms) {
    for (const auto u : unit_forms) {
      add(std::string(number_text) + std::string(p) + std::string(u));
      if (!number_text.empty())
        add(std::string(number_text) + " " + std::string(p) + std::string(u));
    }
  }
  if (forms.size() > 8) forms.resize(8);
  if (forms.size() < 2) return std::nullopt;
  return forms;
}

namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::vector<std::string> list_unit_spelling_variants(std::string_view text) {
  constexpr std::string_view kGreekMu = "\u03BC";
  constexpr std::string_view kMicroSign = "\u00B5";
  constexpr std::string_view kGreekOmega = "\u03A9";
  constexpr std::string_view kOhmSign = "\u2126";
  const std::string micro = replace_all(text, kGreekMu, kMicroSign);
  const std::string candidates[] = {std::string(text), micro,
                                    replace_all(text, kGreekOmega, kOhmSign),
                                    replace_all(micro, kGreekOmega, kOhmSign)};
  std::vector<std::string> variants;
  for (const auto& c : candidates) {
    bool seen = false;
    for (const auto& v : variants) seen = seen || v == c;
    if (!seen) variants.push_back(c);
  }
  return variants;
}

std::optional<std::int32_t> query_prefix_exponent(char32_t c) {
  switch (c) {
    case U'B':
    case U'G':
    case U'b':
    case U'g':
      return 9;
    case U'K':
    case U'k':
      return 3;
    case U'M':
      return 6;
    case U'm':
      return -3;
    case U'n':
      return -9;
    case U'p':
      return -12;
    case U'u':
    case 0x00B5:
    case 0x03BC:
      return -6;
    default:
      return std::nullopt;
  }
}

}  // namespace vorn::units
