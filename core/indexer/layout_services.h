#pragma once
// The text functions the index writer calls while it stores the figures of a page.
#include "core/db/text_services.h"

namespace vorn::indexer {

void add_layout_text_services(db::TextServices& services);

}  // namespace vorn::indexer
