#include "core/indexer/background.h"

#include <thread>

#include "core/db/ocr_queue.h"
#include "core/db/ocr_store.h"
#include "core/db/paths.h"
#include "core/indexer/embed_pass.h"
#include "core/indexer/file_info.h"
#include "core/indexer/layout_step.h"
#include "core/log/log.h"

namespace vorn::indexer {
namespace {

std::string page_list_text(const std::vector<std::uint32_t>& pages) {
  std::string out = "[";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(pages[i]);
  }
  return out + "]";
}

void send_ocr_progress(IndexerHandle& handle, const std::string& name, std::uint32_t first_page) {
  std::pair<std::int64_t, std::int64_t> counts{0, 0};
  {
    auto writer = handle.db()->lock();
    counts = db::count_ocr_work(writer.conn());
  }
  handle.events().send(event::OcrProgress{
      name, static_cast<std::uint64_t>(std::max<std::int64_t>(0, counts.first)),
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, counts.second)), first_page});
}

void raise_after_ocr(IndexerHandle& handle) {
  handle.set_pending(Pass::Layout, true);
  handle.set_pending(Pass::Embed, true);
}

bool run_ocr_step(IndexerHandle& handle) {
  bool ocr_enabled = false;
  {
    const auto settings = handle.config()->read();
    ocr_enabled = settings->ocr_enabled;
  }
  if (!ocr_enabled || !handle.is_pending(Pass::Ocr)) return false;
  handle.set_pending(Pass::Ocr, false);
  std::optional<db::OcrJob> job;
  {
    auto writer = handle.db()->lock();
    auto taken = db::take_next_ocr_job(writer.conn(), kOcrJobPages);
    if (taken) job = std::move(*taken);
  }
  if (!job) return false;
  handle.set_pending(Pass::Ocr, true);

  const std::string name = db::path_file_name_text(job->path);
  const std::uint32_t first_page = job->pages.front();
  send_ocr_progress(handle, name, first_page);

  auto answer = handle.call_background_worker(
      protocol::request::Ocr{job->path, job->pages, kOcrDpi, job->regions});
  // Quitting, or a worker that cannot start, is not a failed attempt: the pages stay queued.
  if (is_no_answer(handle, answer, Pass::Ocr)) return false;

  auto logger = log::get("vornpdf::indexer");
  {
    auto writer = handle.db()->lock();
    auto& conn = writer.conn();
    // A page whose queue entry cannot be written counts as a failed attempt, so a write that
    // keeps failing cannot hand out the same job forever.
    const auto count_failure = [&](std::uint32_t page, std::string_view message) {
      if (!handle_ocr_page_failure(writer, job->file_id, page, message)) raise_after_ocr(handle);
    };
    const auto give_up = [&](std::uint32_t page, std::string_view message) {
      if (auto given_up = db::give_up_ocr_job(conn, job->file_id, page, message); !given_up) {
        count_failure(page, "giving the page up failed: " + given_up.error().message);
        return;
      }
      logger->warn("OCR failure for file {} page {}: {}; giving up", job->file_id, page, message);
      raise_after_ocr(handle);
    };
    if (!answer) {
      for (auto page : job->pages) count_failure(page, answer.error().message);
    } else if (const auto* done = std::get_if<protocol::response::OcrDone>(&*answer)) {
      // A page the answer leaves out was not read (the worker could not load, draw or recognise
      // it, and its log says why): a failed attempt, not a page read as empty.
      std::vector<std::uint32_t> unread;
      for (auto page : job->pages) {
        const bool returned = std::any_of(done->pages.begin(), done->pages.end(),
                                          [&](const auto& p) { return p.page_num == page; });
        if (!returned) unread.push_back(page);
      }
      auto stored = db::store_ocr_page(conn, job->file_id, done->pages, {}, handle.text_services());
      if (stored) {
        raise_after_ocr(handle);
        if (!done->pages.empty()) handle.events().send(event::IndexChanged{});
        for (auto page : unread) count_failure(page, "the worker's answer did not read the page");
      } else {
        const std::string message = "storing OCR text failed: " + stored.error().message;
        for (auto page : job->pages) count_failure(page, message);
      }
    } else if (const auto* error = std::get_if<protocol::response::Error>(&*answer)) {
      logger->warn("OCR failed for file {} pages {}: {}", job->file_id, page_list_text(job->pages),
                   error->message);
      for (auto page : job->pages) {
        if (error->transient) {
          count_failure(page, error->message);
        } else {
          // The document itself is at fault: another attempt would fare no better, and the page
          // stays counted as not read.
          give_up(page, error->message);
        }
      }
    } else {
      for (auto page : job->pages) give_up(page, "the worker answered OCR with something else");
    }
  }
  send_ocr_progress(handle, name, first_page);
  return true;
}

bool slice_over(SteadyClock::time_point now, SteadyClock::time_point started_at) {
  if (started_at > now) return false;
  return std::chrono::duration_cast<std::chrono::seconds>(now - started_at) >= kBackgroundSlice;
}

}  // namespace

bool handle_ocr_page_failure(const IndexDb::Guard& writer, std::int64_t file_id, std::uint32_t page,
                             std::string_view message) {
  auto logger = log::get("vornpdf::indexer");
  auto kept = db::note_ocr_failure(writer.conn(), file_id, page, message);
  if (!kept) {
    logger->warn("OCR failure for file {} page {}: {}; deferral failed: {}", file_id, page, message,
                 kept.error().message);
    return false;
  }
  logger->warn("OCR failure for file {} page {}: {}; {}", file_id, page, message,
               *kept ? "retrying" : "giving up");
  return *kept;
}

bool run_background_step(IndexerHandle& handle, BackgroundWorkKind kind) {
  switch (kind) {
    case BackgroundWorkKind::Ocr:
      return run_ocr_step(handle);
    case BackgroundWorkKind::Embeddings:
      return embed_pending_pages(handle);
    case BackgroundWorkKind::Layout:
      return run_layout_step(handle);
  }
  return false;
}

std::optional<BackgroundWorkKind> run_background_pass(IndexerHandle& handle, BackgroundTurn& turn) {
  const auto current = static_cast<unsigned>(turn.kind);
  const unsigned start = slice_over(handle.clock().now(), turn.started_at) ? current + 1 : current;
  for (unsigned i = 0; i < 3; ++i) {
    const auto kind = static_cast<BackgroundWorkKind>((start + i) % 3);
    if (!run_background_step(handle, kind)) continue;
    const auto now = handle.clock().now();
    if (kind == turn.kind) {
      if (slice_over(now, turn.started_at)) turn.started_at = now;
    } else {
      handle.recycle_background_worker();
      turn = BackgroundTurn{handle.clock().now(), kind};
    }
    return kind;
  }
  return std::nullopt;
}

LoopSteps make_indexer_loop_steps() {
  auto turn = std::make_shared<std::optional<BackgroundTurn>>();
  LoopSteps steps;
  steps.read_pending_file_info = [](IndexerHandle& handle) {
    return read_pending_file_info(handle);
  };
  steps.run_background_pass = [turn](IndexerHandle& handle) {
    if (!*turn) *turn = BackgroundTurn{handle.clock().now(), BackgroundWorkKind::Ocr};
    return run_background_pass(handle, **turn).has_value();
  };
  return steps;
}

BackgroundWorkTotals run_background_passes_to_completion(IndexerHandle& handle) {
  handle.set_pending(Pass::FileInfo, true);
  handle.set_pending(Pass::Ocr, true);
  handle.set_pending(Pass::Layout, true);
  handle.set_pending(Pass::Embed, true);
  BackgroundWorkTotals totals;
  BackgroundTurn turn{handle.clock().now(), BackgroundWorkKind::Ocr};
  const auto add = [&](BackgroundWorkTotal& total, SteadyClock::time_point t) {
    total.units += 1;
    const auto now = handle.clock().now();
    if (now > t) total.time += now - t;
  };
  for (;;) {
    if (handle.stop_requested()) return totals;
    for (;;) {
      const auto t = handle.clock().now();
      if (!read_pending_file_info(handle)) break;
      add(totals.file_info, t);
    }
    const auto t = handle.clock().now();
    if (auto kind = run_background_pass(handle, turn)) {
      switch (*kind) {
        case BackgroundWorkKind::Ocr:
          add(totals.ocr, t);
          break;
        case BackgroundWorkKind::Embeddings:
          add(totals.embeddings, t);
          break;
        case BackgroundWorkKind::Layout:
          add(totals.figures, t);
          break;
      }
      continue;
    }
    const bool failed_download = handle.download_failed_for().has_value();
    if (handle.download_running() && !failed_download) {
      std::this_thread::sleep_for(kDrainDownloadWait);
      continue;
    }
    return totals;
  }
}

}  // namespace vorn::indexer
