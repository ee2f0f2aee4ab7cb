#pragma once
// Inference sessions on ONNX Runtime, loaded at run time. The runtime is loaded once per
// process and stays until the process ends; sessions and tensors release their runtime
// handles when they go. Failures come back as errors carrying the runtime's own message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

struct OrtSession;
struct OrtValue;

namespace vorn::ort {

// Loads the runtime library at `library` (a bare file name, or an empty path for the default
// name, goes through the system's library search) and creates the process's environment.
// Only the first call does the work; later calls return the first call's outcome, whatever
// path they name.
Result<void> init_runtime(const std::filesystem::path& library = {});

// The loaded runtime's version ("1.30.0"); loads the default library when none is loaded.
Result<std::string> runtime_version();

// Tensor element types, with the runtime's numbering.
enum class ElementType : int { Float = 1, Uint8 = 2, Int8 = 3, Int32 = 6, Int64 = 7 };

struct SessionOptions {
  int intra_op_threads = 0;  // 0 leaves the runtime's default
  int inter_op_threads = 0;  // 0 leaves the runtime's default
  bool memory_pattern = true;
};

// An input bound by name to data the caller keeps alive during the run.
struct TensorInput {
  std::string name;
  ElementType type = ElementType::Float;
  std::vector<std::int64_t> shape;
  const void* data = nullptr;
  std::size_t byte_size = 0;

  static TensorInput floats(std::string name, std::vector<std::int64_t> shape,
                            std::span<const float> values);
  static TensorInput int64s(std::string name, std::vector<std::int64_t> shape,
                            std::span<const std::int64_t> values);
};

// A tensor that a run produced.
class Tensor {
 public:
  ElementType element_type() const { return type_; }
  const std::vector<std::int64_t>& shape() const { return shape_; }
  // The product of the dimensions; 0 when one is negative.
  std::size_t element_count() const;
  // The values when the element type matches, else empty.
  std::span<const float> floats() const;
  std::span<const std::int64_t> int64s() const;

 private:
  friend class Session;
  struct Release {
    void operator()(OrtValue* value) const;
  };
  std::unique_ptr<OrtValue, Release> value_;
  ElementType type_ = ElementType::Float;
  std::vector<std::int64_t> shape_;
  const void* data_ = nullptr;
};

class Session {
 public:
  static Result<Session> from_file(const std::filesystem::path& model,
                                   const SessionOptions& options);
  // The bytes are read during the call only.
  static Result<Session> from_bytes(std::span<const std::uint8_t> model,
                                    const SessionOptions& options);

  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }
  // The declared dimensions of each input, in the order of `input_names`: -1 (or another
  // negative value) where the model leaves a dimension free, empty for a non-tensor input.
  const std::vector<std::vector<std::int64_t>>& input_shapes() const { return input_shapes_; }

  // Runs the model on `inputs` and returns the named outputs in the order asked. Runs of one
  // session may overlap on several threads.
  Result<std::vector<Tensor>> run(std::span<const TensorInput> inputs,
                                  std::span<const std::string> outputs) const;

 private:
  // Takes ownership of a new session and reads its input and output names.
  static Result<Session> adopt(OrtSession* session);
  struct Release {
    void operator()(OrtSession* session) const;
  };
  std::unique_ptr<OrtSession, Release> session_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  std::vector<std::vector<std::int64_t>> input_shapes_;
};

}  // namespace vorn::ort
