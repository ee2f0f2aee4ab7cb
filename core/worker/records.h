#pragma once
// Moved to core/protocol/records.h; this name stays only for code written before the move.
#include "core/protocol/records.h"
