#pragma once
// The HTTP client of the model and release downloads: GET with TLS certificates checked against
// the system's trust store, a bound on every phase of a request, each HTTP status handed back as
// a response, and the body read as a stream.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn::net {

// The error of a download stopped on request: the download did not fail, it did not finish.
inline constexpr std::string_view kDownloadCancelled = "the download was cancelled";
bool is_download_cancelled(const Error& error);

struct DownloadTimeouts {
  std::chrono::milliseconds resolve{15'000};
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds send{15'000};
  std::chrono::milliseconds head{30'000};
  std::chrono::milliseconds body{1'800'000};
  // Longest wait for the next piece of a body before the download counts as stalled.
  std::chrono::milliseconds stall{45'000};
};

// The body of a response. Reading drives the transfer; it is used by one thread at a time.
class HttpBody {
 public:
  struct Transfer;
  explicit HttpBody(std::unique_ptr<Transfer> transfer);
  ~HttpBody();
  HttpBody(const HttpBody&) = delete;
  HttpBody& operator=(const HttpBody&) = delete;

  // Up to `size` bytes; 0 at the end of the body; the client's error text when the transfer
  // failed.
  Result<std::size_t> read(char* out, std::size_t size);
  // A read gives up with an error soon after `abandoned` returns true, even while the network
  // is silent.
  void set_abandoned_check(std::function<bool()> abandoned);

 private:
  std::unique_ptr<Transfer> transfer_;
};

struct HttpResponse {
  long status = 0;
  std::unique_ptr<HttpBody> body;
};

class DownloadClient {
 public:
  explicit DownloadClient(DownloadTimeouts timeouts);

  const DownloadTimeouts& timeouts() const { return timeouts_; }

  // GET `url` with the extra header lines `headers` ("Name: value"). Redirects are followed (at
  // most 10); an https address never leads to a plain http one. An error is a failure of the
  // client itself (no connection, no answer in time, TLS refused); every HTTP status, 4xx and
  // 5xx included, is a response. A stop request ends the wait for the response head with
  // kDownloadCancelled.
  Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers,
                           std::stop_token stop = {}) const;

 private:
  DownloadTimeouts timeouts_;
};

DownloadClient build_download_client(DownloadTimeouts timeouts = {});

}  // namespace vorn::net
