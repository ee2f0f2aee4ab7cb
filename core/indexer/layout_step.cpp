#include "core/indexer/layout_step.h"

#include "core/db/layout.h"
#include "core/indexer/file_info.h"
#include "core/layout/detector.h"
#include "core/log/log.h"

namespace vorn::indexer {

bool run_layout_step(IndexerHandle& handle) {
  bool ocr_enabled = false;
  {
    const auto settings = handle.config()->read();
    ocr_enabled = settings->ocr_enabled;
  }
  if (!ocr_enabled || !handle.is_pending(Pass::Layout)) return false;
  if (!layout::check_layout_model_present()) return false;

  auto logger = log::get("vornpdf::indexer");
  handle.set_pending(Pass::Layout, false);
  std::optional<db::LayoutBatch> batch;
  {
    auto writer = handle.db()->lock();
    auto taken = db::take_layout_batch(writer.conn(), kLayoutBatchPages);
    if (!taken) {
      logger->warn("figure job query failed: {}", taken.error().message);
      return false;
    }
    batch = std::move(*taken);
  }
  if (!batch) return false;
  handle.set_pending(Pass::Layout, true);

  protocol::request::DetectFigures request;
  request.path = batch->path;
  std::vector<std::int64_t> rowids;
  for (auto& page : batch->pages) {
    request.pages.push_back(protocol::FigurePageRequest{page.page_num, page.context_has_line_break,
                                                        !page.from_ocr, std::move(page.words)});
    rowids.push_back(page.rowid);
  }
  auto answer = handle.call_background_worker(request);
  // Quitting, or a worker that cannot start, says nothing about the pages: they stay waiting.
  if (is_no_answer(handle, answer, Pass::Layout)) return false;

  {
    auto writer = handle.db()->lock();
    auto& conn = writer.conn();
    if (!answer) {
      logger->warn("figure layout error: {}", answer.error().message);
      (void)db::mark_pages_layout_done(conn, rowids);
    } else if (const auto* figures = std::get_if<protocol::response::Figures>(&*answer)) {
      auto stored = db::store_layout_results(conn, *batch, figures->pages, handle.text_services());
      if (stored) {
        handle.events().send(event::IndexChanged{});
      } else {
        logger->warn("storing figures failed: {}", stored.error().message);
        (void)db::mark_pages_layout_done(conn, rowids);
      }
    } else if (const auto* error = std::get_if<protocol::response::Error>(&*answer)) {
      logger->warn("figure layout failed: {}", error->message);
      (void)db::mark_pages_layout_done(conn, rowids);
    } else {
      logger->warn("figure layout returned unexpected response");
      (void)db::mark_pages_layout_done(conn, rowids);
    }
    if (auto todo = db::count_layout_todo(conn)) {
      handle.events().send(event::LayoutPending{static_cast<std::uint64_t>(*todo)});
    }
  }
  return true;
}

}  // namespace vorn::indexer
