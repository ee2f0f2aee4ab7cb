#include "core/net/download.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/hash/sha256.h"
#include "support/child_processes.h"
#include "support/loopback_server.h"

namespace vorn::net {
namespace {

namespace fs = std::filesystem;
using vorn::testing::LoggedRequest;
using vorn::testing::LoopbackServer;
using vorn::testing::random_bytes;
using vorn::testing::read_file;
using vorn::testing::write_file;

constexpr std::uint64_t kMiB = 1048576;

std::string hex_of(std::string_view bytes) { return hash::to_hex(hash::sha256(bytes)); }

std::vector<std::string> ranges_of(const std::vector<LoggedRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.range);
  return out;
}

class ResumableDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("download");
    fs::create_directories(dir_ / "www");
    server_.emplace(dir_ / "www", dir_ / "requests.log");
    part_ = dir_ / "file.bin.part";
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  std::string serve(const std::string& name, std::string bytes) {
    write_file(dir_ / "www" / name, bytes);
    return bytes;
  }

  Result<std::string> download(const std::vector<std::string>& addresses, std::uint64_t size,
                               std::string_view sha256, std::stop_token stop = {}) {
    return download_file_resumable(
        client_, addresses, part_, size, sha256,
        [this](std::uint64_t n) {
          progress_.push_back(n);
          if (on_progress_) on_progress_(n);
        },
        std::move(stop));
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r.path);
    return out;
  }

  fs::path dir_;
  fs::path part_;
  std::optional<LoopbackServer> server_;
  DownloadClient client_ = build_download_client(vorn::testing::loopback_download_timeouts());
  std::vector<std::uint64_t> progress_;
  std::function<void(std::uint64_t)> on_progress_;
};

using vorn::testing::thread_ids;

TEST_F(ResumableDownload, FullDownloadIsVerifiedWithProgressEveryMebibyte) {
  const std::string data = serve("file.bin", random_bytes(3 * kMiB + 12345, 1));
  auto result = download({server_->url("-", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, hex_of(data));
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(ranges_of(server_->requests()), std::vector<std::string>{"-"});
  // One call per mebibyte written at most, then one after the digest matched.
  ASSERT_GE(progress_.size(), 3u);
  ASSERT_LE(progress_.size(), 4u);
  EXPECT_GE(progress_.front(), kMiB);
  for (std::size_t i = 1; i + 1 < progress_.size(); ++i) {
    EXPECT_GE(progress_[i] - progress_[i - 1], kMiB);
  }
  EXPECT_EQ(progress_.back(), data.size());
}

TEST_F(ResumableDownload, OneMebibyteReportsAtTheStepAndOnceMoreWhenVerified) {
  const std::string data = serve("file.bin", random_bytes(kMiB, 2));
  // The digest is given in upper case: it is compared without regard to case.
  std::string upper = hex_of(data);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(download({server_->url("-", "file.bin")}, data.size(), upper));
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{kMiB, kMiB}));
}

TEST_F(ResumableDownload, CutConnectionIsResumedWithARangeAndTheDigestCarriedOn) {
  const std::string data = serve("file.bin", random_bytes(2 * kMiB, 3));
  auto result = download({server_->url("cut=1000000x1", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(ranges_of(server_->requests()), (std::vector<std::string>{"-", "bytes=1000000-"}));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(), 1000000u);  // reported on resuming
  EXPECT_EQ(progress_.back(), data.size());
}

TEST_F(ResumableDownload, CutsOnEveryAttemptMoveOnToTheNextAddressFromThePartFile) {
  const std::string data = serve("file.bin", random_bytes(500000, 4));
  auto result = download({server_->url("cut=100000", "file.bin"), server_->url("-", "file.bin")},
                         data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/cut=100000/file.bin", "/cut=100000/file.bin",
                                               "/cut=100000/file.bin", "/-/file.bin"}));
  EXPECT_EQ(ranges_of(server_->requests()),
            (std::vector<std::string>{"-", "bytes=100000-", "bytes=200000-", "bytes=300000-"}));
}

TEST_F(ResumableDownload, CompleteValidPartFileSucceedsWithoutARequest) {
  const std::string data = random_bytes(70000, 5);
  write_file(part_, data);
  auto result = download({server_->url("-", "missing.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, hex_of(data));
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{data.size()}));
}

TEST_F(ResumableDownload, UnusablePartFileIsDiscardedAndTheFileFetchedWhole) {
  const std::string data = serve("file.bin", random_bytes(80000, 6));
  struct Case {
    const char* what;
    std::string part;
    const char* rules;
  };
  const std::vector<Case> cases = {
      {"longer than expected", random_bytes(90000, 7), "-"},
      {"right length, wrong digest", random_bytes(80000, 8), "-"},
      // A server that ignores the range answers 200: the stale bytes must not stay in front.
      {"resumed against a server without ranges", random_bytes(1000, 9), "norange"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(part_, c.part);
    auto result = download({server_->url(c.rules, "file.bin")}, data.size(), hex_of(data));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(part_), data);
    fs::remove(part_);
  }
  EXPECT_EQ(ranges_of(server_->requests()), (std::vector<std::string>{"-", "-", "bytes=1000-"}));
}

TEST_F(ResumableDownload, RangeNotSatisfiableDiscardsThePartFileAndStartsOver) {
  const std::string data = serve("file.bin", random_bytes(50000, 10));
  write_file(part_, data.substr(0, 1000));
  auto result = download({server_->url("status=416x1", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(ranges_of(server_->requests()), (std::vector<std::string>{"bytes=1000-", "-"}));
}

TEST_F(ResumableDownload, ServerErrorIsRetriedOnTheSameAddress) {
  const std::string data = serve("file.bin", random_bytes(40000, 11));
  auto result = download({server_->url("status=503x2", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(server_->requests().size(), 3u);
}

TEST_F(ResumableDownload, RedirectIsFollowed) {
  const std::string data = serve("file.bin", random_bytes(40000, 12));
  auto result = download({server_->url("redirect", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/redirect/file.bin", "/-/file.bin"}));
}

TEST_F(ResumableDownload, RedirectToALocalFileIsRefused) {
  const std::string data = serve("file.bin", random_bytes(40000, 13));
  auto result = download({server_->url("redirect-file", "file.bin")}, data.size(), hex_of(data));
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.starts_with("HTTP "));
  EXPECT_FALSE(fs::exists(part_) && fs::file_size(part_) > 0);
  EXPECT_EQ(server_->requests().size(), 3u);
}

TEST_F(ResumableDownload, StalledBodyIsGivenUpAndResumedByTheNextAttempt) {
  const std::string data = serve("file.bin", random_bytes(600000, 14));
  auto result = download({server_->url("stall=200000x1", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(read_file(part_), data);
  const auto ranges = ranges_of(server_->requests());
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "-");
  EXPECT_NE(ranges[1], "-");  // resumed from what had arrived before the stall
}

TEST_F(ResumableDownload, StalledStreamReportsTheWaitAndThenEnds) {
  serve("file.bin", random_bytes(300000, 15));
  auto response = client_.get(server_->url("stall=1000", "file.bin"), {});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  DownloadStream stream(std::move(response->body), std::chrono::seconds(1));
  std::string buffer(65536, '\0');
  std::uint64_t got = 0;
  Result<std::size_t> n;
  while ((n = read_download_channel(stream, buffer.data(), buffer.size())) && *n > 0) got += *n;
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "download stalled for 1s");
  EXPECT_EQ(got, 1000u);
  auto after = read_download_channel(stream, buffer.data(), buffer.size());
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 0u);
}

TEST_F(ResumableDownload, StopRequestEndsTheTransferAndTheNextCallResumesThePartFile) {
  const std::string data = serve("file.bin", random_bytes(3 * kMiB + 7, 30));
  std::stop_source stop;
  on_progress_ = [&](std::uint64_t) { stop.request_stop(); };
  auto stopped = download({server_->url("-", "file.bin"), server_->url("-", "file.bin")},
                          data.size(), hex_of(data), stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(is_download_cancelled(stopped.error())) << stopped.error().message;
  EXPECT_EQ(server_->requests().size(), 1u) << "no further attempt and no other address";
  const std::string kept = read_file(part_);
  EXPECT_GE(kept.size(), kMiB);
  EXPECT_LT(kept.size(), data.size());
  EXPECT_EQ(kept, data.substr(0, kept.size()));

  on_progress_ = nullptr;
  auto resumed = download({server_->url("-", "file.bin")}, data.size(), hex_of(data));
  ASSERT_TRUE(resumed) << resumed.error().message;
  EXPECT_EQ(read_file(part_), data);
  EXPECT_EQ(server_->requests().back().range, "bytes=" + std::to_string(kept.size()) + "-");
}

TEST_F(ResumableDownload, StopRequestEndsTheWaitForAPieceAndNoReaderThreadIsLeft) {
  // The stream would wait a minute for the stalled server; the stop ends the wait instead.
  serve("file.bin", random_bytes(300000, 31));
  const auto threads_before = thread_ids();
  {
    auto response = client_.get(server_->url("stall=1000", "file.bin"), {});
    ASSERT_TRUE(response) << response.error().message;
    std::stop_source stop;
    DownloadStream stream(std::move(response->body), std::chrono::seconds(60), stop.get_token());
    std::string buffer(65536, '\0');
    std::uint64_t got = 0;
    while (got < 1000) {
      auto n = read_download_channel(stream, buffer.data(), buffer.size());
      ASSERT_TRUE(n && *n > 0);
      got += *n;
    }
    std::jthread stopper([&] { stop.request_stop(); });
    auto n = read_download_channel(stream, buffer.data(), buffer.size());
    ASSERT_FALSE(n);
    EXPECT_TRUE(is_download_cancelled(n.error())) << n.error().message;
    auto after = read_download_channel(stream, buffer.data(), buffer.size());
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, 0u);
  }
  EXPECT_EQ(thread_ids(), threads_before);
}

TEST_F(ResumableDownload, CallStoppedBeforeItBeganMakesNoRequest) {
  serve("file.bin", random_bytes(1000, 32));
  std::stop_source stop;
  stop.request_stop();
  auto call = download({server_->url("-", "file.bin")}, 1000, "", stop.get_token());
  ASSERT_FALSE(call);
  EXPECT_TRUE(is_download_cancelled(call.error())) << call.error().message;
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(fs::exists(part_));
}

TEST_F(ResumableDownload, FailuresMoveThroughAddressesAndReportTheLastOne) {
  const std::string data = serve("file.bin", random_bytes(30000, 16));
  serve("bad.bin", random_bytes(30000, 17));
  serve("short.bin", data.substr(0, 20000));
  serve("long.bin", data + "x");
  const std::string sha = hex_of(data);
  struct Case {
    const char* what;
    std::vector<std::string> addresses;
    std::optional<std::string> error;  // none: success
    std::vector<std::string> requested;
    bool part_left;
  };
  const auto u = [&](const char* rules, const char* name) { return server_->url(rules, name); };
  const std::vector<Case> cases = {
      {"404 goes to the next address at once",
       {u("status=404", "file.bin"), u("-", "file.bin")},
       std::nullopt,
       {"/status=404/file.bin", "/-/file.bin"},
       true},
      {"503 everywhere: three attempts per address",
       {u("status=503", "file.bin"), u("status=503", "a/file.bin")},
       "HTTP 503",
       {"/status=503/file.bin", "/status=503/file.bin", "/status=503/file.bin",
        "/status=503/a/file.bin", "/status=503/a/file.bin", "/status=503/a/file.bin"},
       false},
      {"wrong digest goes to the next address",
       {u("-", "bad.bin"), u("-", "file.bin")},
       std::nullopt,
       {"/-/bad.bin", "/-/file.bin"},
       true},
      {"wrong digest everywhere",
       {u("-", "bad.bin")},
       "the download does not match its SHA-256 checksum",
       {"/-/bad.bin"},
       false},
      {"longer body stops at once",
       {u("-", "long.bin"), u("-", "file.bin")},
       "the download is larger than expected",
       {"/-/long.bin"},
       false},
      // The short file is fetched, then its end is out of range (416), then fetched again.
      {"shorter body",
       {u("-", "short.bin")},
       "the download was cut short (20000 of 30000 bytes)",
       {"/-/short.bin", "/-/short.bin", "/-/short.bin"},
       true},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(part_);
    auto result = download(c.addresses, data.size(), sha);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, *c.error);
    } else {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(read_file(part_), data);
    }
    EXPECT_EQ(fs::exists(part_), c.part_left);
    const auto all = paths();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(seen), all.end()),
              c.requested);
    seen = all.size();
  }
}

TEST_F(ResumableDownload, ClientFailureTextIsReportedAfterEveryAttempt) {
  // Nothing listens on the discard port of the loopback address.
  auto result = download({"http://127.0.0.1:9/file.bin"}, 10, "");
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_NE(result.error().message, "download failed");
}

TEST_F(ResumableDownload, PartFileThatCannotBeCreatedStopsAtOnce) {
  part_ = dir_ / "no-such-folder" / "file.bin.part";
  const std::string data = serve("file.bin", random_bytes(1000, 18));
  auto result = download({server_->url("-", "file.bin"), server_->url("-", "file.bin")},
                         data.size(), hex_of(data));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, std::system_category().message(ENOENT));
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(ResumableDownload, UnknownDigestChecksTheSizeAndReturnsTheDigest) {
  const std::string data = serve("file.bin", random_bytes(5000, 19));
  auto result = download({server_->url("-", "file.bin")}, data.size(), "");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, hex_of(data));
}

TEST_F(ResumableDownload, UntrustedCertificateIsRefused) {
  const fs::path www = dir_ / "tls-www";
  write_file(www / "file.bin", random_bytes(1000, 21));
  LoopbackServer tls_server(www, dir_ / "tls.log", /*tls=*/true);
  auto result = download({tls_server.url("-", "file.bin")}, 1000, "");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("certificate"), std::string::npos)
      << result.error().message;
  EXPECT_TRUE(tls_server.requests().empty());
  EXPECT_FALSE(fs::exists(part_));
}

TEST(FileHash, HashOfAFileCanBeFedFurther) {
  const fs::path dir = vorn::testing::make_temp_folder("hash");
  const std::string data = random_bytes(200000, 20);
  write_file(dir / "f", data.substr(0, 150000));
  auto hashed = hash_file_sha256(dir / "f");
  ASSERT_TRUE(hashed);
  EXPECT_EQ(hashed->second, 150000u);
  hashed->first.update(data.substr(150000));
  EXPECT_EQ(hash::to_hex(hashed->first.finish()), hex_of(data));
  EXPECT_FALSE(hash_file_sha256(dir / "missing"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorn::net
