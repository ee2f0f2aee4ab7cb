#pragma once
// The text-analysis services the index writers call, bound to the real analysis functions.
#include "core/db/text_services.h"

namespace vorn::indexer {

// The services that storing an extracted PDF and re-analysing an OCR page need. The members of
// the OCR word filter and of the layout pass stay unset here; their passes bind them.
db::TextServices make_index_text_services();

}  // namespace vorn::indexer
