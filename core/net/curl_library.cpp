#include "core/net/curl_library.h"

#include <string>

#include "core/platform/dynamic_library.h"

namespace vorn::net {

namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

Result<CurlLibrary> load_curl() {
  // For good: curl's global state lives in it, and a download may still run while the process
  // ends.
  auto opened = platform::DynamicLibrary::open_for_good(kCurlSoname);
  if (!opened) return make_error("cannot load the HTTP library: " + opened.error().message);
  const platform::DynamicLibrary& library = *opened;
  CurlLibrary curl;
  decltype(::curl_global_init)* global_init = nullptr;
  const bool all = library.function("curl_global_init", global_init) &&
                   library.function("curl_easy_init", curl.easy_init) &&
                   library.function("curl_easy_setopt", curl.easy_setopt) &&
                   library.function("curl_easy_getinfo", curl.easy_getinfo) &&
                   library.function("curl_easy_pause", curl.easy_pause) &&
                   library.function("curl_easy_strerror", curl.easy_strerror) &&
                   library.function("curl_easy_cleanup", curl.easy_cleanup) &&
                   library.function("curl_multi_init", curl.multi_init) &&
                   library.function("curl_multi_add_handle", curl.multi_add_handle) &&
                   library.function("curl_multi_remove_handle", curl.multi_remove_handle) &&
                   library.function("curl_multi_perform", curl.multi_perform) &&
                   library.function("curl_multi_poll", curl.multi_poll) &&
                   library.function("curl_multi_info_read", curl.multi_info_read) &&
                   library.function("curl_multi_strerror", curl.multi_strerror) &&
                   library.function("curl_multi_cleanup", curl.multi_cleanup) &&
                   library.function("curl_slist_append", curl.slist_append) &&
                   library.function("curl_slist_free_all", curl.slist_free_all);
  if (!all) return make_error(std::string("the HTTP library ") + kCurlSoname + " is incomplete");
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("the HTTP library could not be set up");
  }
  return curl;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Result<CurlLibrary> loaded = load_curl();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace vorn::net
