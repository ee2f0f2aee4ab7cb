#pragma once
// Starting ONNX Runtime in a worker process, once, from the runtime resource folder.

namespace vorn::worker {

// Loads the runtime library from the resource folder when it lies there (never through the
// system's library search) and builds the process's environment. Only the first call in a
// process does the work. Failures are not reported here: they come back as the error of the
// first inference session.
void init_onnx_runtime();

}  // namespace vorn::worker
