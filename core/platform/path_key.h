#pragma once
// The comparison text of a path. Linux file systems tell apart letter case, backslashes and
// Unicode spellings, so folding any of them would let two real files share one key; the key is
// therefore the path's own bytes. (A case-insensitive system would lower-case, turn
// backslashes into slashes and compose here.)
#include <filesystem>
#include <string>

namespace vorn::platform {

std::string path_key_text(const std::filesystem::path& path);

}  // namespace vorn::platform
