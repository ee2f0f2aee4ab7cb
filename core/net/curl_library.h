#pragma once
// libcurl's functions that the HTTP client calls, from the library loaded on first use: the
// program links none of the two dozen libraries libcurl brings, so neither the window nor a
// worker waits for them at its start.
#include <curl/curl.h>

#include "core/error.h"

namespace vorn::net {

struct CurlLibrary {
  decltype(::curl_easy_init)* easy_init = nullptr;
  decltype(::curl_easy_setopt)* easy_setopt = nullptr;
  decltype(::curl_easy_getinfo)* easy_getinfo = nullptr;
  decltype(::curl_easy_pause)* easy_pause = nullptr;
  decltype(::curl_easy_strerror)* easy_strerror = nullptr;
  decltype(::curl_easy_cleanup)* easy_cleanup = nullptr;
  decltype(::curl_multi_init)* multi_init = nullptr;
  decltype(::curl_multi_add_handle)* multi_add_handle = nullptr;
  decltype(::curl_multi_remove_handle)* multi_remove_handle = nullptr;
  decltype(::curl_multi_perform)* multi_perform = nullptr;
  decltype(::curl_multi_poll)* multi_poll = nullptr;
  decltype(::curl_multi_info_read)* multi_info_read = nullptr;
  decltype(::curl_multi_strerror)* multi_strerror = nullptr;
  decltype(::curl_multi_cleanup)* multi_cleanup = nullptr;
  decltype(::curl_slist_append)* slist_append = nullptr;
  decltype(::curl_slist_free_all)* slist_free_all = nullptr;
};

// Loaded and set up (curl_global_init) once, kept for the life of the process; the error says
// why the library could not be loaded.
Result<const CurlLibrary*> curl_library();

}  // namespace vorn::net
