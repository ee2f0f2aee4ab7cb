#pragma once
// Moved to core/protocol/frame.h; this name stays only for code written before the move.
#include "core/protocol/frame.h"
