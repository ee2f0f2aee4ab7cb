#include "core/engine/page_service.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/worker_pool/pool.h"

namespace vorn::engine {
namespace {

// The response variant a call expects, its Error as an error, anything else as unexpected.
template <typename Expected>
Result<Expected> expect(Result<protocol::WorkerResponse> result) {
  if (!result) return std::unexpected(result.error());
  if (auto* wanted = std::get_if<Expected>(&*result)) return std::move(*wanted);
  if (auto* error = std::get_if<protocol::response::Error>(&*result)) {
    return make_error(error->message);
  }
  return make_error(std::string(worker::kUnexpectedResponse));
}

}  // namespace

bool is_superseded(const Error& error) { return error.message == kSuperseded; }

// Calls wait here for their turn at the interactive worker, one at a time; the newest waiting
// call of a (key, kind) is the only one of its kind that may still run.
struct PageService::Queue {
  struct Ticket {
    bool superseded = false;
  };
  using Slot = std::pair<std::string, std::size_t>;  // key, request kind

  mutable std::mutex mutex;
  std::condition_variable cv;
  bool busy = false;
  std::map<Slot, std::shared_ptr<Ticket>> waiting;
  // The call at the worker now: its slot and ticket, and whether the worker can give it up.
  std::optional<Slot> running_slot;
  std::shared_ptr<Ticket> running;
  bool running_interruptible = false;
};

PageService::PageService(std::shared_ptr<worker::WorkerPool> workers)
    : workers_(std::move(workers)), queue_(std::make_unique<Queue>()) {}

PageService::~PageService() = default;

void PageService::cancel(std::string_view key) {
  {
    std::lock_guard lock(queue_->mutex);
    for (auto it = queue_->waiting.begin(); it != queue_->waiting.end();) {
      if (it->first.first == key) {
        it->second->superseded = true;
        it = queue_->waiting.erase(it);
      } else {
        ++it;
      }
    }
  }
  queue_->cv.notify_all();
}

std::size_t PageService::pending_calls() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->waiting.size() + (queue_->busy ? 1 : 0);
}

Result<protocol::WorkerResponse> PageService::call(std::string key, protocol::WorkerRequest request,
                                                   bool interruptible) {
  Queue& q = *queue_;
  const Queue::Slot slot{std::move(key), request.index()};
  auto ticket = std::make_shared<Queue::Ticket>();
  {
    std::unique_lock lock(q.mutex);
    auto& current = q.waiting[slot];
    if (current) current->superseded = true;
    current = ticket;
    // A render of the same slot that the worker is drawing now is given up, so that this one
    // does not wait for a page nobody will see (a heavy page paged past, say). The worker
    // serves one call at a time and the running one has not let go of it, so the interrupt
    // can only reach that render.
    if (q.busy && q.running && q.running_interruptible && q.running_slot == slot) {
      q.running->superseded = true;
      worker::interrupt_interactive_worker(*workers_);
    }
    q.cv.notify_all();
    q.cv.wait(lock, [&] { return ticket->superseded || !q.busy; });
    if (ticket->superseded) return make_error(std::string(kSuperseded));
    q.waiting.erase(slot);
    q.busy = true;
    q.running_slot = slot;
    q.running = ticket;
    q.running_interruptible = interruptible;
  }
  struct Release {
    Queue& q;
    ~Release() {
      {
        std::lock_guard lock(q.mutex);
        q.busy = false;
        q.running_slot.reset();
        q.running.reset();
        q.running_interruptible = false;
      }
      q.cv.notify_all();
    }
  } release{q};
  auto result = worker::call_interactive_worker(*workers_, request);
  {
    std::lock_guard lock(q.mutex);
    if (ticket->superseded) return make_error(std::string(kSuperseded));
  }
  return result;
}

Result<protocol::response::Rendered> PageService::render(std::string_view key,
                                                         RenderRequest request) {
  const bool interruptible = request.abandon_when_superseded;
  return expect<protocol::response::Rendered>(
      call(std::string(key),
           protocol::request::Render{std::move(request.path), request.page, request.dpi,
                                     request.max_side_px, std::move(request.terms),
                                     request.match_case, request.exact},
           interruptible));
}

Result<std::vector<protocol::OcrWordBox>> PageService::page_words(std::string_view key,
                                                                  const std::filesystem::path& path,
                                                                  std::uint32_t page) {
  auto words = expect<protocol::response::Words>(
      call(std::string(key), protocol::request::ReadWords{path, page}));
  if (!words) return std::unexpected(words.error());
  return std::move(words->words);
}

Result<std::vector<protocol::OutlineEntry>> PageService::outline(
    std::string_view key, const std::filesystem::path& path) {
  auto outline = expect<protocol::response::Outline>(
      call(std::string(key), protocol::request::ReadOutline{path}));
  if (!outline) return std::unexpected(outline.error());
  return std::move(outline->entries);
}

Result<std::vector<protocol::PageFigures>> PageService::figures(
    std::string_view key, const std::filesystem::path& path,
    std::vector<protocol::FigurePageRequest> pages) {
  auto figures = expect<protocol::response::Figures>(
      call(std::string(key), protocol::request::DetectFigures{path, std::move(pages)}));
  if (!figures) return std::unexpected(figures.error());
  return std::move(figures->pages);
}

}  // namespace vorn::engine
