#include "core/query/ranges.h"

#include <cmath>

#include "core/query/parse.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

constexpr std::string_view kLabelDash = " \u2013 ";

// The currency sign a text starts with, as its UTF-8 bytes, or the empty view.
std::string_view leading_currency_sign(std::string_view text) {
  for (const std::string_view sign : {"$", "\u00A3", "\u00A5", "\u20AC"}) {
    if (text.starts_with(sign)) return text.substr(0, sign.size());
  }
  return {};
}

const QuantityBound* as_quantity(const std::optional<ParsedBound>& bound) {
  return bound ? std::get_if<QuantityBound>(&*bound) : nullptr;
}

std::optional<RangeReading> make_reading(double a, double b, units::UnitKind unit,
                                         std::string label) {
  // fmin and fmax pass over a NaN and keep the other value.
  return RangeReading{RangeBound::between(std::fmin(a, b), std::fmax(a, b)), unit,
                      std::move(label)};
}

// Both bounds are quantities: the units must agree; the low side repeats only its number when
// it is written in the same unit as the high side.
std::optional<RangeReading> join_quantities(const QuantityBound& low, const QuantityBound& high) {
  if (low.unit_code != high.unit_code) return std::nullopt;
  const std::string& low_part = low.unit == high.unit ? low.number : low.display;
  return make_reading(low.value, high.value, high.unit_code,
                      low_part + std::string(kLabelDash) + high.display);
}

// "$3" with "5k": a magnitude written only on the high side carries to the low side when the
// range stays in order ("$3-5k" is 3,000 to 5,000).
std::optional<RangeReading> carry_magnitude(std::string_view sign, const QuantityBound& low,
                                            const QuantityBound& high) {
  if (low.unit != unit_symbol(low.unit_code) || high.unit == unit_symbol(high.unit_code)) {
    return std::nullopt;
  }
  const auto high_number = units::parse_value_with_unit(std::string(sign) + high.number);
  if (!high_number || !(high_number->value > low.value)) return std::nullopt;
  const auto carried = units::parse_value_with_unit(low.number + high.unit);
  if (!carried) return std::nullopt;
  return make_reading(carried->value, high.value, low.unit_code,
                      low.number + std::string(kLabelDash) + high.display);
}

}  // namespace

std::string_view unit_symbol(units::UnitKind code) {
  if (static_cast<int>(code) >= units::kUnitKindCount) return {};
  return units::base_unit_text(code);
}

std::optional<ParsedBound> parse_range_bound(std::string_view text) {
  if (is_plain_number(text)) return PlainNumberBound{std::string(text)};
  auto parsed = units::parse_value_with_unit(text);
  if (!parsed) return std::nullopt;
  const std::size_t space = parsed->label.find(' ');
  if (space == std::string::npos) return std::nullopt;
  QuantityBound q;
  q.number = parsed->label.substr(0, space);
  q.unit = parsed->label.substr(space + 1);
  if (!leading_currency_sign(text).empty()) {
    q.typed_unit = q.unit;
  } else if (text.starts_with(q.number)) {
    q.typed_unit = std::string(unicode::trim(text.substr(q.number.size())));
  } else {
    q.typed_unit = q.unit;
  }
  q.typed_unit = std::string(unicode::trim(q.typed_unit));
  q.display = std::move(parsed->label);
  q.value = parsed->value;
  q.unit_code = parsed->kind;
  return q;
}

std::optional<RangeReading> parse_range_bounds(std::string_view low, std::string_view high) {
  if (low.size() > kMaxRangeBoundBytes || high.size() > kMaxRangeBoundBytes) return std::nullopt;
  const std::string_view sign = leading_currency_sign(low);
  if (!sign.empty() && leading_currency_sign(high).empty()) {
    const auto low_bound = parse_range_bound(low);
    const auto high_bound = parse_range_bound(std::string(sign) + std::string(high));
    const QuantityBound* lq = as_quantity(low_bound);
    const QuantityBound* hq = as_quantity(high_bound);
    if (lq && hq) {
      if (auto carried = carry_magnitude(sign, *lq, *hq)) return carried;
      auto joined = join_quantities(*lq, *hq);
      if (joined) joined->unit = lq->unit_code;
      return joined;
    }
  }

  const auto low_bound = parse_range_bound(low);
  const auto high_bound = parse_range_bound(high);
  if (!low_bound || !high_bound) return std::nullopt;
  const QuantityBound* lq = as_quantity(low_bound);
  const QuantityBound* hq = as_quantity(high_bound);
  if (hq) {
    if (lq) return join_quantities(*lq, *hq);
    // A bare low number takes the unit written on the high side: "3..5V".
    const auto low_value = units::parse_value_with_unit(std::string(low) + hq->typed_unit);
    if (!low_value) return std::nullopt;
    return make_reading(low_value->value, hq->value, hq->unit_code,
                        std::string(low) + std::string(kLabelDash) + hq->display);
  }
  if (!lq || leading_currency_sign(low).empty()) return std::nullopt;
  const auto high_value = units::parse_value_with_unit(std::string(high) + lq->unit);
  if (!high_value) return std::nullopt;
  return make_reading(lq->value, high_value->value, lq->unit_code,
                      lq->number + std::string(kLabelDash) + high_value->label);
}

}  // namespace vorn::query
