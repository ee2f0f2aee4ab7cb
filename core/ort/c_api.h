#pragma once
// The part of ONNX Runtime's C interface that this program calls, declared here because the
// runtime ships no header with its library. The library exports one function, OrtGetApiBase;
// everything else is reached through the function table it hands out, where entry N sits at
// byte offset N * sizeof(void*). The runtime only ever appends entries, so a table of a newer
// library serves an older requested version unchanged.
#include <cstddef>
#include <cstdint>

extern "C" {
struct OrtEnv;
struct OrtStatus;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtTypeInfo;
struct OrtRunOptions;
struct OrtAllocator;
struct OrtApi;

struct OrtApiBase {
  const OrtApi* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
}

namespace vorn::ort::c {

inline constexpr const char* kApiBaseSymbol = "OrtGetApiBase";
inline constexpr std::uint32_t kApiVersion = 17;

using GetApiBaseFn = const OrtApiBase* (*)();

enum class LoggingLevel : int { Verbose = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };
enum class AllocatorType : int { Device = 0, Arena = 1 };
enum class MemType : int { Default = 0 };

// The table entries used, by position.
enum Entry : std::size_t {
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kCreateSessionFromArray = 8,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetSessionExecutionMode = 13,
  kEnableMemPattern = 16,
  kDisableMemPattern = 17,
  kSetSessionGraphOptimizationLevel = 23,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputTypeInfo = 33,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kCastTypeInfoToTensorInfo = 55,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kGetValueType = 67,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTypeInfo = 98,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

// Signatures of those entries. Every OrtStatus* result is null on success; a non-null one
// carries the error and must be released.
using GetErrorMessageFn = const char* (*)(const OrtStatus*);
using CreateEnvFn = OrtStatus* (*)(LoggingLevel, const char* log_id, OrtEnv** out);
using CreateSessionFn = OrtStatus* (*)(const OrtEnv*, const char* model_path,
                                       const OrtSessionOptions*, OrtSession** out);
using CreateSessionFromArrayFn = OrtStatus* (*)(const OrtEnv*, const void* model_data,
                                                std::size_t model_data_length,
                                                const OrtSessionOptions*, OrtSession** out);
using RunFn = OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const* input_names,
                             const OrtValue* const* inputs, std::size_t input_count,
                             const char* const* output_names, std::size_t output_count,
                             OrtValue** outputs);
using CreateSessionOptionsFn = OrtStatus* (*)(OrtSessionOptions** out);
using SetSessionExecutionModeFn = OrtStatus* (*)(OrtSessionOptions*, int mode);
using SessionOptionsFlagFn = OrtStatus* (*)(OrtSessionOptions*);
using SetGraphOptimizationLevelFn = OrtStatus* (*)(OrtSessionOptions*, int level);
using SetThreadCountFn = OrtStatus* (*)(OrtSessionOptions*, int count);
using SessionGetCountFn = OrtStatus* (*)(const OrtSession*, std::size_t* out);
using SessionGetNameFn = OrtStatus* (*)(const OrtSession*, std::size_t index, OrtAllocator*,
                                        char** out);
using SessionGetTypeInfoFn = OrtStatus* (*)(const OrtSession*, std::size_t index,
                                            OrtTypeInfo** out);
// The tensor information belongs to the type information; null when it is not a tensor.
using CastTypeInfoToTensorInfoFn = OrtStatus* (*)(const OrtTypeInfo*,
                                                  const OrtTensorTypeAndShapeInfo** out);
using CreateTensorWithDataFn = OrtStatus* (*)(const OrtMemoryInfo*, void* data,
                                              std::size_t data_bytes, const std::int64_t* shape,
                                              std::size_t shape_len, int element_type,
                                              OrtValue** out);
using GetTensorMutableDataFn = OrtStatus* (*)(OrtValue*, void** out);
using GetTensorElementTypeFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int* out);
using GetDimensionsCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t* out);
using GetDimensionsFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t* dims,
                                       std::size_t dims_len);
using GetTensorTypeAndShapeFn = OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo** out);
using GetValueTypeFn = OrtStatus* (*)(const OrtValue*, int* out);
using CreateCpuMemoryInfoFn = OrtStatus* (*)(AllocatorType, MemType, OrtMemoryInfo** out);
using AllocatorFreeFn = OrtStatus* (*)(OrtAllocator*, void* p);
using GetAllocatorWithDefaultOptionsFn = OrtStatus* (*)(OrtAllocator** out);
using ReleaseEnvFn = void (*)(OrtEnv*);
using ReleaseStatusFn = void (*)(OrtStatus*);
using ReleaseMemoryInfoFn = void (*)(OrtMemoryInfo*);
using ReleaseSessionFn = void (*)(OrtSession*);
using ReleaseValueFn = void (*)(OrtValue*);
using ReleaseTypeInfoFn = void (*)(OrtTypeInfo*);
using ReleaseTensorTypeAndShapeInfoFn = void (*)(OrtTensorTypeAndShapeInfo*);
using ReleaseSessionOptionsFn = void (*)(OrtSessionOptions*);

inline constexpr int kValueTypeTensor = 1;

}  // namespace vorn::ort::c
