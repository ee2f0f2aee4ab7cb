#include "core/platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace vorn::platform {

namespace {

// Whether the process has `soname` loaded now, without loading it.
bool loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

// This test program links neither library, so each is loaded only by the handle made here.
TEST(DynamicLibrary, ALibraryOpenedForGoodOutlivesItsHandleAndOnlyThatOne) {
  const char* const kClosed = "libarchive.so.13";
  const char* const kKept = "libcurl.so.4";
  ASSERT_FALSE(loaded(kClosed));
  ASSERT_FALSE(loaded(kKept));
  {
    auto closed = DynamicLibrary::open(kClosed);
    auto kept = DynamicLibrary::open_for_good(kKept);
    ASSERT_TRUE(closed.has_value()) << closed.error().message;
    ASSERT_TRUE(kept.has_value()) << kept.error().message;
    void (*version)() = nullptr;
    EXPECT_TRUE(kept->function("curl_version", version));
    EXPECT_FALSE(kept->function("no_such_function_here", version));
    EXPECT_TRUE(loaded(kClosed));
  }
  EXPECT_FALSE(loaded(kClosed));
  EXPECT_TRUE(loaded(kKept));

  auto missing = DynamicLibrary::open_for_good("libno-such-library-here.so.1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("libno-such-library-here.so.1"), std::string::npos);
}

}  // namespace vorn::platform
