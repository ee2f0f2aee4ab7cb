#pragma once
// Weight files in the safetensors layout (a little-endian header length, a JSON header, then
// the raw tensor bytes), read as 32-bit float tensors by name. Shapes are not kept: callers
// check value counts themselves.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"

namespace vorn::embed {

using TensorMap = std::map<std::string, std::vector<float>, std::less<>>;

Result<TensorMap> read_safetensors(const std::filesystem::path& path);

}  // namespace vorn::embed
