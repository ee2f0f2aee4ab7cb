// Cancelling a search while SQLite runs its statements. The index is large enough that the
// ranking statement steps through thousands of pages; SQLite's trace hook on the search's own
// connection tells the test when a chosen statement is inside sqlite3_step, with a row made, and
// holds it there while the test cancels. What follows the cancel is read from the same hook: the
// statements that still started and the rows they still made.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/search_service.h"
#include "tests/core/query/index_fixture.h"

namespace vorn::engine {
namespace {

using query::testing::pages_of;
using PageList = std::vector<std::pair<std::int64_t, std::uint32_t>>;

// The statement that ranks every matching page, and the one that reads a hit's page row.
constexpr std::string_view kRanking = "FROM pages_fts WHERE pages_fts MATCH";
constexpr std::string_view kPageRead = "WHERE m.rowid = ?1";
// What may still start after a cancel: a page read in flight, the content read and the version
// check it runs, and the ROLLBACK that ends the read snapshot.
constexpr std::size_t kInFlight = 4;

bool mentions(const char* sql, std::string_view part) {
  return sql && std::string_view(sql).find(part) != std::string_view::npos;
}

// Watches the statements of one connection. When armed, the `stop_row`th row made by a statement
// whose SQL holds `stop_in` is held inside sqlite3_step until the test has cancelled; everything
// after that moment is counted.
struct StatementWatch {
  std::string_view stop_in;
  std::uint64_t stop_row = 0;  // 0: not armed
  std::uint64_t rows_seen = 0;
  bool stopped = false;
  std::promise<bool> inside;  // true when held, false when the run ended without stopping
  std::shared_future<void> cancelled;
  // Counted from the stop on, or over a whole run when not armed.
  std::vector<std::string> started;  // SQL of each statement that began running
  std::uint64_t rows_after = 0;      // rows made by statements holding `stop_in`

  void begin_run(std::string_view in, std::uint64_t row) {
    stop_in = in;
    stop_row = row;
    rows_seen = 0;
    stopped = false;
    started.clear();
    rows_after = 0;
  }
  bool counting() const { return stop_row == 0 || stopped; }

  static int on_trace(unsigned type, void* self, void* stmt, void*) {
    auto& w = *static_cast<StatementWatch*>(self);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (type == SQLITE_TRACE_STMT) {
      if (w.counting()) w.started.emplace_back(sql ? sql : "");
      return 0;
    }
    if (!mentions(sql, w.stop_in)) return 0;
    if (w.counting()) {
      ++w.rows_after;
    } else if (++w.rows_seen == w.stop_row) {
      w.stopped = true;
      w.inside.set_value(true);
      w.cancelled.wait();
    }
    return 0;
  }
};

class SearchCancelTest : public query::testing::IndexTest {
 protected:
  static constexpr int kPages = 2000;
  // Pages of synthetic words that all hold "lattice": a one-word search matches and ranks every
  // page.
  void SetUp() override {
    static constexpr std::string_view kSyllables[] = {"ka", "lo", "mi", "ne", "ru",
                                                      "sa", "te", "vo", "zi", "pe"};
    std::uint32_t seed = 12345;
    const auto next_word = [&] {
      std::string word;
      for (int i = 0; i < 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        word += kSyllables[(seed >> 16) % 10];
      }
      return word;
    };
    for (int file = 0; file < kPages / 50; ++file) {
      std::vector<std::string> pages;
      for (int page = 0; page < 50; ++page) {
        std::string body = "lattice";
        for (int w = 0; w < 60; ++w) body += " " + next_word();
        pages.push_back(std::move(body));
      }
      add_simple("/docs/report-" + std::to_string(file) + ".pdf", pages);
    }
    conn_ = db::Connection{};  // the search opens its own read-only connection
  }

  SearchService make_service() const {
    SearchServiceOptions options;
    options.index_path = dir_ / "index_v2.db";
    options.models_dir = dir_ / "models";
    return SearchService(std::move(options));
  }
};

// What the search thread saw.
struct Runs {
  PageList complete;  // the search left to finish
  std::vector<std::string> complete_started;
  Result<PageList> cancelled = PageList{};
  std::vector<std::string> started_after_cancel;
  std::uint64_t rows_after_cancel = 0;
  bool transaction_left_open = false;
  Result<PageList> next = PageList{};
};

struct CancelCase {
  const char* name;
  std::string_view stop_in;  // the statement held when the cancel comes
  std::uint64_t stop_row;
  bool whole_chain;  // search() rather than search_keywords()
  bool cancel_all;   // SearchService::cancel_all rather than the caller's own switch
};

TEST_F(SearchCancelTest, CancelStopsTheRunningSearchAndTheConnectionGoesOn) {
  const CancelCase cases[] = {
      {"inside the ranking statement, the caller's switch", kRanking, kPages / 2, false, false},
      {"inside the ranking statement, cancel_all on the whole chain", kRanking, kPages / 2, true,
       true},
      // Each page read is a short statement of its own: the cancel comes while one runs and
      // must still stop the reads that would follow.
      {"inside a hit's page read, the caller's switch", kPageRead, 10, false, false},
      {"inside a hit's page read, cancel_all on the whole chain", kPageRead, 10, true, true},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    SearchService service = make_service();
    query::SearchRequest request;
    request.query = "lattice";
    request.limit = 100;
    SearchCancel own;
    SearchCancel* given = c.cancel_all ? nullptr : &own;
    const auto run = [&](SearchCancel* cancel) -> Result<PageList> {
      if (c.whole_chain) {
        auto found = service.search(request, cancel);
        if (!found) return std::unexpected(found.error());
        return pages_of(found->outcome.hits);
      }
      auto found = service.search_keywords(request, cancel);
      if (!found) return std::unexpected(found.error());
      return pages_of(found->hits);
    };

    StatementWatch watch;
    std::promise<void> cancelled;
    watch.cancelled = cancelled.get_future().share();
    std::future<bool> inside = watch.inside.get_future();
    // Every run on one thread, so on one connection: the one the cancel interrupted is the one
    // the next search uses.
    auto searching = std::async(std::launch::async, [&] {
      Runs runs;
      auto conn = service.connection();
      if (!conn) {
        watch.inside.set_value(false);
        runs.cancelled = std::unexpected(conn.error());
        return runs;
      }
      sqlite3* db = (*conn)->handle();
      sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementWatch::on_trace, &watch);
      // Twice, so that what a first search on a connection loads once is not counted.
      (void)run(nullptr);
      watch.begin_run(c.stop_in, 0);
      auto complete = run(nullptr);
      runs.complete = complete ? *complete : PageList{};
      runs.complete_started = watch.started;
      watch.begin_run(c.stop_in, c.stop_row);
      runs.cancelled = run(given);
      if (!watch.stopped) watch.inside.set_value(false);
      runs.started_after_cancel = watch.started;
      runs.rows_after_cancel = watch.rows_after;
      runs.transaction_left_open = sqlite3_get_autocommit(db) == 0;
      watch.begin_run({}, 0);
      runs.next = run(nullptr);
      sqlite3_trace_v2(db, 0, nullptr, nullptr);
      return runs;
    });
    const bool held = inside.get();
    if (held) {
      if (c.cancel_all) {
        service.cancel_all();
      } else {
        own.cancel();
      }
    }
    cancelled.set_value();
    const Runs runs = searching.get();

    ASSERT_EQ(runs.complete.size(), 100u);
    ASSERT_TRUE(held) << "the search never reached the statement to stop in";
    ASSERT_FALSE(runs.cancelled) << "a cancelled search reported " << runs.cancelled->size()
                                 << " hits as its result";
    EXPECT_TRUE(is_search_cancelled(runs.cancelled.error())) << runs.cancelled.error().message;
    // At most the statement in flight may finish; nothing of the search's later work starts,
    // only the end of its read snapshot.
    std::string after;
    for (const auto& sql : runs.started_after_cancel) after += sql + "\n";
    ASSERT_FALSE(runs.started_after_cancel.empty()) << "the read snapshot was never ended";
    EXPECT_EQ(runs.started_after_cancel.back(), "ROLLBACK");
    EXPECT_LE(runs.rows_after_cancel, 1u);
    EXPECT_LE(runs.started_after_cancel.size(), kInFlight)
        << "statements started after the cancel (the whole search starts "
        << runs.complete_started.size() << "):\n"
        << after;
    EXPECT_FALSE(runs.transaction_left_open) << "the cancelled search kept its read snapshot";
    ASSERT_TRUE(runs.next) << runs.next.error().message;
    EXPECT_EQ(*runs.next, runs.complete) << "the next search on the same connection differs";
  }
}

}  // namespace
}  // namespace vorn::engine
