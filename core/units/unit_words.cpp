#include "core/units/unit_words.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vorn::units {
namespace {

// "m" stands for both milli and mega and "g" for giga: the index keeps lower case only.
constexpr std::string_view kPrefixes[] = {"", "p", "n", "u", "\u03BC", "m", "k", "g"};

std::vector<std::string> prefixed(std::initializer_list<std::string_view> bases,
                                  bool with_empty_prefix) {
  std::vector<std::string> words;
  for (const auto prefix : kPrefixes) {
    if (prefix.empty() && !with_empty_prefix) continue;
    for (const auto base : bases) {
      std::string word = std::string(prefix) + std::string(base);
      // The bare "a" would match every number followed by the article.
      if (word == "a") continue;
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
  }
  return words;
}

std::vector<std::string> fixed(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.end()};
}

}  // namespace

std::vector<std::string> list_unit_words(UnitKind kind) {
  switch (kind) {
    case UnitKind::Ampere:
      return prefixed({"a"}, true);
    case UnitKind::Ohm:
      return prefixed({"\u03C9", "ohm", "ohms"}, true);
    case UnitKind::Farad:
      return prefixed({"f"}, true);
    case UnitKind::Henry:
      return prefixed({"h"}, true);
    case UnitKind::Hertz:
      return prefixed({"hz"}, true);
    case UnitKind::Watt:
      return prefixed({"w"}, true);
    case UnitKind::Second: {
      auto words = prefixed({"s", "sec"}, false);
      for (const char* w : {"sec", "secs", "second", "seconds"}) words.emplace_back(w);
      return words;
    }
    case UnitKind::Celsius:
      return fixed({"c", "degc", "f", "degf", "kelvin", "degk"});
    case UnitKind::Usd:
      return fixed({"usd", "dollar", "dollars"});
    case UnitKind::Eur:
      return fixed({"eur", "euro", "euros"});
    case UnitKind::Gbp:
      return fixed({"gbp", "pound", "pounds"});
    case UnitKind::Jpy:
      return fixed({"jpy", "yen"});
    case UnitKind::Percent:
      return fixed({"percent", "percentage", "pct", "bps"});
    case UnitKind::Day:
      return fixed({"min",   "mins",   "minute", "minutes", "hr",   "hrs",   "hour", "hours",
                    "day",   "days",   "wk",     "wks",     "week", "weeks", "mo",   "mos",
                    "month", "months", "yr",     "yrs",     "year", "years"});
    case UnitKind::Metre:
      return fixed({"mm", "cm", "km", "um", "\u03BCm", "nm", "pm", "meter", "meters", "metre",
                    "metres", "inch", "inches", "ft", "foot", "feet"});
    case UnitKind::Gram:
      return fixed({"mg", "kg", "ug", "\u03BCg", "ng", "pg", "gram", "grams", "lb", "lbs", "oz"});
    case UnitKind::Byte:
      return fixed({"byte", "bytes", "kb", "kib", "mb", "mib", "gb", "gib", "tb", "tib"});
    case UnitKind::BitPerSecond:
      return fixed({"kbps", "mbps", "gbps", "tbps", "bit"});
    case UnitKind::Decibel:
      return fixed({"db"});
    case UnitKind::DecibelMilliwatt:
      return fixed({"dbm"});
    case UnitKind::Pascal:
      return fixed({"pa", "kpa", "mpa", "gpa", "hpa", "bar", "mbar", "psi", "atm"});
    case UnitKind::Volt:
    default:
      return prefixed({"v"}, true);
  }
}

}  // namespace vorn::units
