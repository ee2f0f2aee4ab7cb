#pragma once
// Where the runtime resources lie (the ONNX Runtime library, the OCR and layout models), and
// starting ONNX Runtime once per process from there.
#include <filesystem>
#include <string_view>

namespace vorn::ort {

inline constexpr std::string_view kResourceDirVariable = "VORNPDF_RESOURCE_DIR";
inline constexpr std::string_view kOnnxRuntimeFile = "libonnxruntime.so.1";
inline constexpr std::string_view kModelsFolder = "models";

// The runtime resource folder: the folder named by VORNPDF_RESOURCE_DIR when it exists,
// otherwise the executable's own folder when it holds "models" or the ONNX Runtime library,
// otherwise its "resources" folder when that exists, otherwise the executable's folder.
// Never fails and never looks at the current working directory.
std::filesystem::path locate_runtime_resources();

// Loads the runtime library from the resource folder when it lies there (never through the
// system's library search) and builds the process's environment. Only the first call in a
// process does the work. Failures are not reported here: they come back as the error of the
// first inference session.
void init_onnx_runtime();

}  // namespace vorn::ort
