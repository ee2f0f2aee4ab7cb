#pragma once
// The text-analysis services the index writers call, bound to the real analysis functions. They
// are bound here, above the index, so that the index itself includes none of the analysis it is
// handed: the text analysis, the English detection and the page-word geometry all read the
// index in turn.
#include "core/db/text_services.h"

namespace vorn::indexer {

// Every service the index writers use: storing an extracted PDF, the OCR word filter and the
// layout pass.
db::TextServices make_text_services();

}  // namespace vorn::indexer
