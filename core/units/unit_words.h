#pragma once
// The lower-case unit words, prefixed forms included, under which numbers glued to units of one
// kind appear in the full-text index vocabulary ("5v", "47kohm", "100mhz").
#include <string>
#include <vector>

#include "core/units/units.h"

namespace vorn::units {

// The words of the kind, without repeats, in a fixed order. A value outside the enumeration
// gives the Volt words.
std::vector<std::string> list_unit_words(UnitKind kind);

}  // namespace vorn::units
