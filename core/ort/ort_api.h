#pragma once
// The few entries of ONNX Runtime's C API this program uses, declared by us: the runtime
// exports one function, OrtGetApiBase, whose table of function pointers is laid out by entry
// number. Only the entries named here are called; the others are placeholders.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

struct OrtEnv;
struct OrtStatus;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtRunOptions;
struct OrtAllocator;

struct OrtApi;

struct OrtApiBase {
  const OrtApi* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};

using OrtGetApiBaseFn = const OrtApiBase* (*)();

}  // extern "C"

namespace vorn::ort::api {

inline constexpr std::uint32_t kApiVersion = 17;

// Tensor element type FLOAT, logging level WARNING, allocator Device, memory type Default.
inline constexpr int kElementFloat = 1;
inline constexpr int kLoggingWarning = 2;
inline constexpr int kAllocatorDevice = 0;
inline constexpr int kMemTypeDefault = 0;
inline constexpr int kOptimizeAll = 99;

// Entry numbers in the function table.
enum Entry : std::size_t {
  GetErrorMessage = 2,
  CreateEnv = 3,
  CreateSession = 7,
  Run = 9,
  CreateSessionOptions = 10,
  SetSessionGraphOptimizationLevel = 23,
  SetIntraOpNumThreads = 24,
  SessionGetInputCount = 30,
  SessionGetOutputCount = 31,
  SessionGetInputTypeInfo = 33,
  SessionGetInputName = 36,
  SessionGetOutputName = 37,
  CreateTensorWithDataAsOrtValue = 49,
  GetTensorMutableData = 51,
  CastTypeInfoToTensorInfo = 55,
  GetDimensionsCount = 61,
  GetDimensions = 62,
  GetTensorTypeAndShape = 65,
  CreateCpuMemoryInfo = 69,
  AllocatorFree = 76,
  GetAllocatorWithDefaultOptions = 78,
  ReleaseEnv = 92,
  ReleaseStatus = 93,
  ReleaseMemoryInfo = 94,
  ReleaseSession = 95,
  ReleaseValue = 96,
  ReleaseTypeInfo = 98,
  ReleaseTensorTypeAndShapeInfo = 99,
  ReleaseSessionOptions = 100,
};

// The signatures of those entries.
using GetErrorMessageFn = const char* (*)(const OrtStatus*);
using CreateEnvFn = OrtStatus* (*)(int level, const char* logid, OrtEnv** out);
using CreateSessionFn = OrtStatus* (*)(const OrtEnv*, const char* path, const OrtSessionOptions*,
                                       OrtSession** out);
using RunFn = OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const* input_names,
                             const OrtValue* const* inputs, std::size_t input_len,
                             const char* const* output_names, std::size_t output_len,
                             OrtValue** outputs);
using CreateSessionOptionsFn = OrtStatus* (*)(OrtSessionOptions** out);
using SetGraphOptimizationLevelFn = OrtStatus* (*)(OrtSessionOptions*, int level);
using SetIntraOpNumThreadsFn = OrtStatus* (*)(OrtSessionOptions*, int threads);
using SessionGetCountFn = OrtStatus* (*)(const OrtSession*, std::size_t* out);
using SessionGetTypeInfoFn = OrtStatus* (*)(const OrtSession*, std::size_t index,
                                            OrtTypeInfo** out);
using SessionGetNameFn = OrtStatus* (*)(const OrtSession*, std::size_t index, OrtAllocator*,
                                        char** out);
using CreateTensorWithDataFn = OrtStatus* (*)(const OrtMemoryInfo*, void* data,
                                              std::size_t data_len, const std::int64_t* shape,
                                              std::size_t shape_len, int type, OrtValue** out);
using GetTensorMutableDataFn = OrtStatus* (*)(OrtValue*, void** out);
using CastTypeInfoToTensorInfoFn = OrtStatus* (*)(const OrtTypeInfo*,
                                                  const OrtTensorTypeAndShapeInfo** out);
using GetDimensionsCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t* out);
using GetDimensionsFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t* values,
                                       std::size_t count);
using GetTensorTypeAndShapeFn = OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfoFn = OrtStatus* (*)(int allocator_type, int mem_type, OrtMemoryInfo** out);
using AllocatorFreeFn = OrtStatus* (*)(OrtAllocator*, void* p);
using GetAllocatorWithDefaultOptionsFn = OrtStatus* (*)(OrtAllocator** out);
template <typename T>
using ReleaseFn = void (*)(T*);

// Entry `n` of the table, as a function pointer of type `Fn`.
template <typename Fn>
Fn entry(const OrtApi* table, Entry n) {
  Fn fn = nullptr;
  std::memcpy(&fn, reinterpret_cast<const unsigned char*>(table) + n * sizeof(void*), sizeof fn);
  return fn;
}

}  // namespace vorn::ort::api
