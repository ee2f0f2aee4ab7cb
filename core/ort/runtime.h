#pragma once
// ONNX Runtime, loaded at run time from the resource folder: one environment per process and
// inference sessions over float tensors.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace vorn::ort {

// Loads the runtime library at `library` and builds the process's environment ("default").
// Only the first successful call does the work; later calls return at once.
Result<void> load_runtime(const std::filesystem::path& library);
bool runtime_loaded();

struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> data;
};

class Session {
 public:
  // A session over the model file, with `threads` intra-op threads. Fails when the runtime is
  // not loaded or the model does not load.
  static Result<Session> open(const std::filesystem::path& model, int threads);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }
  // The declared shape of each input; -1 for a dimension left free.
  const std::vector<std::vector<std::int64_t>>& input_shapes() const { return input_shapes_; }

  // Runs the model on float inputs given in input order; returns every output (float only).
  Result<std::vector<Tensor>> run(const std::vector<Tensor>& inputs) const;

 private:
  Session() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  std::vector<std::vector<std::int64_t>> input_shapes_;
};

}  // namespace vorn::ort
