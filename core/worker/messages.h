#pragma once
// Moved to core/protocol/messages.h; this name stays only for code written before the move.
#include "core/protocol/messages.h"
