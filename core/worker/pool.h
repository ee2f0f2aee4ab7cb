#pragma once
// Moved to core/worker_pool/pool.h; this name stays only for code written before the move.
#include "core/worker_pool/pool.h"
