#include "core/net/http_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/net/curl_library.h"

namespace vorn::net {

namespace {

// A body read hands over at most this much unread data before the transfer pauses, so a fast
// server cannot fill memory while the reader is slow.
constexpr std::size_t kPauseAt = 65536;
// How long one wait on the sockets lasts before time limits and abandonment are looked at again.
constexpr int kPollMillis = 100;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

long whole_seconds(std::chrono::milliseconds d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace

struct HttpBody::Transfer {
  const CurlLibrary* curl = nullptr;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  bool added = false;
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  // Status of the header block being received; the redirects and interim answers before the
  // final response each have a block of their own.
  long block_status = 0;
  bool block_has_location = false;
  bool head_complete = false;

  std::string buffer;
  std::size_t pos = 0;
  bool paused = false;

  bool done = false;
  CURLcode result = CURLE_OK;
  std::string failure;
  std::function<bool()> abandoned;

  ~Transfer() {
    if (added) curl->multi_remove_handle(multi, easy);
    if (easy) curl->easy_cleanup(easy);
    if (multi) curl->multi_cleanup(multi);
    if (headers) curl->slist_free_all(headers);
  }

  std::string error_text() const {
    if (!failure.empty()) return failure;
    if (error[0] != '\0') return error;
    return curl->easy_strerror(result);
  }

  // Lets curl move data without waiting.
  void step() {
    int running = 0;
    const CURLMcode code = curl->multi_perform(multi, &running);
    if (code != CURLM_OK) {
      done = true;
      failure = curl->multi_strerror(code);
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl->multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
  }

  void wait() { curl->multi_poll(multi, nullptr, 0, kPollMillis, nullptr); }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      t->block_status = 0;
      t->block_has_location = false;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
          t->block_status = t->block_status * 10 + (line[i] - '0');
        }
      }
    } else if (line == "\r\n" || line == "\n") {
      // The end of a header block. Interim answers and redirects that curl follows are not the
      // response the caller waits for.
      const bool followed = t->block_status >= 300 && t->block_status < 400 &&
                            t->block_status != 304 && t->block_has_location;
      if (t->block_status >= 200 && !followed) t->head_complete = true;
    } else if (starts_with_ignoring_case(line, "location:")) {
      t->block_has_location = true;
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->head_complete = true;
    if (t->buffer.size() - t->pos >= kPauseAt) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (t->pos > 0) {
      t->buffer.erase(0, t->pos);
      t->pos = 0;
    }
    t->buffer.append(data, size * count);
    return size * count;
  }
};

HttpBody::HttpBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpBody::~HttpBody() = default;

void HttpBody::set_abandoned_check(std::function<bool()> abandoned) {
  transfer_->abandoned = std::move(abandoned);
}

Result<std::size_t> HttpBody::read(char* out, std::size_t size) {
  Transfer& t = *transfer_;
  for (;;) {
    const std::size_t unread = t.buffer.size() - t.pos;
    if (unread > 0) {
      const std::size_t n = std::min(size, unread);
      std::memcpy(out, t.buffer.data() + t.pos, n);
      t.pos += n;
      if (t.pos == t.buffer.size()) {
        t.buffer.clear();
        t.pos = 0;
      }
      return n;
    }
    if (t.done) {
      if (t.result == CURLE_OK && t.failure.empty()) return 0;
      return make_error(t.error_text());
    }
    if (t.abandoned && t.abandoned()) return make_error("the download was abandoned");
    if (t.paused) {
      t.paused = false;
      t.curl->easy_pause(t.easy, CURLPAUSE_CONT);
      continue;
    }
    t.step();
    if (t.buffer.empty() && !t.done && !t.paused) t.wait();
  }
}

bool is_download_cancelled(const Error& error) { return error.message == kDownloadCancelled; }

DownloadClient::DownloadClient(DownloadTimeouts timeouts) : timeouts_(timeouts) {}

DownloadClient build_download_client(DownloadTimeouts timeouts) { return DownloadClient(timeouts); }

Result<HttpResponse> DownloadClient::get(const std::string& url,
                                         const std::vector<std::string>& headers,
                                         std::stop_token stop) const {
  auto library = curl_library();
  if (!library) return std::unexpected(library.error());
  const CurlLibrary& curl = **library;
  auto t = std::make_unique<HttpBody::Transfer>();
  t->curl = &curl;
  t->easy = curl.easy_init();
  t->multi = curl.multi_init();
  if (t->easy == nullptr || t->multi == nullptr) {
    return make_error("the HTTP client could not be started");
  }
  for (const std::string& header : headers) {
    curl_slist* grown = curl.slist_append(t->headers, header.c_str());
    if (grown == nullptr) return make_error("the HTTP client could not be started");
    t->headers = grown;
  }

  const auto& to = timeouts_;
  const auto head_wait = to.resolve + to.connect + to.send + to.head;
  // Once the connection is made an https address may only be redirected to https: a mirror
  // chosen as plain http (a local one, or one the user named) is the only place plain http is
  // accepted.
  const bool secure = starts_with_ignoring_case(url, "https:");

  CURL* e = t->easy;
  curl.easy_setopt(e, CURLOPT_URL, url.c_str());
  curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>((to.resolve + to.connect).count()));
  curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>((head_wait + to.body).count()));
  curl.easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpBody::Transfer::on_header);
  curl.easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpBody::Transfer::on_body);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, t.get());

  if (curl.multi_add_handle(t->multi, e) != CURLM_OK) {
    return make_error("the HTTP client could not be started");
  }
  t->added = true;

  const auto deadline = std::chrono::steady_clock::now() + head_wait;
  for (;;) {
    t->step();
    if (t->head_complete || t->done) break;
    if (stop.stop_requested()) return make_error(std::string(kDownloadCancelled));
    if (std::chrono::steady_clock::now() >= deadline) {
      return make_error(
          fmt::format("no response from {} within {}s", url, whole_seconds(head_wait)));
    }
    t->wait();
  }
  if (!t->head_complete && (t->result != CURLE_OK || !t->failure.empty())) {
    return make_error(t->error_text());
  }
  long status = 0;
  curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{status, std::make_unique<HttpBody>(std::move(t))};
}

}  // namespace vorn::net
