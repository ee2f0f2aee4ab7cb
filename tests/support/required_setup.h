#pragma once
// Tests that need something beside the checkout (the shared odd PDFs, python3-onnx to write a
// model, the ONNX runtime, the OCR models) skip on a developer's machine that lacks it. Under CI
// (CI=true or CI=1) the setup is part of what is tested, so the same test fails instead: a broken
// install must not pass as a run with nothing failed. Any other value (CI=false, say) is no CI.
//
//   if (!fs::is_directory(dir)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << dir;
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vorn::testing {

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value(ci);
  return value == "true" || value == "TRUE" || value == "True" || value == "1";
}

}  // namespace vorn::testing

#define VORN_SKIP_UNLESS_CI()                                                                  \
  return ::testing::internal::AssertHelper(                                                    \
             ::vorn::testing::running_under_ci() ? ::testing::TestPartResult::kFatalFailure    \
                                                 : ::testing::TestPartResult::kSkip,           \
             __FILE__, __LINE__,                                                               \
             ::vorn::testing::running_under_ci() ? "Failed: a setup the test needs is missing" \
                                                 : "Skipped") = ::testing::Message()
