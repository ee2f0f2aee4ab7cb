#include "app/controller/search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/config/lists.h"
#include "core/engine/engine.h"
#include "core/engine/search_service.h"
#include "core/indexer/events.h"
#include "core/unicode/unicode.h"
#include "tests/app/controller/search_fixture.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SearchIndex;

// The window as the tests see it: it records what the controller wrote and plays the viewer
// (opening a hit shows its page in the active pane).
class RecordingView final : public SearchView {
 public:
  std::string field_text;
  std::optional<OpenDocument> active;
  std::vector<OpenDocument> panes;
  std::vector<fs::path> closed_over;  // PDFs a pane emptied itself over
  RefineChoices refine;
  IndexActivity activity;

  std::vector<ResultsUpdate> updates;
  std::vector<bool> running;         // every search_running write, in order
  std::vector<bool> answer_pending;  // every search_answer_pending write, in order
  std::vector<ResultRow> rows;
  std::vector<QueryChip> chips;
  bool blank = true;
  std::optional<Completion> completion;
  SearchScope scope;
  std::vector<std::string> recent;
  std::vector<std::pair<FieldEdit, bool>> field_edits;
  std::vector<std::string> toasts;
  std::vector<query::SearchHit> opened;
  std::vector<fs::path> noted;  // PDFs recorded as recently opened
  std::string value_filter_message;
  int tab = -1;
  int find_state_clears = 0;
  int mark_refreshes = 0;

  std::string query_text() const override { return field_text; }
  std::optional<OpenDocument> active_document() const override { return active; }
  bool closed_over_file(const fs::path& path) const override {
    return std::find(closed_over.begin(), closed_over.end(), path) != closed_over.end();
  }
  std::optional<OpenDocument> document_showing(std::int64_t file_id) const override {
    for (const auto& p : panes) {
      if (p.file_id == file_id) return p;
    }
    return std::nullopt;
  }
  RefineChoices refine_choices() const override { return refine; }
  IndexActivity index_activity() const override { return activity; }
  void set_query(const std::string&, const std::vector<QueryChip>& c, bool b) override {
    chips = c;
    blank = b;
  }
  void set_search_running(bool r) override { running.push_back(r); }
  void set_search_answer_pending(bool p) override { answer_pending.push_back(p); }
  void set_results(const ResultsUpdate& update) override {
    updates.push_back(update);
    running.push_back(update.running);
    answer_pending.push_back(update.answer_pending);
    if (update.rows) rows = *update.rows;
    chips = update.chips;
  }
  void set_rows(const std::vector<ResultRow>& r) override { rows = r; }
  bool replace_row(const ResultRow& row) override {
    for (auto& r : rows) {
      if (r.file_id == row.file_id) {
        r = row;
        return true;
      }
    }
    return false;
  }
  void set_completion(const Completion& c) override { completion = c; }
  void clear_completion() override {
    if (completion) completion->suffix.clear();
  }
  void set_scope(const SearchScope& s) override { scope = s; }
  void set_recent_searches(const std::vector<std::string>& r) override { recent = r; }
  void set_search_field_text(const FieldEdit& edit, bool run) override {
    field_edits.emplace_back(edit, run);
    field_text = edit.text;
  }
  void set_value_filter(const std::string&, const std::string&, const std::string&,
                        const std::string& message) override {
    value_filter_message = message;
  }
  void set_option_mirrors(const SearchOptions&) override {}
  void set_current_tab(int t) override { tab = t; }
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void open_hit(const query::SearchHit& hit) override {
    opened.push_back(hit);
    active =
        OpenDocument{hit.file_name, hit.path.path, hit.file_id, static_cast<int>(hit.page_num)};
  }
  void note_recent_pdf(const fs::path& path) override { noted.push_back(path); }
  void clear_find_state() override { ++find_state_clears; }
  void refresh_marks() override { ++mark_refreshes; }

  std::set<std::string> result_names() const {
    std::set<std::string> names;
    for (const auto& r : rows) names.insert(r.name);
    return names;
  }
};

// The GUI thread of the tests is the test's own thread: posted closures wait in this queue
// until the test pumps them.
class PostQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    wake_.notify_all();
  }
  // Runs posted closures until `done` holds; fails after a minute (a hang, not a timing
  // assumption). `done` is also checked between posts, for work that posts nothing (a file
  // written in the background).
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, 20ms, [&] { return !queue_.empty(); })) continue;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

// The real engine search underneath; counts calls, records requests and, where a test asks,
// plays a meaning model that the test machine does not have.
class CountingBackend final : public SearchBackend {
 public:
  explicit CountingBackend(engine::SearchService& service)
      : real_(make_engine_search_backend(service)) {}

  std::atomic<int> suggestions{0};
  std::atomic<int> keyword_searches{0};
  bool fake_meaning = false;
  std::function<void()> before_meaning;  // runs on the search thread
  std::mutex mutex;
  std::vector<query::SearchRequest> requests;

  Result<query::SearchOutcome> search_keywords(const query::SearchRequest& request,
                                               engine::SearchCancel& cancel) override {
    ++keyword_searches;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    return real_->search_keywords(request, cancel);
  }
  bool meaning_applies(const query::SearchRequest& request) override {
    return fake_meaning || real_->meaning_applies(request);
  }
  // The refinement a meaning model would give: the keyword pages in reverse order.
  Result<std::pair<query::SearchOutcome, bool>> search_with_meaning(
      const query::SearchRequest& request, engine::SearchCancel& cancel,
      bool keyword_answer_held) override {
    if (!fake_meaning) return real_->search_with_meaning(request, cancel, keyword_answer_held);
    if (before_meaning) before_meaning();
    auto r = real_->search_keywords(request, cancel);
    if (!r) return std::unexpected(r.error());
    std::reverse(r->hits.begin(), r->hits.end());
    return std::pair{std::move(*r), true};
  }
  Result<void> order_newest_first(std::vector<query::SearchHit>& hits) override {
    return real_->order_newest_first(hits);
  }
  Result<std::optional<std::string>> suggest(std::string_view text) override {
    ++suggestions;
    return real_->suggest(text);
  }
  void interrupt_suggestion() override { real_->interrupt_suggestion(); }
  void warm_up() override { real_->warm_up(); }
  Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const fs::path& path) override {
    return real_->find_file(path);
  }
  Result<bool> any_file_passes(const query::SearchFilters& filters,
                               std::string_view query) override {
    return real_->any_file_passes(filters, query);
  }

 private:
  std::unique_ptr<SearchBackend> real_;
};

// A gate the search thread waits at until the test opens it.
class Gate {
 public:
  void wait_at(std::uint64_t revision) {
    std::unique_lock lock(mutex_);
    arrived_.push_back(revision);
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool wait_arrivals(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return arrived_.size() >= n; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::uint64_t> arrivals() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> arrived_;
  bool open_ = false;
};

class SearchControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { index_ = new SearchIndex(); }
  static void TearDownTestSuite() {
    delete index_;
    index_ = nullptr;
  }

  void SetUp() override {
    backend_ = std::make_unique<CountingBackend>(index_->search());
    history_dir_ = index_->dir() / ("config-" + std::to_string(++config_serial_));
    fs::create_directories(history_dir_);
    SearchControllerOptions o;
    o.post = [this](std::function<void()> fn) { posts_.post(std::move(fn)); };
    o.history_dir = history_dir_;
    o.home = index_->dir();
    o.roots = {index_->root()};
    o.exclude_roots = {index_->root() / "excluded"};
    controller_ = std::make_unique<SearchController>(view_, *backend_, std::move(o));
    controller_->set_after_apply([this](std::uint64_t revision, bool applied) {
      (applied ? applied_ : dropped_).push_back(revision);
    });
  }
  void TearDown() override { controller_.reset(); }

  // Types `text` and runs it as the window's delayed run does.
  void search_for(const std::string& text) {
    view_.field_text = text;
    controller_->edit_query(text);
    controller_->trigger_search();
  }
  bool settled() {
    return controller_->published_revision() == controller_->revision() && !view_.running.empty() &&
           !view_.running.back();
  }
  void wait_settled() {
    ASSERT_TRUE(posts_.pump_until([&] { return settled(); }));
  }

  static SearchIndex* index_;
  static int config_serial_;
  RecordingView view_;
  PostQueue posts_;
  std::unique_ptr<CountingBackend> backend_;
  fs::path history_dir_;
  std::unique_ptr<SearchController> controller_;
  std::vector<std::uint64_t> applied_;
  std::vector<std::uint64_t> dropped_;
};

SearchIndex* SearchControllerTest::index_ = nullptr;
int SearchControllerTest::config_serial_ = 0;

TEST_F(SearchControllerTest, TriggersCoalesceAndAStaleSearchIsInterruptedAndNeverPublished) {
  Gate gate;
  controller_->set_before_core_search([&](std::uint64_t revision) {
    if (gate.arrivals().empty()) gate.wait_at(revision);
  });
  search_for("resistor");
  ASSERT_TRUE(gate.wait_arrivals(1));
  const std::uint64_t stale = gate.arrivals().front();
  // While the first search runs: a new text, then a burst of triggers of every kind.
  search_for("valve");
  controller_->refresh_quietly();
  controller_->set_match_filename(false);
  controller_->trigger_search();
  gate.open();
  wait_settled();

  EXPECT_EQ(controller_->runs(), 2u) << "the queued triggers make one more run";
  EXPECT_TRUE(std::find(applied_.begin(), applied_.end(), stale) == applied_.end());
  ASSERT_EQ(view_.updates.size(), 1u) << "only the newest search reaches the window";
  EXPECT_EQ(view_.updates.back().header_text, "2 matches in 1 PDF");
  EXPECT_EQ(view_.result_names(), (std::set<std::string>{"valves.pdf"}));
  // The coalesced run carried the largest trigger: a new query opens its top hit.
  ASSERT_EQ(view_.opened.size(), 1u);
  EXPECT_EQ(view_.opened.front().file_name, "valves.pdf");
}

TEST_F(SearchControllerTest, ProvisionalKeywordListThenTheRefinedListWithRevisionChecks) {
  backend_->fake_meaning = true;
  search_for("photonic detector");
  wait_settled();
  // Busy on, the keyword list shown with busy kept, then the refined list with busy off.
  ASSERT_GE(view_.updates.size(), 2u);
  EXPECT_TRUE(view_.updates[0].running);
  EXPECT_FALSE(view_.updates[1].running);
  ASSERT_GE(view_.running.size(), 2u);
  EXPECT_TRUE(view_.running[1]) << "after the edit, the busy state comes first";
  ASSERT_TRUE(view_.updates[0].rows && view_.updates[1].rows);
  // The provisional list opened its top hit; the refined one keeps the page, still a hit.
  EXPECT_EQ(view_.opened.size(), 1u);

  // A query edited while the refinement runs: the refined list of the old text never shows.
  Gate gate;
  backend_->before_meaning = [&] {
    if (gate.arrivals().empty()) gate.wait_at(0);
  };
  search_for("resistor");
  const std::uint64_t stale = controller_->revision();
  ASSERT_TRUE(gate.wait_arrivals(1));
  ASSERT_TRUE(posts_.pump_until([&] { return !applied_.empty() && applied_.back() == stale; }));
  EXPECT_TRUE(view_.updates.back().running) << "the provisional list keeps the busy state";
  view_.field_text = "resistor network";
  controller_->edit_query("resistor network");
  EXPECT_FALSE(view_.running.back()) << "a query edit ends the busy state";
  gate.open();
  controller_->trigger_search();
  wait_settled();
  EXPECT_EQ(std::count(applied_.begin(), applied_.end(), stale), 1)
      << "only the provisional list of the stale text was shown";
  EXPECT_GT(controller_->published_revision(), stale);
}

TEST_F(SearchControllerTest, NoNoMatchHintWhileANewerSearchWaits) {
  Gate gate;
  controller_->set_before_core_search([&](std::uint64_t revision) {
    if (gate.arrivals().empty()) gate.wait_at(revision);
  });
  view_.activity.indexed_files = 4;
  search_for("zzzqqq");
  ASSERT_TRUE(gate.wait_arrivals(1));
  controller_->refresh_quietly();  // same revision: the empty answer is not stale
  gate.open();
  wait_settled();
  ASSERT_EQ(view_.updates.size(), 2u);
  EXPECT_FALSE(view_.updates[0].has_results);
  EXPECT_TRUE(view_.updates[0].running) << "an empty answer with a search queued stays busy";
  EXPECT_FALSE(view_.updates[0].no_results_hint);
  EXPECT_FALSE(view_.updates[1].running);
  EXPECT_EQ(view_.updates[1].no_results_hint,
            "Try fewer or different words, or include file names.");
}

// From the moment a search is asked for until its answer is on display, the window is told that
// the answer is still to come, so that it shows no verdict on the query; a quiet refresh keeps
// what is shown, and an edit alone asks for nothing.
TEST_F(SearchControllerTest, AnAnswerIsPendingFromTheRequestUntilItIsShown) {
  struct Case {
    const char* name;
    std::function<void()> ask;
    bool pending;      // right after the request, before any search ran
    bool runs = true;  // a search follows
  };
  const std::vector<Case> cases = {
      {"new query without a match", [&] { search_for("zzzqqq"); }, true},
      {"new query with matches", [&] { search_for("resistor"); }, true},
      {"an option changed", [&] { controller_->set_match_filename(true); }, true},
      {"an edit alone",
       [&] {
         view_.field_text = "valve";
         controller_->edit_query("valve");
       },
       false, false},
      {"a quiet refresh", [&] { controller_->refresh_quietly(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.answer_pending.clear();
    c.ask();
    EXPECT_EQ(!view_.answer_pending.empty() && view_.answer_pending.back(), c.pending);
    if (!c.runs) continue;
    ASSERT_TRUE(posts_.pump_until([&] {
      return controller_->published_revision() == controller_->revision() &&
             !view_.answer_pending.empty() && !view_.answer_pending.back();
    }));
  }

  // Cleared: nothing is asked.
  view_.answer_pending.clear();
  search_for("resistor");
  controller_->clear_search();
  ASSERT_FALSE(view_.answer_pending.empty());
  EXPECT_FALSE(view_.answer_pending.back());
}

TEST_F(SearchControllerTest, ScopesLimitTheSearch) {
  search_for("photonic");
  wait_settled();
  EXPECT_EQ(view_.result_names(),
            (std::set<std::string>{"photonics.pdf", "valves.pdf", "tunnels.pdf"}));
  std::int64_t valves = -1;
  for (const auto& r : view_.rows) {
    if (r.name == "valves.pdf") valves = r.file_id;
  }

  controller_->search_in_result_folder(valves);  // pdfs/sub, not pdfs/subway
  wait_settled();
  EXPECT_EQ(view_.scope.kind, SearchScope::Kind::Folder);
  EXPECT_EQ(view_.scope.name, "sub");
  EXPECT_EQ(view_.result_names(), (std::set<std::string>{"valves.pdf"}));
  EXPECT_EQ(view_.updates.back().header_text, "1 match in 1 PDF \u00B7 sub");

  const auto runs = controller_->runs();
  const auto revision = controller_->revision();
  controller_->search_in_result_folder(valves);  // the same scope again changes nothing
  EXPECT_EQ(controller_->revision(), revision);

  controller_->search_everywhere();
  wait_settled();
  EXPECT_EQ(view_.scope.kind, SearchScope::Kind::None);
  EXPECT_EQ(view_.rows.size(), 3u);
  EXPECT_GT(controller_->runs(), runs);

  std::int64_t photonics = -1;
  for (const auto& r : view_.rows) {
    if (r.name == "photonics.pdf") photonics = r.file_id;
  }
  controller_->search_in_result_pdf(photonics);
  wait_settled();
  EXPECT_EQ(view_.scope.kind, SearchScope::Kind::Pdf);
  EXPECT_EQ(view_.scope.file_id, photonics);
  EXPECT_EQ(view_.result_names(), (std::set<std::string>{"photonics.pdf"}));
  EXPECT_EQ(view_.updates.back().header_text, "3 matches in photonics.pdf");

  view_.active.reset();
  controller_->search_in_open_pdf();
  EXPECT_EQ(view_.toasts.back(), "Open a PDF first, then search inside it");
  controller_->search_in_library_file(index_->root() / "subway" / "tunnels.pdf");
  ASSERT_TRUE(posts_.pump_until([&] { return view_.scope.name == "tunnels.pdf"; }));
  wait_settled();
  EXPECT_EQ(view_.tab, 0);
  EXPECT_EQ(view_.result_names(), (std::set<std::string>{"tunnels.pdf"}));
  const auto toasts = view_.toasts.size();
  controller_->search_in_library_file(index_->root() / "gone.pdf");
  ASSERT_TRUE(posts_.pump_until([&] { return view_.toasts.size() > toasts; }));
  EXPECT_EQ(view_.toasts.back(), "That PDF is no longer in the index");

  controller_->search_in_picked_folder(index_->dir());
  EXPECT_EQ(view_.toasts.back(), "That folder isn't one of your indexed folders");
  controller_->search_in_picked_folder(index_->root() / "excluded" / "deeper");
  EXPECT_EQ(view_.toasts.back(), "That folder is excluded from the index");
  controller_->search_in_picked_folder(index_->root());
  wait_settled();
  EXPECT_EQ(view_.scope.name, "pdfs");
  EXPECT_EQ(view_.rows.size(), 3u);
}

TEST_F(SearchControllerTest, ClearingKeepsNothingOfTheSearchButThePanesDocuments) {
  search_for("photonic");
  wait_settled();
  controller_->search_in_result_pdf(view_.rows.front().file_id);
  wait_settled();
  const int clears = view_.find_state_clears;
  controller_->clear_search();
  EXPECT_EQ(view_.scope.kind, SearchScope::Kind::None);
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_TRUE(view_.chips.empty());
  EXPECT_TRUE(view_.blank);
  EXPECT_FALSE(view_.running.back());
  EXPECT_EQ(view_.find_state_clears, clears + 1);
  EXPECT_EQ(controller_->published_revision(), 0u);
}

TEST_F(SearchControllerTest, MarksOfAnEarlierQueryDoNotOutliveIt) {
  search_for("photonic");
  wait_settled();
  ASSERT_EQ(view_.opened.size(), 1u);
  ASSERT_TRUE(view_.active);
  int clears = view_.find_state_clears;

  // Nothing found: the page stays open, but the marks of the old query go.
  search_for("zzzqqq");
  wait_settled();
  EXPECT_FALSE(view_.updates.back().has_results);
  EXPECT_EQ(view_.opened.size(), 1u) << "the pane keeps its page";
  EXPECT_EQ(view_.find_state_clears, clears + 1);
  clears = view_.find_state_clears;

  // A new query that finds pages: the old marks go (from a compared pane too), and the top hit
  // opens with marks of its own.
  search_for("valve");
  wait_settled();
  EXPECT_EQ(view_.opened.size(), 2u);
  EXPECT_EQ(view_.find_state_clears, clears + 1);
  clears = view_.find_state_clears;

  // A rerun of the same query that still holds the shown page leaves it in place.
  controller_->set_match_filename(false);
  wait_settled();
  EXPECT_EQ(view_.opened.size(), 2u);
  EXPECT_EQ(view_.find_state_clears, clears);
  // So does a quiet rerun that finds the same pages, and it leaves the marks alone too.
  const int refreshes = view_.mark_refreshes;
  const std::size_t applied = applied_.size();
  controller_->refresh_quietly();
  ASSERT_TRUE(posts_.pump_until([&] { return applied_.size() > applied; }));
  EXPECT_EQ(view_.find_state_clears, clears);
  EXPECT_EQ(view_.mark_refreshes, refreshes);
}

// Exact words and Match case change what the query finds on the page shown: the page stays and
// its marks are drawn again for the query as it now stands.
TEST_F(SearchControllerTest, SwitchingAnOptionRedrawsTheMarksOfTheShownPage) {
  search_for("photonic detector");
  wait_settled();
  ASSERT_EQ(view_.opened.size(), 1u);
  const query::SearchHit shown = view_.opened.back();
  const auto page = static_cast<std::uint32_t>(shown.page_num);
  const auto loose = controller_->highlight_words(shown.file_id, page);
  EXPECT_FALSE(loose.exact_words);
  const int refreshes = view_.mark_refreshes;

  controller_->set_exact_words(true);
  wait_settled();
  ASSERT_EQ(view_.opened.size(), 1u) << "the page shown is still a hit and stays";
  EXPECT_EQ(view_.mark_refreshes, refreshes + 1);
  const auto exact = controller_->highlight_words(shown.file_id, page);
  EXPECT_TRUE(exact.exact_words);
  EXPECT_NE(exact.terms, loose.terms);

  controller_->set_case_sensitive(true);
  wait_settled();
  EXPECT_EQ(view_.mark_refreshes, refreshes + 2);
  EXPECT_TRUE(controller_->highlight_words(shown.file_id, page).case_sensitive);
}

// A pane that emptied itself over a PDF that no longer opens stays empty while the results are
// refreshed or run under other options; once the file has changed, a refresh shows it again.
TEST_F(SearchControllerTest, APaneEmptiedOverABrokenPdfIsNotRefilledWithIt) {
  search_for("photonic");
  wait_settled();
  ASSERT_EQ(view_.opened.size(), 1u);
  view_.closed_over = {view_.opened.back().path.path};
  view_.active.reset();

  const std::size_t applied = applied_.size();
  controller_->refresh_quietly();
  ASSERT_TRUE(posts_.pump_until([&] { return applied_.size() > applied; }));
  controller_->set_exact_words(true);
  wait_settled();
  EXPECT_EQ(view_.opened.size(), 1u);
  EXPECT_FALSE(view_.active);

  view_.closed_over.clear();
  const std::size_t later = applied_.size();
  controller_->refresh_quietly();
  ASSERT_TRUE(posts_.pump_until([&] { return applied_.size() > later; }));
  EXPECT_EQ(view_.opened.size(), 2u);
}

TEST_F(SearchControllerTest, ChipsAndBlankStateFollowTheTypedText) {
  controller_->edit_query("µF \"kΩ load\" -tolerance");
  ASSERT_EQ(view_.chips.size(), 2u);
  EXPECT_EQ(view_.chips[0].label, "Phrase");
  EXPECT_EQ(view_.chips[0].start, 3u);
  EXPECT_EQ(view_.chips[0].end, 12u);
  EXPECT_EQ(view_.chips[1].label, "Without");
  EXPECT_EQ(view_.chips[1].start, 13u);
  EXPECT_FALSE(view_.blank);
  controller_->edit_query("   ");
  EXPECT_TRUE(view_.chips.empty());
  EXPECT_TRUE(view_.blank);

  view_.field_text = "µF -kΩ x";
  controller_->remove_query_chip(0);
  ASSERT_EQ(view_.field_edits.size(), 1u);
  EXPECT_EQ(view_.field_edits[0].first.text, "µF x");
  EXPECT_EQ(view_.field_edits[0].first.selection_start, 4);
  EXPECT_TRUE(view_.field_edits[0].second);

  view_.field_text = "opamp ";
  controller_->apply_value_filter("3.3", "5", "");
  EXPECT_EQ(view_.value_filter_message, "Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C");
  controller_->apply_value_filter("3.3", "5", "V");
  EXPECT_EQ(view_.value_filter_message, "");
  EXPECT_EQ(view_.field_edits.back().first.text, "opamp 3.3..5V");
  EXPECT_TRUE(view_.field_edits.back().second);

  view_.field_text = "motor";
  controller_->insert_query_example("phrase");
  EXPECT_EQ(view_.field_edits.back().first.text, "motor \"\"");
  EXPECT_FALSE(view_.field_edits.back().second);
}

TEST_F(SearchControllerTest, SuggestionsWaitForAPauseAndCountUtf16Units) {
  for (const std::string text : {"r", "re", "res", "resi", "resis"}) {
    view_.field_text = text;
    controller_->edit_query(text);
  }
  ASSERT_TRUE(posts_.pump_until([&] { return view_.completion.has_value(); }));
  EXPECT_EQ(backend_->suggestions.load(), 1) << "one query for the whole burst";
  EXPECT_EQ(view_.completion->prefix, "resis");
  EXPECT_EQ(view_.completion->prefix_length, 5);
  EXPECT_EQ(view_.completion->suffix, "tor");

  // An ideographic space: 3 bytes, one UTF-16 unit.
  const std::string text = "photonic\u3000resis";
  view_.field_text = text;
  controller_->edit_query(text);
  ASSERT_TRUE(posts_.pump_until([&] { return view_.completion->prefix == text; }));
  EXPECT_EQ(view_.completion->prefix_length, 14);
  EXPECT_EQ(view_.completion->suffix, "tor");

  controller_->edit_query("  ");
  EXPECT_EQ(view_.completion->suffix, "");
  const int before = backend_->suggestions.load();
  // A completion for text the user has typed past is not shown.
  view_.field_text = "photonic dete";
  controller_->edit_query("photonic dete");
  view_.field_text = "photonic detect";
  ASSERT_TRUE(posts_.pump_until([&] { return backend_->suggestions.load() > before; }));
  controller_->edit_query("photonic detect");
  ASSERT_TRUE(posts_.pump_until([&] { return view_.completion->prefix == "photonic detect"; }));
  EXPECT_EQ(view_.completion->suffix, "or");
}

TEST_F(SearchControllerTest, HistoryKeepsFiveNewestFirstAndIsSaved) {
  const std::vector<std::string> queries{"one", "two", "three", "four", "five", "six"};
  for (const auto& q : queries) {
    view_.field_text = "  " + q + " ";
    controller_->submit_query(1);
  }
  const std::vector<std::string> want{"six", "five", "four", "three", "two"};
  EXPECT_EQ(view_.recent, want);
  view_.field_text = "four";
  controller_->submit_query(1);
  EXPECT_EQ(view_.recent, (std::vector<std::string>{"four", "six", "five", "three", "two"}));
  controller_->remember_recent_search();  // already first: nothing changes
  EXPECT_EQ(view_.recent.front(), "four");
  config::AppFolders folders;
  folders.config_dir = history_dir_;
  ASSERT_TRUE(posts_.pump_until(
      [&] { return config::load_search_history(folders).patterns == view_.recent; }));
  wait_settled();
}

TEST_F(SearchControllerTest, SteppingWalksHitPagesInResultOrderSkippingFoldedFiles) {
  search_for("photonic");
  wait_settled();
  // The window shows the top hit; Enter on the unchanged text steps from it.
  std::vector<std::pair<std::string, int>> walk;
  const auto note = [&] { walk.emplace_back(view_.active->name, view_.active->page); };
  note();
  std::size_t total = 0;
  for (const auto& r : view_.rows) total += r.pages.size();
  for (std::size_t i = 0; i < total; ++i) {
    controller_->submit_query(1);
    note();
  }
  EXPECT_EQ(walk.front(), walk.back()) << "stepping wraps to the first hit";
  std::vector<std::pair<std::string, int>> rows_order;
  for (const auto& r : view_.rows) {
    for (const auto& p : r.pages) rows_order.emplace_back(r.name, p.page);
  }
  EXPECT_EQ(std::vector(walk.begin(), walk.end() - 1), rows_order);

  controller_->step_result(-1);
  EXPECT_EQ(std::make_pair(view_.active->name, view_.active->page), rows_order.back());

  const auto folded = view_.rows.front().file_id;
  controller_->toggle_result_expanded(folded);
  EXPECT_TRUE(view_.rows.front().collapsed);
  for (std::size_t i = 0; i < total; ++i) {
    controller_->step_result(1);
    EXPECT_NE(view_.active->file_id, folded);
  }
  controller_->toggle_result_expanded(folded);
  EXPECT_FALSE(view_.rows.front().collapsed);
}

// What the controller asks of its view; what the window's own view does with an opened hit is
// checked through the real callbacks (SearchCallbacksTest).
TEST_F(SearchControllerTest, OnlyPagesTheUserOpensGoToHistory) {
  search_for("photonic");
  wait_settled();
  // The new outcome showed its top hit; nobody chose it.
  ASSERT_EQ(view_.opened.size(), 1u);
  EXPECT_TRUE(view_.noted.empty());
  search_for("valve");
  wait_settled();
  EXPECT_EQ(view_.opened.size(), 2u);
  EXPECT_TRUE(view_.noted.empty());
  EXPECT_TRUE(view_.recent.empty());

  // A hit opened from the list, and one reached by stepping, are the user's.
  const auto& page = view_.rows.front().pages.back();
  controller_->open_page_hit(page.file_id, page.page);
  ASSERT_EQ(view_.noted.size(), 1u);
  EXPECT_EQ(view_.noted.back().filename(), "valves.pdf");
  controller_->step_result(1);
  EXPECT_EQ(view_.noted.size(), 2u);
  EXPECT_EQ(view_.opened.size(), 4u);
  EXPECT_EQ(view_.recent, std::vector<std::string>{"valve"});
}

TEST_F(SearchControllerTest, PageHighlightsTakeTheWordsOfTheHitOnThatPage) {
  // "photo" finds "photonic" by prefix: on a hit page the hit's own word joins the typed one.
  search_for("photo");
  wait_settled();
  ASSERT_FALSE(view_.rows.empty());
  const PageHit hit = view_.rows.front().pages.front();
  const auto on_hit =
      controller_->highlight_words(hit.file_id, static_cast<std::uint32_t>(hit.page));
  const auto has = [](const std::vector<std::string>& terms, std::string_view word) {
    return std::any_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return unicode::to_lower(t) == word; });
  };
  EXPECT_TRUE(has(on_hit.terms, "photonic")) << ::testing::PrintToString(on_hit.terms);
  EXPECT_TRUE(has(on_hit.terms, "photo")) << ::testing::PrintToString(on_hit.terms);
  // A page that is not among the results keeps the query's own terms.
  const auto elsewhere = controller_->highlight_words(hit.file_id, 999);
  EXPECT_EQ(elsewhere.terms, std::vector<std::string>{"photo"});

  // Cleared: no page highlights anything until a new search.
  controller_->clear_search();
  EXPECT_TRUE(controller_->highlight_words(hit.file_id, static_cast<std::uint32_t>(hit.page))
                  .terms.empty());

  // Exact words searches a run of plain words as one phrase, and the page marks the phrase.
  controller_->set_exact_words(true);
  search_for("photonic detector");
  wait_settled();
  const auto exact = controller_->highlight_words(hit.file_id, 999);
  EXPECT_TRUE(exact.exact_words);
  EXPECT_EQ(exact.terms, std::vector<std::string>{"photonic detector"});
}

TEST_F(SearchControllerTest, ResultLimitIsHeldToTheCoresRange) {
  controller_->set_max_results(1'000'000);
  search_for("photonic");
  wait_settled();
  controller_->set_max_results(0);
  wait_settled();
  std::lock_guard lock(backend_->mutex);
  ASSERT_GE(backend_->requests.size(), 2u);
  EXPECT_EQ(backend_->requests[backend_->requests.size() - 2].limit, 2000u);
  EXPECT_EQ(backend_->requests.back().limit, 1u);
  EXPECT_EQ(view_.rows.size(), 1u);
}

// A list the result limit cut says so, in the summary and on the rows of the files that lost
// pages to it; a list that holds every match says nothing of the kind. "photonic" is on three
// pages of photonics.pdf and one each of valves.pdf and tunnels.pdf.
TEST_F(SearchControllerTest, CountsCutByTheResultLimitSayTheyAreCut) {
  const std::map<std::string, int> pages_holding{
      {"photonics.pdf", 3}, {"valves.pdf", 1}, {"tunnels.pdf", 1}};
  for (const int limit : {1, 2, 4, 5, 500}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    controller_->set_max_results(limit);
    search_for("photonic");
    wait_settled();
    int listed = 0;
    for (const auto& row : view_.rows) {
      listed += row.page_hit_count;
      EXPECT_EQ(row.more_pages, row.page_hit_count < pages_holding.at(row.name)) << row.name;
    }
    EXPECT_EQ(listed, std::min(limit, 5));
    const std::string summary = view_.updates.back().header_text;
    EXPECT_EQ(summary.starts_with("First "), limit < 5) << summary;
  }
}

// Files dated in the future, as a wrong clock or a copied archive leaves them: one of today and
// three of the years 2100, 2106 and 2446.
class FutureDatesTest : public SearchControllerTest {
 protected:
  static void SetUpTestSuite() {
    index_ = new SearchIndex(
        [](const fs::path& root) {
          using indexer::testing::make_pdf;
          using indexer::testing::write_file;
          write_file(root / "today.pdf", make_pdf({"chronometer drift today"}));
          const std::pair<const char*, std::int64_t> future[] = {
              {"y2100.pdf", 4102444800}, {"y2106.pdf", 4294967295}, {"y2446.pdf", 15032385535}};
          for (const auto& [name, secs] : future) {
            write_file(root / name, make_pdf({std::string("chronometer drift in ") + name}));
            const timespec stamps[2] = {{static_cast<time_t>(secs), 0},
                                        {static_cast<time_t>(secs), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (root / name).c_str(), stamps, 0), 0);
          }
        },
        4);
  }
};

// A "Modified" or "Created" range runs from its first day up to the moment of the search, so
// "Today" holds only today's file, and so does every longer range; "Any" holds them all.
TEST_F(FutureDatesTest, ADateRangeEndsAtTheMomentOfTheSearch) {
  search_for("chronometer");
  wait_settled();
  const std::set<std::string> all{"today.pdf", "y2100.pdf", "y2106.pdf", "y2446.pdf"};
  EXPECT_EQ(view_.result_names(), all);
  for (int choice = 1; choice <= 4; ++choice) {
    SCOPED_TRACE(choice);
    view_.refine.modified = choice;
    controller_->apply_refine_filters();
    wait_settled();
    EXPECT_EQ(view_.result_names(), std::set<std::string>{"today.pdf"});
  }
  view_.refine.modified = 0;
  controller_->apply_refine_filters();
  wait_settled();
  EXPECT_EQ(view_.result_names(), all);
}

}  // namespace
}  // namespace vorn::app
