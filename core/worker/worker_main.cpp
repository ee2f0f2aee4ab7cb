#include "core/worker/worker_main.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "core/log/log.h"
#include "core/log/panic.h"
#include "core/mem/memory_report.h"
#include "core/pdf/engine.h"
#include "core/platform/process.h"
#include "core/protocol/frame.h"
#include "core/unicode/unicode.h"
#include "core/worker/render.h"
#include "core/worker_pool/pool.h"

namespace vorn::worker {

namespace {

auto logger() { return log::get("vornpdf::worker"); }

// Where the request being served is answered; -1 outside one.
std::atomic<int> answer_fd{-1};

[[noreturn]] void end_process(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  platform::exit_process_now(code);
}

// Runs on its own thread: ends the worker as soon as the parent process is gone, so that no
// worker outlives the application.
void wait_for_parent_exit(std::uint32_t pid) {
  bool warned = false;
  for (;;) {
    auto watched = platform::wait_for_process_gone(pid);
    if (watched) end_process(0);
    if (!warned) {
      logger()->warn("cannot open parent process {} (error {}); retrying every 2s", pid,
                     watched.error().code);
      warned = true;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}

void start_parent_watch() {
  const char* value = std::getenv(std::string(protocol::kParentPidVariable).c_str());
  if (value == nullptr || !unicode::is_valid_utf8(value)) return;
  const auto pid = parse_parent_pid(value);
  if (!pid) return;
  // No process 0 can have started this worker (the number names no process of its own here): a
  // parent that cannot exist is a parent that is gone.
  if (*pid == 0) end_process(0);
  try {
    std::thread(wait_for_parent_exit, *pid).detach();
  } catch (const std::system_error&) {
    logger()->critical("failed to spawn thread");
    end_process(101);
  }
}

// "during the extract request of /a/b.pdf", for the report of a crash.
std::string describe_request(const protocol::WorkerRequest& request) {
  std::string out = "during the " + std::string(protocol::request_kind_label(request)) + " request";
  std::visit(
      [&](const auto& r) {
        if constexpr (requires { r.path; }) out += " of " + r.path.string();
      },
      request);
  return out;
}

// Reads, handles and answers frames until the input ends or the stream can no longer be
// trusted. A malformed request is never answered: the worker stops and gets replaced.
void serve(RequestHandlers& handlers, int in, int out) {
  for (;;) {
    auto body = protocol::read_frame(in);
    if (!body) {
      if (body.error().kind != protocol::FrameErrorKind::kUnexpectedEnd) {
        logger()->warn("worker received malformed frame: {}", body.error().message);
      }
      return;
    }
    auto request = protocol::decode_worker_request(*body);
    if (!request) {
      logger()->warn("worker received malformed frame: {}", request.error().message);
      return;
    }
    protocol::Bytes().swap(*body);

    const std::string kind(protocol::request_kind_label(*request));
    log::set_crash_context(describe_request(*request));
    protocol::WorkerResponse response;
    answer_fd = out;
    try {
      response = dispatch_worker_request(handlers, std::move(*request));
    } catch (const std::exception& e) {
      logger()->error("panic at the {} request handler: {}", kind, e.what());
      end_process(101);
    } catch (...) {
      logger()->error("panic at the {} request handler: {}", kind,
                      "an exception that is not a std::exception");
      end_process(101);
    }

    answer_fd = -1;
    log::set_crash_context({});
    auto encoded = protocol::encode_worker_response(response);
    if (!encoded) {
      logger()->warn("worker failed to send response: {}", encoded.error().message);
      return;
    }
    if (auto sent = protocol::write_frame(out, *encoded); !sent) {
      logger()->warn("worker failed to send response: {}", sent.error().message);
      return;
    }
  }
}

}  // namespace

std::optional<std::uint32_t> parse_parent_pid(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void tell_still_working(std::uint32_t seconds) {
  const int fd = answer_fd;
  if (fd < 0) return;
  auto encoded = protocol::encode_worker_response(protocol::response::Working{seconds});
  if (!encoded) return;
  // A note that cannot be written leaves the old deadline; the answer's own write tells whether
  // the stream still works.
  if (auto sent = protocol::write_frame(fd, *encoded); !sent) {
    logger()->warn("worker failed to send a note that it is still at work: {}",
                   sent.error().message);
  }
}

void bound_pdf_engine_memory() {
  // A hostile document then fails as out of memory, with the worker alive to say so, instead of
  // growing until the system kills the worker (and the retries grow it again). A page draw (for
  // the viewer or for OCR) takes at most its share of what all workers may take together; an
  // extraction sets its own share for each page while it runs.
  const WorkerMemoryPlan plan = plan_worker_memory();
  pdf::set_allocation_ceiling(static_cast<std::size_t>(plan.worker_ceiling));
  pdf::set_page_read_bound(static_cast<std::size_t>(plan.draw_ceiling));
}

int run_worker_main() { return run_worker_main(make_request_handlers()); }

int run_worker_main(RequestHandlers handlers) {
  // First of all: the GUI interrupts a render it no longer needs, and the signal's default
  // action would end the worker.
  platform::on_interrupt_signal(&abandon_current_render);
  platform::ignore_broken_pipe_signal();
  // A crash in a decoder says where and on which request in the worker log, before the
  // process goes.
  log::install_crash_hook();
  bound_pdf_engine_memory();
  auto frames_out = platform::take_stdout_for_frames();
  if (!frames_out) {
    logger()->warn("worker failed to send response: {}", frames_out.error().message);
    return 0;
  }
  mem::log_memory_use("worker up");
  platform::opt_out_of_power_throttling();
  start_parent_watch();
  serve(handlers, 0, frames_out->get());
  return 0;
}

}  // namespace vorn::worker
