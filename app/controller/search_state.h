#pragma once
// The search controller's state, shared by its files: what the window shows and asked for (under
// the state lock), the two tasks, and one run's publication on its way to the GUI thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/controller/result_texts.h"
#include "app/controller/search.h"
#include "core/engine/search_service.h"

namespace vorn::app {

// What a published row shows, to tell whether a quiet run changed the rows.
struct RowIdentity {
  std::string path;
  std::int64_t file_id = 0;
  std::uint32_t page = 0;
  bool ocr = false;
  std::string snippet;
  friend bool operator==(const RowIdentity&, const RowIdentity&) = default;
};

struct SearchController::State {
  mutable std::mutex mutex;
  std::string query;
  std::uint64_t revision = 1;
  std::uint64_t published_revision = 0;
  std::vector<query::SearchHit> results;
  std::vector<RowIdentity> published_rows;
  RowContext rows;  // the sets, maps and flags of the rows on display
  std::vector<std::string> dismissed_keys;
  SearchScope scope;
  query::SearchFilters filters;
  bool include_weaker = false;
  bool newest_first = false;
  SearchOptions options;
  // The revision whose core search runs now (0: none) and its cancel switch.
  std::uint64_t running_revision = 0;
  std::shared_ptr<engine::SearchCancel> running_cancel;

  mutable std::mutex history_mutex;
  config::SearchHistory history;
};

struct SearchController::Task {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::optional<SearchTrigger> pending;  // the largest trigger sent since the last run began
  std::atomic<std::uint64_t> runs{0};
  std::function<void(std::uint64_t)> before_core_search;
  std::function<void(std::uint64_t, bool)> after_apply;

  // The side task: completions after a pause in typing, library lookups and history saves, on
  // a read connection of its own.
  std::mutex side_mutex;
  std::condition_variable_any side_wake;
  std::optional<std::pair<std::string, std::uint64_t>> suggestion;  // text, generation
  std::chrono::steady_clock::time_point suggestion_due;
  std::deque<std::function<void()>> jobs;
  std::atomic<std::uint64_t> suggestion_generation{0};
  std::atomic<std::uint64_t> history_generation{0};
  // The change history.json holds: behind history_generation while a save waits or failed.
  std::atomic<std::uint64_t> history_written{0};

  std::vector<QueryChip> chips;  // GUI thread: the chips on display
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  std::jthread search_thread;
  std::jthread side_thread;
};

struct SearchController::Publication {
  std::uint64_t revision = 0;
  std::uint64_t run = 0;  // the number of the run that published it
  SearchTrigger trigger = SearchTrigger::Quiet;
  bool provisional = false;
  std::vector<query::SearchHit> hits;
  std::vector<RowIdentity> identities;
  std::vector<ResultRow> rows;
  std::string query;
  std::vector<query::ExplanationLine> readings;
  SearchScope scope;
  std::string missing_words;
  std::string summary;
  std::string timing;
  int hidden = 0;
  EmptyCauses empty_causes;  // found out only for a final answer without a page
};

}  // namespace vorn::app
