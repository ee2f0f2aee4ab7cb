#include "core/ort/runtime.h"

#include <mutex>
#include <numeric>
#include <utility>

#include "core/ort/ort_api.h"
#include "core/platform/dynamic_library.h"

namespace vorn::ort {

namespace {

struct Runtime {
  std::mutex mutex;
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
};

Runtime& runtime() {
  static Runtime r;  // lives until the process ends, as the library does
  return r;
}

const OrtApi* table() { return runtime().api; }

// The message of a failed status, releasing the status; empty for success.
std::string take_error(OrtStatus* status) {
  if (!status) return {};
  const char* m = api::entry<api::GetErrorMessageFn>(table(), api::GetErrorMessage)(status);
  std::string message = (m && *m) ? m : "ONNX Runtime error";
  api::entry<api::ReleaseFn<OrtStatus>>(table(), api::ReleaseStatus)(status);
  return message;
}

// Owns one runtime object and releases it through the table entry `release`.
template <typename T>
struct Released {
  Released(T* object, api::Entry entry) : p(object), release(entry) {}
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (p) api::entry<api::ReleaseFn<T>>(table(), release)(p);
  }
  T* p = nullptr;
  api::Entry release;
};

}  // namespace

struct Session::Handle {
  OrtSession* session = nullptr;
  ~Handle() {
    if (session) api::entry<api::ReleaseFn<OrtSession>>(table(), api::ReleaseSession)(session);
  }
};

Result<void> load_runtime(const std::filesystem::path& library) {
  Runtime& r = runtime();
  std::lock_guard lock(r.mutex);
  if (r.env) return {};
  auto lib = platform::DynamicLibrary::open(library);
  if (!lib) return make_error("cannot load ONNX Runtime: " + lib.error().message);
  auto get_base = reinterpret_cast<OrtGetApiBaseFn>(lib->symbol("OrtGetApiBase"));
  if (!get_base) return make_error("cannot load ONNX Runtime: no OrtGetApiBase");
  const OrtApiBase* base = get_base();
  const OrtApi* functions = base ? base->GetApi(api::kApiVersion) : nullptr;
  if (!functions) return make_error("cannot load ONNX Runtime: API version 17 not supported");
  r.api = functions;
  OrtEnv* env = nullptr;
  const std::string failed = take_error(api::entry<api::CreateEnvFn>(functions, api::CreateEnv)(
      api::kLoggingWarning, "default", &env));
  if (!failed.empty()) {
    r.api = nullptr;
    return make_error("cannot start ONNX Runtime: " + failed);
  }
  r.env = env;
  lib->keep_forever();
  return {};
}

bool runtime_loaded() {
  std::lock_guard lock(runtime().mutex);
  return runtime().env != nullptr;
}

Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

Result<Session> Session::open(const std::filesystem::path& model, int threads) {
  if (!runtime_loaded()) return make_error("ONNX Runtime is not available");
  const OrtApi* a = table();
  Released<OrtSessionOptions> options{nullptr, api::ReleaseSessionOptions};
  std::string failed =
      take_error(api::entry<api::CreateSessionOptionsFn>(a, api::CreateSessionOptions)(&options.p));
  if (failed.empty()) {
    failed = take_error(
        api::entry<api::SetIntraOpNumThreadsFn>(a, api::SetIntraOpNumThreads)(options.p, threads));
  }
  if (failed.empty()) {
    failed = take_error(api::entry<api::SetGraphOptimizationLevelFn>(
        a, api::SetSessionGraphOptimizationLevel)(options.p, api::kOptimizeAll));
  }
  Session session;
  session.handle_ = std::make_unique<Handle>();
  if (failed.empty()) {
    failed = take_error(api::entry<api::CreateSessionFn>(a, api::CreateSession)(
        runtime().env, model.c_str(), options.p, &session.handle_->session));
  }
  if (!failed.empty()) return make_error(failed);

  OrtAllocator* allocator = nullptr;
  failed = take_error(api::entry<api::GetAllocatorWithDefaultOptionsFn>(
      a, api::GetAllocatorWithDefaultOptions)(&allocator));
  std::size_t inputs = 0, outputs = 0;
  if (failed.empty()) {
    failed = take_error(api::entry<api::SessionGetCountFn>(a, api::SessionGetInputCount)(
        session.handle_->session, &inputs));
  }
  if (failed.empty()) {
    failed = take_error(api::entry<api::SessionGetCountFn>(a, api::SessionGetOutputCount)(
        session.handle_->session, &outputs));
  }
  auto read_name = [&](api::Entry which, std::size_t i, std::vector<std::string>& names) {
    char* name = nullptr;
    std::string e = take_error(
        api::entry<api::SessionGetNameFn>(a, which)(session.handle_->session, i, allocator, &name));
    if (!e.empty()) return e;
    names.emplace_back(name ? name : "");
    if (name) take_error(api::entry<api::AllocatorFreeFn>(a, api::AllocatorFree)(allocator, name));
    return std::string();
  };
  for (std::size_t i = 0; failed.empty() && i < inputs; ++i) {
    failed = read_name(api::SessionGetInputName, i, session.input_names_);
    Released<OrtTypeInfo> info{nullptr, api::ReleaseTypeInfo};
    if (failed.empty()) {
      failed = take_error(api::entry<api::SessionGetTypeInfoFn>(a, api::SessionGetInputTypeInfo)(
          session.handle_->session, i, &info.p));
    }
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    if (failed.empty()) {
      failed = take_error(api::entry<api::CastTypeInfoToTensorInfoFn>(
          a, api::CastTypeInfoToTensorInfo)(info.p, &tensor));
    }
    std::vector<std::int64_t> shape;
    std::size_t dims = 0;
    if (failed.empty() && tensor) {
      failed = take_error(
          api::entry<api::GetDimensionsCountFn>(a, api::GetDimensionsCount)(tensor, &dims));
      shape.resize(dims);
      if (failed.empty() && dims) {
        failed = take_error(
            api::entry<api::GetDimensionsFn>(a, api::GetDimensions)(tensor, shape.data(), dims));
      }
    }
    session.input_shapes_.push_back(std::move(shape));
  }
  for (std::size_t i = 0; failed.empty() && i < outputs; ++i) {
    failed = read_name(api::SessionGetOutputName, i, session.output_names_);
  }
  if (!failed.empty()) return make_error(failed);
  return session;
}

Result<std::vector<Tensor>> Session::run(const std::vector<Tensor>& inputs) const {
  const OrtApi* a = table();
  if (inputs.size() != input_names_.size()) {
    return make_error("the model takes " + std::to_string(input_names_.size()) + " inputs");
  }
  Released<OrtMemoryInfo> memory{nullptr, api::ReleaseMemoryInfo};
  std::string failed = take_error(api::entry<api::CreateCpuMemoryInfoFn>(
      a, api::CreateCpuMemoryInfo)(api::kAllocatorDevice, api::kMemTypeDefault, &memory.p));
  std::vector<std::unique_ptr<Released<OrtValue>>> values;
  std::vector<const OrtValue*> input_values;
  for (std::size_t i = 0; failed.empty() && i < inputs.size(); ++i) {
    const Tensor& t = inputs[i];
    const std::int64_t count = std::accumulate(t.shape.begin(), t.shape.end(), std::int64_t{1},
                                               std::multiplies<std::int64_t>());
    if (count != static_cast<std::int64_t>(t.data.size())) {
      return make_error("tensor data does not match its shape");
    }
    auto value = std::make_unique<Released<OrtValue>>(nullptr, api::ReleaseValue);
    failed =
        take_error(api::entry<api::CreateTensorWithDataFn>(a, api::CreateTensorWithDataAsOrtValue)(
            memory.p, const_cast<float*>(t.data.data()), t.data.size() * sizeof(float),
            t.shape.data(), t.shape.size(), api::kElementFloat, &value->p));
    input_values.push_back(value->p);
    values.push_back(std::move(value));
  }
  if (!failed.empty()) return make_error(failed);
  std::vector<const char*> in_names, out_names;
  for (const auto& n : input_names_) in_names.push_back(n.c_str());
  for (const auto& n : output_names_) out_names.push_back(n.c_str());
  std::vector<OrtValue*> outputs(out_names.size(), nullptr);
  failed = take_error(api::entry<api::RunFn>(a, api::Run)(
      handle_->session, nullptr, in_names.data(), input_values.data(), input_values.size(),
      out_names.data(), out_names.size(), outputs.data()));
  std::vector<std::unique_ptr<Released<OrtValue>>> owned;
  for (OrtValue* v : outputs) {
    owned.push_back(std::make_unique<Released<OrtValue>>(v, api::ReleaseValue));
  }
  if (!failed.empty()) return make_error(failed);
  std::vector<Tensor> result;
  for (OrtValue* v : outputs) {
    Released<OrtTensorTypeAndShapeInfo> info{nullptr, api::ReleaseTensorTypeAndShapeInfo};
    failed = take_error(
        api::entry<api::GetTensorTypeAndShapeFn>(a, api::GetTensorTypeAndShape)(v, &info.p));
    std::size_t dims = 0;
    if (failed.empty()) {
      failed = take_error(
          api::entry<api::GetDimensionsCountFn>(a, api::GetDimensionsCount)(info.p, &dims));
    }
    Tensor t;
    t.shape.resize(dims);
    if (failed.empty() && dims) {
      failed = take_error(
          api::entry<api::GetDimensionsFn>(a, api::GetDimensions)(info.p, t.shape.data(), dims));
    }
    void* data = nullptr;
    if (failed.empty()) {
      failed = take_error(
          api::entry<api::GetTensorMutableDataFn>(a, api::GetTensorMutableData)(v, &data));
    }
    if (!failed.empty()) return make_error(failed);
    std::int64_t count = 1;
    for (std::int64_t d : t.shape) count *= std::max<std::int64_t>(d, 0);
    const float* f = static_cast<const float*>(data);
    if (count > 0 && f) t.data.assign(f, f + count);
    result.push_back(std::move(t));
  }
  return result;
}

}  // namespace vorn::ort
