#pragma once
// Moved to core/protocol/codec.h; this name stays only for code written before the move.
#include "core/protocol/codec.h"
