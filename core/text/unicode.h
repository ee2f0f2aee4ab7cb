#pragma once
// Moved to core/unicode/unicode.h; this name stays only for code written before the move.
#include "core/unicode/unicode.h"
