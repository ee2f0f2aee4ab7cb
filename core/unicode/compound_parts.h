#pragma once
// The words a compound of Thai, Lao, Khmer or Myanmar is made of. The dictionaries of the word
// break keep many compounds whole ("ประเทศไทย", "ភាសាខ្មែរ", "ນະຄອນຫຼວງວຽງຈັນ"), so the index
// would hold the compound and never its words ("ไทย", "ខ្មែរ", "ວຽງຈັນ"); the index cuts such a
// word into the words it is made of, and a query its own words alike, so both the compound and
// each of its words are found.
#include <cstddef>
#include <string_view>
#include <vector>

namespace vorn::unicode {

// Byte offsets inside `word` (one word of one of those scripts, as the word break found it),
// ascending, where one of the words it is made of ends and the next begins: the fewest words of
// the script's dictionary, two letters or more each, that spell it whole, each of them cut the
// same way in turn. None when the word is no such compound, or its script has no dictionary.
std::vector<std::size_t> compound_part_breaks(std::string_view word);

}  // namespace vorn::unicode
