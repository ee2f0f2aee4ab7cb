// A worker executable for the tests: the real worker main loop with request handlers that
// answer from the request alone, plus a few paths that make the worker crash, hang, exit,
// throw, hold memory or send a malformed reply. With VORN_TEST_WORKER_PRODUCT=1 in its
// environment it serves with the product's own handlers instead, except that a page draw waits
// while the test holds it (see held_draws).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/worker/worker_main.h"

namespace {

using namespace vorn::worker;
using namespace vorn::protocol;

// Acts on the special paths; returns normally for any other path. Never inlined: a crash here is
// reported at this function in a build without line tables.
[[gnu::noinline]] void misbehave(const std::filesystem::path& path) {
  const std::string p = path.native();
  if (p == "/test/crash") std::abort();
  if (p == "/test/trap") __builtin_trap();
  if (p == "/test/hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (p == "/test/exit") std::exit(0);
  if (p == "/test/throw") throw std::runtime_error("handler failed");
  // A real file whose extraction never ends: the worker leaves a mark beside it first, so a
  // test knows the request is in flight.
  if (path.filename().native().starts_with("hang-")) {
    std::FILE* mark = std::fopen((p + ".inflight").c_str(), "w");
    if (mark) std::fclose(mark);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  // The worker stops reading its requests but stays: a new pipe that nothing writes into takes
  // the place of its input, so whoever sends it the next request finds the pipe broken.
  if (p == "/test/stop-reading") {
    int fresh[2];
    if (::pipe(fresh) == 0) ::dup2(fresh[0], 0);
  }
  if (p.starts_with("/test/slow-ms/")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(p.substr(14))));
  }
  // Works for as many seconds as the path says, saying every half second that the part begun
  // may take two more; "/test/working-then-hang" says so once and never answers.
  if (p.starts_with("/test/working-s/")) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(p.substr(16)));
    while (std::chrono::steady_clock::now() < end) {
      tell_still_working(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  if (p == "/test/working-then-hang") {
    tell_still_working(2);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

RequestHandlers test_handlers() {
  RequestHandlers h;
  h.extract = [](request::Extract& r) -> WorkerResponse {
    misbehave(r.path);
    std::string text = r.path.native();
    if (r.path == "/test/parent-pid") {
      const char* pid = std::getenv("VORNPDF_PARENT_PID");
      text = pid ? pid : "";
    }
    return response::Extracted{1, {{1, text, false}}, false, {}, {}, {}, "0123"};
  };
  h.ocr = [](request::Ocr& r) -> WorkerResponse {
    response::OcrDone done;
    for (auto p : r.pages) done.pages.push_back({p, "ocr " + std::to_string(p), {}});
    return done;
  };
  h.render = [](request::Render& r) -> WorkerResponse {
    misbehave(r.path);
    // A square bitmap of max_side_px pixels per side; "/test/bad-rgba" lies about its size.
    const auto side = static_cast<std::uint32_t>(r.max_side_px);
    response::Rendered out{side, side,  612, 792, Bytes(std::size_t{side} * side * 4, 0x7F),
                           {},   r.page};
    if (r.path == "/test/bad-rgba") out.rgba.pop_back();
    return out;
  };
  h.read_info = [](request::ReadInfo& r) -> WorkerResponse {
    response::Info info;
    for (const auto& p : r.paths) info.infos.push_back({std::nullopt, 1, p.native()});
    return info;
  };
  h.embed = [](request::Embed& r) -> WorkerResponse {
    response::Embedded out;
    for (const auto& t : r.texts) out.vectors.push_back({static_cast<float>(t.size())});
    return out;
  };
  h.rerank = [](request::Rerank& r) -> WorkerResponse {
    response::Reranked out;
    for (const auto& p : r.passages) out.scores.push_back(static_cast<float>(p.size()));
    return out;
  };
  h.read_outline = [](request::ReadOutline& r) -> WorkerResponse {
    misbehave(r.path);
    return response::Outline{{{r.path.native(), 1, 0}}};
  };
  h.read_words = [](request::ReadWords& r) -> WorkerResponse {
    misbehave(r.path);
    if (r.path == "/test/hold-memory") {
      // Keeps 64 MiB of touched memory for the rest of the process's life.
      static std::vector<std::unique_ptr<char[]>> held;
      held.push_back(std::make_unique<char[]>(64 << 20));
      std::memset(held.back().get(), 1, 64 << 20);
    }
    if (r.page == 0) return response::Error{"Page 0 out of bounds", false, false};
    if (r.path == "/test/wrong-kind") return response::Reranked{};
    return response::Words{{{r.path.native(), {0, 0, 1, 1}}}};
  };
  h.detect_figures = [](request::DetectFigures& r) -> WorkerResponse {
    response::Figures out;
    for (const auto& p : r.pages) out.pages.push_back({p.page_num, {}});
    return out;
  };
  return h;
}

// The product's handlers, with page draws a test can hold: a draw of page N of a PDF beside
// which a file "<pdf>.N.hold" lies leaves "<pdf>.N.held" (the draw has reached the worker) and
// waits until the hold file is gone, then draws as the product does. A test tries what the window
// does while a page is being drawn, however fast this machine draws it.
RequestHandlers held_draws() {
  RequestHandlers h = make_request_handlers();
  h.render = [draw = std::move(h.render)](request::Render& r) -> WorkerResponse {
    const std::string held = r.path.native() + "." + std::to_string(r.page);
    std::error_code ec;
    if (std::filesystem::exists(held + ".hold", ec)) {
      if (std::FILE* mark = std::fopen((held + ".held").c_str(), "w")) std::fclose(mark);
      while (std::filesystem::exists(held + ".hold", ec)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return draw(r);
  };
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  bool worker = false;
  for (int i = 1; i < argc; ++i) worker |= std::string_view(argv[i]) == "--worker";
  if (!worker) return 2;
  const char* product = std::getenv("VORN_TEST_WORKER_PRODUCT");
  if (product && std::string_view(product) == "1") return run_worker_main(held_draws());
  return run_worker_main(test_handlers());
}
