#pragma once
// Puts the PDF engine's memory bounds back to none when a test ends, however it ends.
#include "core/pdf/engine.h"

namespace vorn::pdf::testing {

struct BoundsReset {
  ~BoundsReset() {
    set_page_read_bound(0);
    set_allocation_ceiling(0);
  }
};

}  // namespace vorn::pdf::testing
