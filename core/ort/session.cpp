#include "core/ort/session.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/ort/c_api.h"
#include "core/platform/dynamic_library.h"

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in sanitizer builds is about our code, not the libraries'. The ONNX runtime's
// own static set-up keeps a small allocation it never frees; Qt 6.4's scene graph never frees
// the texture of an image still on show when its window is destroyed (the texture waits for a
// frame that never comes), which the GUI tests do with every window they close. One list for
// the whole program: a binary holds one definition of this function.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libonnxruntime.so\nleak:QSGTexture::QSGTexture\n";
}
#endif

namespace vorn::ort {

namespace {

constexpr const char* kDefaultLibrary = "libonnxruntime.so.1";
constexpr const char* kEnvironmentName = "default";

template <typename F>
F table_entry(const void* table, std::size_t index) {
  F fn;
  static_assert(sizeof(fn) == sizeof(void*));
  std::memcpy(&fn, static_cast<const unsigned char*>(table) + index * sizeof(void*), sizeof(fn));
  return fn;
}

// The loaded runtime with the entries this program calls. Created once and never destroyed:
// the runtime's worker threads may outlive any orderly shut-down of ours.
struct Runtime {
  platform::DynamicLibrary library;
  std::string version;
  c::GetErrorMessageFn get_error_message;
  c::CreateEnvFn create_env;
  c::CreateSessionFn create_session;
  c::CreateSessionFromArrayFn create_session_from_array;
  c::RunFn run;
  c::CreateSessionOptionsFn create_session_options;
  c::SessionOptionsFlagFn enable_mem_pattern;
  c::SessionOptionsFlagFn disable_mem_pattern;
  c::SetThreadCountFn set_intra_op_threads;
  c::SetThreadCountFn set_inter_op_threads;
  c::SessionGetCountFn session_input_count;
  c::SessionGetCountFn session_output_count;
  c::SessionGetNameFn session_input_name;
  c::SessionGetNameFn session_output_name;
  c::SessionGetTypeInfoFn session_input_type_info;
  c::CastTypeInfoToTensorInfoFn cast_to_tensor_info;
  c::ReleaseTypeInfoFn release_type_info;
  c::CreateTensorWithDataFn create_tensor_with_data;
  c::GetTensorMutableDataFn tensor_data;
  c::GetTensorElementTypeFn tensor_element_type;
  c::GetDimensionsCountFn dimensions_count;
  c::GetDimensionsFn dimensions;
  c::GetTensorTypeAndShapeFn tensor_type_and_shape;
  c::GetValueTypeFn value_type;
  c::CreateCpuMemoryInfoFn create_cpu_memory_info;
  c::AllocatorFreeFn allocator_free;
  c::GetAllocatorWithDefaultOptionsFn default_allocator;
  c::ReleaseStatusFn release_status;
  c::ReleaseSessionFn release_session;
  c::ReleaseValueFn release_value;
  c::ReleaseTensorTypeAndShapeInfoFn release_type_and_shape;
  c::ReleaseSessionOptionsFn release_session_options;
  OrtEnv* env = nullptr;
  OrtMemoryInfo* cpu_memory = nullptr;
  OrtAllocator* allocator = nullptr;

  Result<void> check(OrtStatus* status) const {
    if (!status) return {};
    const char* message = get_error_message(status);
    std::string text = message ? message : "unknown ONNX Runtime error";
    release_status(status);
    return make_error(std::move(text));
  }
};

std::once_flag g_once;
const Runtime* g_runtime = nullptr;
std::optional<Error> g_load_error;

Result<const Runtime*> load_runtime(const std::filesystem::path& library) {
  auto lib = platform::DynamicLibrary::open(library.empty() ? kDefaultLibrary : library);
  if (!lib) return std::unexpected(lib.error());
  auto get_base = reinterpret_cast<c::GetApiBaseFn>(lib->symbol(c::kApiBaseSymbol));
  if (!get_base) return make_error(library.string() + " is not ONNX Runtime");
  const OrtApiBase* base = get_base();
  const void* table = base ? base->GetApi(c::kApiVersion) : nullptr;
  if (!table) return make_error("ONNX Runtime does not offer API version 17");

  auto rt = std::make_unique<Runtime>();
  rt->version = base->GetVersionString ? base->GetVersionString() : "";
  rt->get_error_message = table_entry<c::GetErrorMessageFn>(table, c::kGetErrorMessage);
  rt->create_env = table_entry<c::CreateEnvFn>(table, c::kCreateEnv);
  rt->create_session = table_entry<c::CreateSessionFn>(table, c::kCreateSession);
  rt->create_session_from_array =
      table_entry<c::CreateSessionFromArrayFn>(table, c::kCreateSessionFromArray);
  rt->run = table_entry<c::RunFn>(table, c::kRun);
  rt->create_session_options =
      table_entry<c::CreateSessionOptionsFn>(table, c::kCreateSessionOptions);
  rt->enable_mem_pattern = table_entry<c::SessionOptionsFlagFn>(table, c::kEnableMemPattern);
  rt->disable_mem_pattern = table_entry<c::SessionOptionsFlagFn>(table, c::kDisableMemPattern);
  rt->set_intra_op_threads = table_entry<c::SetThreadCountFn>(table, c::kSetIntraOpNumThreads);
  rt->set_inter_op_threads = table_entry<c::SetThreadCountFn>(table, c::kSetInterOpNumThreads);
  rt->session_input_count = table_entry<c::SessionGetCountFn>(table, c::kSessionGetInputCount);
  rt->session_output_count = table_entry<c::SessionGetCountFn>(table, c::kSessionGetOutputCount);
  rt->session_input_name = table_entry<c::SessionGetNameFn>(table, c::kSessionGetInputName);
  rt->session_output_name = table_entry<c::SessionGetNameFn>(table, c::kSessionGetOutputName);
  rt->session_input_type_info =
      table_entry<c::SessionGetTypeInfoFn>(table, c::kSessionGetInputTypeInfo);
  rt->cast_to_tensor_info =
      table_entry<c::CastTypeInfoToTensorInfoFn>(table, c::kCastTypeInfoToTensorInfo);
  rt->release_type_info = table_entry<c::ReleaseTypeInfoFn>(table, c::kReleaseTypeInfo);
  rt->create_tensor_with_data =
      table_entry<c::CreateTensorWithDataFn>(table, c::kCreateTensorWithDataAsOrtValue);
  rt->tensor_data = table_entry<c::GetTensorMutableDataFn>(table, c::kGetTensorMutableData);
  rt->tensor_element_type = table_entry<c::GetTensorElementTypeFn>(table, c::kGetTensorElementType);
  rt->dimensions_count = table_entry<c::GetDimensionsCountFn>(table, c::kGetDimensionsCount);
  rt->dimensions = table_entry<c::GetDimensionsFn>(table, c::kGetDimensions);
  rt->tensor_type_and_shape =
      table_entry<c::GetTensorTypeAndShapeFn>(table, c::kGetTensorTypeAndShape);
  rt->value_type = table_entry<c::GetValueTypeFn>(table, c::kGetValueType);
  rt->create_cpu_memory_info =
      table_entry<c::CreateCpuMemoryInfoFn>(table, c::kCreateCpuMemoryInfo);
  rt->allocator_free = table_entry<c::AllocatorFreeFn>(table, c::kAllocatorFree);
  rt->default_allocator =
      table_entry<c::GetAllocatorWithDefaultOptionsFn>(table, c::kGetAllocatorWithDefaultOptions);
  rt->release_status = table_entry<c::ReleaseStatusFn>(table, c::kReleaseStatus);
  rt->release_session = table_entry<c::ReleaseSessionFn>(table, c::kReleaseSession);
  rt->release_value = table_entry<c::ReleaseValueFn>(table, c::kReleaseValue);
  rt->release_type_and_shape =
      table_entry<c::ReleaseTensorTypeAndShapeInfoFn>(table, c::kReleaseTensorTypeAndShapeInfo);
  rt->release_session_options =
      table_entry<c::ReleaseSessionOptionsFn>(table, c::kReleaseSessionOptions);

  if (auto ok = rt->check(rt->create_env(c::LoggingLevel::Warning, kEnvironmentName, &rt->env));
      !ok)
    return std::unexpected(ok.error());
  if (auto ok = rt->check(rt->create_cpu_memory_info(c::AllocatorType::Arena, c::MemType::Default,
                                                     &rt->cpu_memory));
      !ok)
    return std::unexpected(ok.error());
  if (auto ok = rt->check(rt->default_allocator(&rt->allocator)); !ok)
    return std::unexpected(ok.error());
  rt->library = std::move(*lib);
  return rt.release();
}

Result<const Runtime*> runtime(const std::filesystem::path& library = {}) {
  std::call_once(g_once, [&] {
    auto loaded = load_runtime(library);
    if (loaded) {
      g_runtime = *loaded;
    } else {
      g_load_error = loaded.error();
    }
  });
  if (g_runtime) return g_runtime;
  return make_error("ONNX Runtime could not be loaded: " + g_load_error->message);
}

// Session options that release themselves.
struct OptionsHolder {
  const Runtime* rt;
  OrtSessionOptions* options = nullptr;
  ~OptionsHolder() {
    if (options) rt->release_session_options(options);
  }
};

Result<void> apply_options(const Runtime& rt, OptionsHolder& holder, const SessionOptions& o) {
  if (auto ok = rt.check(rt.create_session_options(&holder.options)); !ok) return ok;
  if (o.intra_op_threads > 0) {
    if (auto ok = rt.check(rt.set_intra_op_threads(holder.options, o.intra_op_threads)); !ok)
      return ok;
  }
  if (o.inter_op_threads > 0) {
    if (auto ok = rt.check(rt.set_inter_op_threads(holder.options, o.inter_op_threads)); !ok)
      return ok;
  }
  if (!o.memory_pattern) {
    if (auto ok = rt.check(rt.disable_mem_pattern(holder.options)); !ok) return ok;
  }
  return {};
}

Result<std::vector<std::string>> read_names(const Runtime& rt, const OrtSession* session,
                                            c::SessionGetCountFn count_fn,
                                            c::SessionGetNameFn name_fn) {
  std::size_t count = 0;
  if (auto ok = rt.check(count_fn(session, &count)); !ok) return std::unexpected(ok.error());
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto ok = rt.check(name_fn(session, i, rt.allocator, &name)); !ok)
      return std::unexpected(ok.error());
    names.emplace_back(name ? name : "");
    if (name) {
      if (auto ok = rt.check(rt.allocator_free(rt.allocator, name)); !ok)
        return std::unexpected(ok.error());
    }
  }
  return names;
}

// The declared dimensions of each input, -1 where the model leaves one free; empty for an input
// that is not a tensor.
Result<std::vector<std::vector<std::int64_t>>> read_input_shapes(const Runtime& rt,
                                                                 const OrtSession* session,
                                                                 std::size_t count) {
  std::vector<std::vector<std::int64_t>> shapes(count);
  for (std::size_t i = 0; i < count; ++i) {
    OrtTypeInfo* raw = nullptr;
    if (auto ok = rt.check(rt.session_input_type_info(session, i, &raw)); !ok)
      return std::unexpected(ok.error());
    std::unique_ptr<OrtTypeInfo, c::ReleaseTypeInfoFn> info(raw, rt.release_type_info);
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    if (auto ok = rt.check(rt.cast_to_tensor_info(info.get(), &tensor)); !ok)
      return std::unexpected(ok.error());
    if (!tensor) continue;
    std::size_t rank = 0;
    if (auto ok = rt.check(rt.dimensions_count(tensor, &rank)); !ok)
      return std::unexpected(ok.error());
    shapes[i].resize(rank);
    if (auto ok = rt.check(rt.dimensions(tensor, shapes[i].data(), rank)); !ok)
      return std::unexpected(ok.error());
  }
  return shapes;
}

std::size_t element_size(ElementType type) {
  switch (type) {
    case ElementType::Float:
    case ElementType::Int32:
      return 4;
    case ElementType::Int64:
      return 8;
    case ElementType::Uint8:
    case ElementType::Int8:
      return 1;
  }
  return 0;
}

}  // namespace

Result<void> init_runtime(const std::filesystem::path& library) {
  auto rt = runtime(library);
  if (!rt) return std::unexpected(rt.error());
  return {};
}

Result<std::string> runtime_version() {
  auto rt = runtime();
  if (!rt) return std::unexpected(rt.error());
  return (*rt)->version;
}

TensorInput TensorInput::floats(std::string name, std::vector<std::int64_t> shape,
                                std::span<const float> values) {
  return {std::move(name), ElementType::Float, std::move(shape), values.data(),
          values.size_bytes()};
}

TensorInput TensorInput::int64s(std::string name, std::vector<std::int64_t> shape,
                                std::span<const std::int64_t> values) {
  return {std::move(name), ElementType::Int64, std::move(shape), values.data(),
          values.size_bytes()};
}

void Tensor::Release::operator()(OrtValue* value) const {
  // A tensor exists only after the runtime was loaded.
  if (value && g_runtime) g_runtime->release_value(value);
}

std::size_t Tensor::element_count() const {
  std::size_t n = 1;
  for (std::int64_t d : shape_) {
    if (d < 0) return 0;
    n *= static_cast<std::size_t>(d);
  }
  return n;
}

std::span<const float> Tensor::floats() const {
  if (type_ != ElementType::Float || !data_) return {};
  return {static_cast<const float*>(data_), element_count()};
}

std::span<const std::int64_t> Tensor::int64s() const {
  if (type_ != ElementType::Int64 || !data_) return {};
  return {static_cast<const std::int64_t*>(data_), element_count()};
}

void Session::Release::operator()(OrtSession* session) const {
  if (session && g_runtime) g_runtime->release_session(session);
}

Result<Session> Session::adopt(OrtSession* raw) {
  const Runtime& r = *g_runtime;
  Session session;
  session.session_.reset(raw);
  auto inputs = read_names(r, raw, r.session_input_count, r.session_input_name);
  if (!inputs) return std::unexpected(inputs.error());
  auto outputs = read_names(r, raw, r.session_output_count, r.session_output_name);
  if (!outputs) return std::unexpected(outputs.error());
  auto shapes = read_input_shapes(r, raw, inputs->size());
  if (!shapes) return std::unexpected(shapes.error());
  session.input_names_ = std::move(*inputs);
  session.output_names_ = std::move(*outputs);
  session.input_shapes_ = std::move(*shapes);
  return session;
}

Result<Session> Session::from_file(const std::filesystem::path& model,
                                   const SessionOptions& options) {
  auto rt = runtime();
  if (!rt) return std::unexpected(rt.error());
  const Runtime& r = **rt;
  OptionsHolder holder{&r};
  if (auto ok = apply_options(r, holder, options); !ok) return std::unexpected(ok.error());
  OrtSession* raw = nullptr;
  if (auto ok = r.check(r.create_session(r.env, model.c_str(), holder.options, &raw)); !ok)
    return std::unexpected(ok.error());
  return adopt(raw);
}

Result<Session> Session::from_bytes(std::span<const std::uint8_t> model,
                                    const SessionOptions& options) {
  auto rt = runtime();
  if (!rt) return std::unexpected(rt.error());
  const Runtime& r = **rt;
  OptionsHolder holder{&r};
  if (auto ok = apply_options(r, holder, options); !ok) return std::unexpected(ok.error());
  OrtSession* raw = nullptr;
  if (auto ok = r.check(
          r.create_session_from_array(r.env, model.data(), model.size(), holder.options, &raw));
      !ok)
    return std::unexpected(ok.error());
  return adopt(raw);
}

Result<std::vector<Tensor>> Session::run(std::span<const TensorInput> inputs,
                                         std::span<const std::string> outputs) const {
  const Runtime& r = *g_runtime;  // a session exists only after the runtime was loaded
  std::vector<std::unique_ptr<OrtValue, Tensor::Release>> input_values;
  std::vector<const OrtValue*> input_ptrs;
  std::vector<const char*> input_names;
  for (const TensorInput& in : inputs) {
    std::size_t expected = element_size(in.type);
    for (std::int64_t d : in.shape) {
      if (d < 0) return make_error("input " + in.name + " has a negative dimension");
      expected *= static_cast<std::size_t>(d);
    }
    if (expected != in.byte_size) {
      return make_error("input " + in.name + " holds " + std::to_string(in.byte_size) +
                        " bytes, its shape needs " + std::to_string(expected));
    }
    OrtValue* value = nullptr;
    // The runtime does not write through input data; its interface just takes a plain pointer.
    if (auto ok = r.check(r.create_tensor_with_data(r.cpu_memory, const_cast<void*>(in.data),
                                                    in.byte_size, in.shape.data(), in.shape.size(),
                                                    static_cast<int>(in.type), &value));
        !ok)
      return std::unexpected(ok.error());
    input_values.emplace_back(value);
    input_ptrs.push_back(value);
    input_names.push_back(in.name.c_str());
  }
  std::vector<const char*> output_names;
  for (const std::string& name : outputs) output_names.push_back(name.c_str());
  std::vector<OrtValue*> output_values(outputs.size(), nullptr);
  auto run_status = r.check(r.run(session_.get(), nullptr, input_names.data(), input_ptrs.data(),
                                  input_ptrs.size(), output_names.data(), output_names.size(),
                                  output_values.data()));
  std::vector<Tensor> result(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) result[i].value_.reset(output_values[i]);
  if (!run_status) return std::unexpected(run_status.error());

  for (std::size_t i = 0; i < result.size(); ++i) {
    Tensor& t = result[i];
    OrtValue* value = t.value_.get();
    int kind = 0;
    if (auto ok = r.check(r.value_type(value, &kind)); !ok) return std::unexpected(ok.error());
    if (kind != c::kValueTypeTensor) return make_error("output " + outputs[i] + " is no tensor");
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (auto ok = r.check(r.tensor_type_and_shape(value, &info)); !ok)
      return std::unexpected(ok.error());
    int type = 0;
    std::size_t rank = 0;
    auto ok = r.check(r.tensor_element_type(info, &type));
    if (ok) ok = r.check(r.dimensions_count(info, &rank));
    if (ok) {
      t.shape_.assign(rank, 0);
      ok = r.check(r.dimensions(info, t.shape_.data(), rank));
    }
    r.release_type_and_shape(info);
    if (!ok) return std::unexpected(ok.error());
    t.type_ = static_cast<ElementType>(type);
    void* data = nullptr;
    if (auto got = r.check(r.tensor_data(value, &data)); !got) return std::unexpected(got.error());
    t.data_ = data;
  }
  return result;
}

}  // namespace vorn::ort
