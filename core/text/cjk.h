#pragma once
// Moved to core/unicode/cjk.h; this name stays only for code written before the move.
#include "core/unicode/cjk.h"
