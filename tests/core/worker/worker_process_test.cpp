// The worker main loop and the client, driven through real worker processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/platform/process.h"
#include "core/protocol/frame.h"
#include "core/worker/worker_main.h"
#include "core/worker_pool/client.h"
#include "tests/support/files.h"
#include "tests/support/line_tables.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kWorkerExe = VORN_TEST_WORKER_PATH;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of this run's own: two runs at once (another build, another worktree) never meet in
// it.
fs::path fresh_dir(const std::string& name) { return vorn::testing::make_temp_folder(name); }

WorkerHandle start_worker(std::optional<fs::path> log = std::nullopt) {
  auto handle = spawn_worker_process(kWorkerExe, std::move(log), nullptr);
  EXPECT_TRUE(handle.has_value()) << handle.error().message;
  return std::move(*handle);
}

Result<protocol::WorkerResponse> call(WorkerHandle& handle, const protocol::WorkerRequest& request,
                                      std::chrono::seconds timeout = 30s) {
  auto body = protocol::encode_worker_request(request);
  EXPECT_TRUE(body.has_value());
  return call_worker(handle, *body, timeout);
}

// A worker process whose standard streams the test drives byte by byte.
struct RawWorker {
  platform::PipedChild child;
  fs::path log;

  explicit RawWorker(const std::string& name,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    log = fresh_dir(name) / "worker.log";
    auto started = platform::spawn_piped_process(kWorkerExe, {"--worker"}, env, log);
    EXPECT_TRUE(started.has_value());
    child = std::move(*started);
  }
  void send(const protocol::Bytes& bytes) {
    EXPECT_TRUE(platform::write_all(child.stdin_write.get(), bytes).has_value());
  }
  // The exit status, waiting at most `limit` before killing the process.
  int exit_code(std::chrono::seconds limit = 20s) {
    auto ended = std::async(std::launch::async, [&] { return child.process->wait(); });
    if (ended.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "worker did not end";
      ::kill(child.process->pid(), SIGKILL);
    }
    const int status = ended.get();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
  }
};

protocol::Bytes frame_of(const protocol::WorkerRequest& request) {
  protocol::Bytes body = *protocol::encode_worker_request(request);
  const auto n = static_cast<std::uint32_t>(body.size());
  protocol::Bytes out = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(WorkerProcess, AnswersEveryRequestKindWithItsPairedResponse) {
  WorkerHandle worker = start_worker();
  const std::vector<protocol::WorkerRequest> requests = {
      protocol::request::Extract{"/docs/a.pdf"},
      protocol::request::Ocr{"/docs/a.pdf", {2, 3}, 300, {}},
      protocol::request::Render{"/docs/a.pdf", 4, 72, 3, {"term"}, false, true},
      protocol::request::ReadInfo{{"/docs/a.pdf", "/docs/b.pdf"}},
      protocol::request::Embed{
          protocol::EmbeddingModel::MultilingualGranite, "/m", {"ab", "abc"}, true},
      protocol::request::Rerank{protocol::EmbeddingModel::EnglishLeafIr, "/m", "q", {"a", "bb"}},
      protocol::request::ReadOutline{"/docs/a.pdf"},
      protocol::request::ReadWords{"/docs/a.pdf", 1},
      protocol::request::DetectFigures{"/docs/a.pdf", std::vector<protocol::FigurePageRequest>(2)},
  };
  // Extracted, OcrDone, Rendered, Info, Embedded, Reranked, Outline, Words, Figures.
  const std::size_t paired[] = {0, 4, 8, 1, 2, 3, 6, 7, 5};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto reply = call(worker, requests[i]);
    ASSERT_TRUE(reply.has_value()) << i << ": " << reply.error().message;
    EXPECT_EQ(reply->index(), paired[i]) << protocol::request_kind_label(requests[i]);
  }
  auto rendered = call(worker, requests[2]);
  EXPECT_EQ(std::get<protocol::response::Rendered>(*rendered).rgba.size(), 3u * 3 * 4);
  auto info = call(worker, requests[3]);
  EXPECT_EQ(std::get<protocol::response::Info>(*info).infos[1].title, "/docs/b.pdf");
  auto embedded = call(worker, requests[4]);
  EXPECT_EQ(std::get<protocol::response::Embedded>(*embedded).vectors,
            (std::vector<std::vector<float>>{{2}, {3}}));
}

TEST(WorkerProcess, KindsWithoutAnEngineAreAnsweredWithTransientErrors) {
  ::setenv("VORN_TEST_WORKER_PRODUCT", "1", 1);
  WorkerHandle worker = start_worker();
  ::unsetenv("VORN_TEST_WORKER_PRODUCT");
  struct Case {
    protocol::WorkerRequest request;
    std::string prefix;
  };
  const Case cases[] = {
      {protocol::request::Ocr{"/a.pdf", {1}, 300, {}}, "OCR unavailable: "},
      {protocol::request::Embed{protocol::EmbeddingModel::EnglishLeafIr, "/m", {"q"}, true}, ""},
  };
  for (const auto& c : cases) {
    auto reply = call(worker, c.request);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const auto* error = std::get_if<protocol::response::Error>(&*reply);
    ASSERT_NE(error, nullptr) << protocol::request_kind_label(c.request);
    EXPECT_TRUE(error->message.starts_with(c.prefix)) << error->message;
    EXPECT_TRUE(error->transient);
    EXPECT_FALSE(error->encrypted);
  }
}

TEST(WorkerProcess, FindsItsParentIdAndWritesStandardErrorToTheLog) {
  const fs::path log = fresh_dir("stderr") / "missing" / "folder" / "vornpdf-worker.log";
  WorkerHandle worker = start_worker(log);
  auto reply = call(worker, protocol::request::Extract{"/test/parent-pid"});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(std::get<protocol::response::Extracted>(*reply).pages[0].text,
            std::to_string(platform::current_process_id()));
  // Enough memory to move the report, so the dispatcher's line reaches the log.
  ASSERT_TRUE(call(worker, protocol::request::ReadWords{"/test/hold-memory", 1}).has_value());
  kill_worker_child(worker);
  const std::string text = read_text(log);
  EXPECT_NE(text.find("rss worker after words: "), std::string::npos) << text;
}

TEST(WorkerProcess, HangIsKilledAtItsTimeOut) {
  WorkerHandle worker = start_worker();
  const auto began = std::chrono::steady_clock::now();
  auto reply = call(worker, protocol::request::ReadOutline{"/test/hang"}, 1s);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message, "Worker did not answer within 1s; killed");
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);
  // The handle stays as it was until it is replaced; the replacement serves again.
  ASSERT_TRUE(respawn_worker(worker).has_value());
  EXPECT_TRUE(call(worker, protocol::request::ReadOutline{"/a.pdf"}).has_value());
}

// A reply well inside the time allowed is kept and the worker stays; one that would come well
// after it never comes: the worker is killed at the deadline and the call says so.
TEST(WorkerProcess, RepliesInsideTheTimeOutAreKeptAndLaterOnesKilled) {
  WorkerHandle worker = start_worker();
  const auto first = worker.pid();
  auto inside = call(worker, protocol::request::ReadOutline{"/test/slow-ms/100"}, 5s);
  ASSERT_TRUE(inside.has_value()) << inside.error().message;
  EXPECT_EQ(std::get<protocol::response::Outline>(*inside).entries[0].title, "/test/slow-ms/100");
  EXPECT_EQ(worker.pid(), first);

  const auto began = std::chrono::steady_clock::now();
  auto late = call(worker, protocol::request::ReadOutline{"/test/slow-ms/20000"}, 1s);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message, "Worker did not answer within 1s; killed");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
  ASSERT_TRUE(respawn_worker(worker).has_value());
  EXPECT_TRUE(call(worker, protocol::request::ReadOutline{"/a.pdf"}).has_value());
}

// A worker that says it is still at work (a page read in many bands) gets the time it names for
// the part it has begun, past the request's own time-out; once it stops saying so, it is killed
// when that time is up, not when the longest time a note could give would be.
TEST(WorkerProcess, AWorkerThatSaysItIsStillAtWorkGetsTheTimeItNames) {
  WorkerHandle worker = start_worker();
  const auto first = worker.pid();
  auto longer = call(worker, protocol::request::ReadOutline{"/test/working-s/4"}, 1s);
  ASSERT_TRUE(longer.has_value()) << longer.error().message;
  EXPECT_EQ(std::get<protocol::response::Outline>(*longer).entries[0].title, "/test/working-s/4");
  EXPECT_EQ(worker.pid(), first);

  const auto began = std::chrono::steady_clock::now();
  auto hung = call(worker, protocol::request::ReadOutline{"/test/working-then-hang"}, 1s);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().message, "Worker did not answer within 1s; killed");
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 10s);
}

// The time allowed counts from the send: a watchdog thread that starts late, as on a busy
// machine, still ends a call whose reply would come after the deadline, at once.
TEST(WorkerProcess, TheTimeOutCountsFromTheSendWhenTheWatchdogStartsLate) {
  WorkerHandle worker = start_worker();
  set_watchdog_start_hold([] { std::this_thread::sleep_for(4s); });
  auto late = call(worker, protocol::request::ReadOutline{"/test/slow-ms/6000"}, 4s);
  set_watchdog_start_hold(nullptr);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message, "Worker did not answer within 4s; killed");
  ASSERT_TRUE(respawn_worker(worker).has_value());
  EXPECT_TRUE(call(worker, protocol::request::ReadOutline{"/a.pdf"}).has_value());
}

TEST(WorkerProcess, CrashAndOddRepliesFailTheCall) {
  WorkerHandle worker = start_worker();
  auto crashed = call(worker, protocol::request::ReadOutline{"/test/crash"});
  ASSERT_FALSE(crashed.has_value());
  EXPECT_TRUE(crashed.error().message.starts_with(kRecvFailed)) << crashed.error().message;

  ASSERT_TRUE(respawn_worker(worker).has_value());
  auto bad = call(worker, protocol::request::Render{"/test/bad-rgba", 1, 72, 4, {}, false, false});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message.starts_with(kRecvFailed)) << bad.error().message;

  // A "worker" that reads the request and answers with a length over the limit.
  const fs::path script = fresh_dir("oversized") / "oversized-worker";
  std::ofstream(script) << "#!/bin/sh\nhead -c 4 >/dev/null\nprintf '\\001\\000\\000\\100'\n"
                           "exec sleep 5\n";
  fs::permissions(script, fs::perms::owner_all);
  auto liar = spawn_worker_process(script, std::nullopt, nullptr);
  ASSERT_TRUE(liar.has_value());
  auto over = call(*liar, protocol::request::ReadOutline{"/a.pdf"});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message,
            std::string(kRecvFailed) + "worker frame of 1073741825 bytes exceeds 1073741824");
}

TEST(WorkerProcess, RequestOverTheFrameLimitIsRefusedBeforeSending) {
  WorkerHandle worker = start_worker();
  // Address space only: the length alone must make the call refuse.
  const std::size_t size = protocol::kMaxFrameBytes + 1;
  void* area = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto reply = call_worker(worker, std::span(static_cast<const std::uint8_t*>(area), size), 30s);
  ::munmap(area, size);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message,
            std::string(kSendFailed) + "worker frame of 1073741825 bytes exceeds 1073741824");
  // Nothing reached the worker: its stream is still in step.
  EXPECT_TRUE(call(worker, protocol::request::ReadOutline{"/a.pdf"}).has_value());
}

TEST(WorkerProcess, WorkerThatExitsAtOnceFailsTheCall) {
  const fs::path script = fresh_dir("exits") / "exits-at-once";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  fs::permissions(script, fs::perms::owner_all);
  auto gone = spawn_worker_process(script, std::nullopt, nullptr);
  ASSERT_TRUE(gone.has_value());
  std::this_thread::sleep_for(200ms);
  auto reply = call(*gone, protocol::request::ReadOutline{"/a.pdf"});
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().message.starts_with(kSendFailed) ||
              reply.error().message.starts_with(kRecvFailed))
      << reply.error().message;

  auto missing = spawn_worker_process("/nonexistent/vornpdf", std::nullopt, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(WorkerLoop, AnswersRequestsInOrderAndEndsQuietlyWithItsInput) {
  struct Case {
    const char* name;
    protocol::Bytes tail;  // what follows two well-formed requests before the input closes
    int exit_code;
    std::string log_line;  // empty: no warning at all
  };
  const Case cases[] = {
      {"end between frames", {}, 0, ""},
      {"end inside the length", {0x05, 0x00}, 0, ""},
      {"end inside the body", {0x05, 0x00, 0x00, 0x00, 0x06}, 0, ""},
      {"oversized length",
       {0x01, 0x00, 0x00, 0x40, 0x00},
       0,
       "worker received malformed frame: worker frame of 1073741825 bytes exceeds 1073741824"},
      {"request tag 9",
       {0x01, 0x00, 0x00, 0x00, 0x09},
       0,
       "worker received malformed frame: Found an unknown variant tag"},
      {"handler throws", frame_of(protocol::request::ReadOutline{"/test/throw"}), 101,
       "panic at the outline request handler: handler failed"},
      // A crash is told in the log, with the request at hand, and still ends the worker by its
      // signal: an abort, and a fault.
      {"handler aborts", frame_of(protocol::request::ReadOutline{"/test/crash"}), 128 + SIGABRT,
       "fatal signal SIGABRT (abort) during the outline request of /test/crash"},
      {"handler faults", frame_of(protocol::request::ReadOutline{"/test/trap"}), 128 + SIGILL,
       "fatal signal SIGILL (illegal instruction) during the outline request of /test/trap"},
  };
  for (const auto& c : cases) {
    RawWorker worker(std::string("loop-") + std::to_string(&c - cases));
    protocol::Bytes input = frame_of(protocol::request::ReadWords{"/one.pdf", 1});
    const protocol::Bytes second = frame_of(protocol::request::ReadWords{"/two.pdf", 2});
    input.insert(input.end(), second.begin(), second.end());
    input.insert(input.end(), c.tail.begin(), c.tail.end());
    worker.send(input);
    worker.child.stdin_write.reset();

    for (const char* expected : {"/one.pdf", "/two.pdf"}) {
      auto frame = protocol::read_frame(worker.child.stdout_read.get());
      ASSERT_TRUE(frame.has_value()) << c.name;
      auto reply = protocol::decode_worker_response(*frame);
      ASSERT_TRUE(reply.has_value()) << c.name;
      EXPECT_EQ(std::get<protocol::response::Words>(*reply).words[0].text, expected) << c.name;
    }
    auto after = protocol::read_frame(worker.child.stdout_read.get());
    EXPECT_FALSE(after.has_value()) << c.name << ": no answer to what follows";
    EXPECT_EQ(worker.exit_code(), c.exit_code) << c.name;
    const std::string log = read_text(worker.log);
    if (c.log_line.empty()) {
      EXPECT_EQ(log.find("[warning]"), std::string::npos) << c.name << "\n" << log;
    } else {
      EXPECT_NE(log.find(c.log_line), std::string::npos) << c.name << "\n" << log;
    }
    // Where it crashed: at the line, or in a build without line tables in the function.
    if (c.exit_code > 128) {
      const std::size_t at = log.find("panic at ");
      ASSERT_NE(at, std::string::npos) << c.name << "\n" << log;
      const std::string line = log.substr(at, log.find('\n', at) - at);
      const char* site = testing::build_has_line_tables() ? "test_worker.cpp:" : "misbehave(";
      EXPECT_NE(line.find(site), std::string::npos) << c.name << "\n" << log;
    }
  }
}

TEST(WorkerLoop, EndsWhenItsParentIsGone) {
  auto parent = platform::spawn_piped_process("/bin/sleep", {"60"}, {}, std::nullopt);
  ASSERT_TRUE(parent.has_value());
  const std::string parent_pid = std::to_string(parent->process->pid());
  RawWorker watched("parent-watch", {{"VORNPDF_PARENT_PID", "+" + parent_pid}});
  RawWorker unwatched("parent-none", {{"VORNPDF_PARENT_PID", "12a"}});
  // A round trip proves both run and serve before the parent goes.
  for (RawWorker* w : {&watched, &unwatched}) {
    w->send(frame_of(protocol::request::ReadWords{"/x.pdf", 1}));
    ASSERT_TRUE(protocol::read_frame(w->child.stdout_read.get()).has_value());
  }
  parent->process->terminate();
  parent->process->wait();
  EXPECT_EQ(watched.exit_code(), 0);

  unwatched.send(frame_of(protocol::request::ReadWords{"/x.pdf", 1}));
  EXPECT_TRUE(protocol::read_frame(unwatched.child.stdout_read.get()).has_value());
  unwatched.child.stdin_write.reset();
  EXPECT_EQ(unwatched.exit_code(), 0);

  // A parent that is already gone ends the worker at once.
  RawWorker orphan("parent-gone", {{"VORNPDF_PARENT_PID", parent_pid}});
  EXPECT_EQ(orphan.exit_code(), 0);
  // Nor does any process 0 stand behind a worker: it ends at once too, its input still open.
  RawWorker zero("parent-zero", {{"VORNPDF_PARENT_PID", "0"}});
  EXPECT_EQ(zero.exit_code(), 0);
}

}  // namespace
}  // namespace vorn::worker
