#pragma once
// Starts tests/fixtures/range_http_server.py on 127.0.0.1 for one test and stops it afterwards.
// Also keeps the test's HTTP traffic on this machine: proxies from the environment are dropped,
// and any https address goes to a proxy on a closed loopback port, so it fails at once instead
// of reaching out.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.h"
#include "tests/support/files.h"

extern char** environ;

namespace vorn::testing {

struct LoggedRequest {
  std::string path;
  std::string range;  // "-" when the request had no Range header
};

inline void keep_http_on_loopback() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
}

// Time limits for downloads from the loopback server: short, so that a fault a test provokes
// ends quickly, and still generous for a loaded machine.
inline net::DownloadTimeouts loopback_download_timeouts() {
  net::DownloadTimeouts t;
  t.resolve = t.connect = t.send = std::chrono::seconds(2);
  t.head = std::chrono::seconds(5);
  t.body = std::chrono::seconds(60);
  t.stall = std::chrono::seconds(1);
  return t;
}

inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

class LoopbackServer {
 public:
  // Serves the files under `root` and logs each request to `log`; with `tls`, over https with
  // a self-signed certificate.
  LoopbackServer(const std::filesystem::path& root, const std::filesystem::path& log,
                 bool tls = false)
      : log_(log), scheme_(tls ? "https" : "http") {
    keep_http_on_loopback();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/range_http_server.py";
    std::string root_text = root.string();
    std::string log_text = log_.string();
    std::vector<char*> argv = {const_cast<char*>("python3"),
                               script.data(),
                               root_text.data(),
                               log_text.data(),
                               nullptr,
                               nullptr};
    std::string tls_flag = "tls";
    if (tls) argv[4] = tls_flag.data();
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("python3 could not be started");
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the test server did not start");
  }

  ~LoopbackServer() {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // The base of addresses with the given rules, e.g. "http://127.0.0.1:4711/cut=10x1".
  std::string base(std::string_view rules = "-") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/" + std::string(rules);
  }
  std::string url(std::string_view rules, std::string_view name) const {
    return base(rules) + "/" + std::string(name);
  }

  std::vector<LoggedRequest> requests() const {
    std::vector<LoggedRequest> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      const auto tab = line.find('\t');
      out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
  }

 private:
  std::filesystem::path log_;
  std::string scheme_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vorn::testing
