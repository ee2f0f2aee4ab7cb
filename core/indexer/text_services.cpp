#include "core/indexer/text_services.h"

namespace vorn::indexer {

db::TextServices make_index_text_services() { return db::make_text_services(); }

}  // namespace vorn::indexer
