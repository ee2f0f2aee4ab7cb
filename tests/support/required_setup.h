#pragma once
// Tests that need something beside the checkout (the shared odd PDFs, python3-onnx to write a
// model, the ONNX runtime, the OCR models) skip on a developer's machine that lacks it. Under CI
// (the CI variable set) the setup is part of what is tested, so the same test fails instead:
// a broken install must not pass as a run with nothing failed.
//
//   if (!fs::is_directory(dir)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << dir;
#include <gtest/gtest.h>

#include <cstdlib>

namespace vorn::testing {

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace vorn::testing

#define VORN_SKIP_UNLESS_CI()                                                                  \
  return ::testing::internal::AssertHelper(                                                    \
             ::vorn::testing::running_under_ci() ? ::testing::TestPartResult::kFatalFailure    \
                                                 : ::testing::TestPartResult::kSkip,           \
             __FILE__, __LINE__,                                                               \
             ::vorn::testing::running_under_ci() ? "Failed: a setup the test needs is missing" \
                                                 : "Skipped") = ::testing::Message()
