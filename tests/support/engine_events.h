#pragma once
// An engine that indexes a folder the test writes, with the real worker, and its indexer events
// as the window takes them: the test watches the event descriptor only, so it waits on what the
// engine signals, never on time. A minute without any event is a hang, not a timing assumption.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "core/engine/engine.h"

namespace vorn::testing {

// Waits for the descriptor to become readable; false after a minute.
inline bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 60'000) == 1;
}

// Takes events into `seen` until `done` holds after a batch; false after a minute without any
// event.
template <typename Done>
bool take_events_until(engine::Engine& engine, std::vector<indexer::IndexerEvent>& seen,
                       Done done) {
  for (;;) {
    if (!wait_readable(engine.event_fd())) return false;
    for (auto& e : engine.take_events()) seen.push_back(std::move(e));
    if (done()) return true;
  }
}

// Takes events into `seen` until one of them says a scan finished: after the engine's start,
// the first scan is stored.
inline bool take_events_until_scan_finished(engine::Engine& engine,
                                            std::vector<indexer::IndexerEvent>& seen) {
  return take_events_until(engine, seen, [&] {
    return std::ranges::any_of(seen, [](const indexer::IndexerEvent& e) {
      return std::holds_alternative<indexer::event::ScanFinished>(e);
    });
  });
}

// The options of an engine over the folder `root`, its index and models below `dir`, search by
// meaning off (no model download from a test).
inline engine::EngineOptions engine_options(const std::filesystem::path& dir,
                                            const std::filesystem::path& root,
                                            const std::filesystem::path& worker = VORN_EXE_PATH) {
  engine::EngineOptions o;
  o.index_path = dir / "index.db";
  o.models_dir = dir / "models";
  o.worker_exe = worker;
  o.settings.roots = {root};
  o.settings.semantic_enabled = false;
  return o;
}

// An engine that has stored its first scan and stopped indexing: what the test asks of it then
// reads the stored index. None, with the test marked failed, where it did not open or start or
// its scan did not finish.
inline std::unique_ptr<engine::Engine> index_first_scan(engine::EngineOptions options) {
  auto opened = engine::Engine::open(std::move(options));
  if (!opened) {
    ADD_FAILURE() << opened.error().message;
    return nullptr;
  }
  std::unique_ptr<engine::Engine> engine = std::move(*opened);
  if (!engine->start()) {
    ADD_FAILURE() << "the indexer did not start";
    return nullptr;
  }
  std::vector<indexer::IndexerEvent> events;
  if (!take_events_until_scan_finished(*engine, events)) {
    ADD_FAILURE() << "no event within a minute";
    return nullptr;
  }
  engine->stop_indexing();
  return engine;
}

}  // namespace vorn::testing
