#pragma once
// The one place where a worker process does work: each request kind goes to its handler and
// comes back as exactly one response. Handlers are installed by the engine modules that
// serve them; a kind without a handler is answered with the error of an engine that is not
// available, and the worker goes on.
#include <functional>

#include "core/protocol/messages.h"

namespace vorn::worker {

// The handlers of one worker process. Each owns (through its captures) the engines it loads
// lazily and keeps for the life of the process; they are released with this table.
struct RequestHandlers {
  std::function<protocol::WorkerResponse(protocol::request::Extract&)> extract;
  std::function<protocol::WorkerResponse(protocol::request::Ocr&)> ocr;
  std::function<protocol::WorkerResponse(protocol::request::Render&)> render;
  std::function<protocol::WorkerResponse(protocol::request::ReadInfo&)> read_info;
  std::function<protocol::WorkerResponse(protocol::request::Embed&)> embed;
  std::function<protocol::WorkerResponse(protocol::request::Rerank&)> rerank;
  std::function<protocol::WorkerResponse(protocol::request::ReadOutline&)> read_outline;
  std::function<protocol::WorkerResponse(protocol::request::ReadWords&)> read_words;
  std::function<protocol::WorkerResponse(protocol::request::DetectFigures&)> detect_figures;
};

// The handlers of this build, installed by the engine modules (handlers.cpp is where they
// plug in).
RequestHandlers make_request_handlers();

// Runs the request's handler, makes the memory report "worker after {kind}" and returns the
// response. Takes the request by value and releases it before returning.
protocol::WorkerResponse dispatch_worker_request(RequestHandlers& handlers,
                                                 protocol::WorkerRequest request);

}  // namespace vorn::worker
