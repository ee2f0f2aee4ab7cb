#pragma once
// The text-analysis services the index writers call, bound to the real analysis functions.
#include "core/db/text_services.h"

namespace vorn::indexer {

// Every service the index writers use: storing an extracted PDF, the OCR word filter and the
// layout pass.
db::TextServices make_index_text_services();

}  // namespace vorn::indexer
