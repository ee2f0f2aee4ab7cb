#pragma once
// The PDF requests of a worker (extract, render, read-info, outline, words, OCR, figures)
// over one WorkerEngines that lives as long as the handler table.
#include <memory>

#include "core/worker/dispatch.h"
#include "core/worker/engines.h"

namespace vorn::worker {

protocol::WorkerResponse handle_read_info(WorkerEngines& engines,
                                          const protocol::request::ReadInfo& request);
protocol::WorkerResponse handle_read_outline(WorkerEngines& engines,
                                             const protocol::request::ReadOutline& request);
protocol::WorkerResponse handle_read_words(WorkerEngines& engines,
                                           const protocol::request::ReadWords& request);

// Installs the handlers, all sharing `engines`.
void install_pdf_handlers(RequestHandlers& handlers, std::shared_ptr<WorkerEngines> engines);

}  // namespace vorn::worker
