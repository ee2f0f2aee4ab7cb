#pragma once
// The search side of the controller: the search state behind one lock, the search task that runs
// one search at a time for the newest state (triggers coalesce, a stale search is cancelled and
// never published), the provisional keyword list and the refined list, and the handlers of the
// search field, the options, the refine panel, the results list and the scope.
//
// Threads: every public member function except the constructor's task start belongs to the GUI
// thread (the window's callbacks). The search task and the suggestion task run on threads of
// their own and reach the window only through `post`, which queues a closure to the GUI thread.
// The window itself is behind `SearchView`, so the controller runs in tests without one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/controller/query_chips.h"
#include "app/controller/result_rows.h"
#include "core/config/lists.h"
#include "core/db/paths.h"
#include "core/error.h"
#include "core/platform/path_key.h"
#include "core/query/files.h"
#include "core/query/search_request.h"
#include "core/query/smart.h"

namespace vorn::engine {
class Engine;
class SearchCancel;
class SearchService;
}  // namespace vorn::engine

namespace vorn::app {

// How much a search run asks of the window; the largest queued value wins.
enum class SearchTrigger : std::uint8_t { Quiet = 0, Rerun = 1, NewQuery = 2 };

struct SearchScope {
  enum class Kind : int { None = 0, Pdf = 1, Folder = 2 };
  Kind kind = Kind::None;
  std::string name;  // the PDF's name or the folder's label
  platform::PathKey path;
  std::int64_t file_id = -1;
  friend bool operator==(const SearchScope&, const SearchScope&) = default;
};

SearchScope make_folder_scope(const std::filesystem::path& folder);
SearchScope make_pdf_scope(std::string name, const std::filesystem::path& path,
                           std::int64_t file_id);

// The refine panel's choices as the window holds them.
struct RefineChoices {
  int modified = 0;
  int created = 0;
  int pages = 0;
  int size = 0;
  int sort = 0;  // 1 newest first
  std::string author;
};

// The earliest local time a date choice admits (1 today, 2 this week from Monday, 3 this month,
// 4 this year), in Unix seconds; none for "Any" and unknown choices. A local midnight that does
// not exist resolves to 01:00; one that occurs twice to its earlier instant.
std::optional<std::int64_t> compute_date_filter_range(int choice, std::time_t now);
query::SearchFilters build_refine_filters(const RefineChoices& choices, std::time_t now);

// The core accepts 1..2,000 results; a larger setting is held at 2,000, a smaller one at 1.
std::uint64_t clamp_result_limit(std::int64_t requested);

// What the empty-state hint needs to know about the index, read on the GUI thread.
struct IndexActivity {
  bool busy = false;  // scanning, reading or upgrading
  std::int64_t indexed_files = 0;
  std::int64_t ocr_waiting_pages = 0;
  bool ocr_enabled = true;
};

struct SearchOptions {
  bool match_filename = false;
  bool case_sensitive = false;
  bool exact_words = false;
  bool articles = false;
  std::int64_t max_results = 500;
};

// Everything a publication writes on the window.
struct ResultsUpdate {
  std::optional<std::vector<ResultRow>> rows;  // none: the rows on display stay
  std::vector<QueryChip> chips;
  bool has_results = false;
  int hidden_weak_match_count = 0;
  std::string missing_words_text;
  std::string header_text;
  std::string header_note;
  std::optional<std::string> no_results_hint;  // none: the hint on display stays
  bool running = false;
  bool answer_pending = false;  // a newer search will answer the query instead
};

struct Completion {
  std::string prefix;
  int prefix_length = 0;  // UTF-16 units
  std::string suffix;
};

struct OpenDocument {
  std::string name;
  std::filesystem::path path;
  std::int64_t file_id = -1;
  int page = 1;
};

// The window as the search controller sees it. GUI thread only.
class SearchView {
 public:
  virtual ~SearchView() = default;
  virtual std::string query_text() const = 0;
  // The document and page of the active pane; none when it shows nothing.
  virtual std::optional<OpenDocument> active_document() const = 0;
  // Whether a pane closed itself over this PDF (gone, or no longer opening) and it has not
  // changed since: a refresh of the results does not open it again by itself.
  virtual bool closed_over_file(const std::filesystem::path& path) const = 0;
  // The first pane (main, then compared) showing a page of `file_id`.
  virtual std::optional<OpenDocument> document_showing(std::int64_t file_id) const = 0;
  virtual RefineChoices refine_choices() const = 0;
  virtual IndexActivity index_activity() const = 0;

  // The query text with its chips and whether it holds no term.
  virtual void set_query(const std::string& text, const std::vector<QueryChip>& chips,
                         bool blank) = 0;
  virtual void set_search_running(bool running) = 0;
  // A search was asked for and its answer is not on display yet: the window shows no verdict on
  // the query meanwhile.
  virtual void set_search_answer_pending(bool pending) = 0;
  virtual void set_results(const ResultsUpdate& update) = 0;
  virtual void set_rows(const std::vector<ResultRow>& rows) = 0;
  // Replaces the row of `row.file_id`; false when no row has it.
  virtual bool replace_row(const ResultRow& row) = 0;
  virtual void set_completion(const Completion& completion) = 0;
  virtual void clear_completion() = 0;
  virtual void set_scope(const SearchScope& scope) = 0;
  virtual void set_recent_searches(const std::vector<std::string>& searches) = 0;
  // Puts the text into the search field; searches only when `run` (never arms the delay).
  virtual void set_search_field_text(const FieldEdit& edit, bool run) = 0;
  virtual void set_value_filter(const std::string& min, const std::string& max,
                                const std::string& unit, const std::string& message) = 0;
  virtual void set_option_mirrors(const SearchOptions& options) = 0;
  virtual void set_current_tab(int tab) = 0;
  virtual void show_toast(const std::string& text) = 0;
  // Opens the hit in the active pane. Only what the user opens goes to History
  // (note_recent_pdf); the top hit that a new outcome shows does not.
  virtual void open_hit(const query::SearchHit& hit) = 0;
  virtual void note_recent_pdf(const std::filesystem::path& path) = 0;
  // Both panes keep their document and page and lose their find state.
  virtual void clear_find_state() = 0;
  // Both panes keep their document and page and draw the marks of the query as it now stands
  // (after an option or a filter changed what it finds).
  virtual void refresh_marks() = 0;
};

// The search calls the controller needs from the engine; the production one is the engine's
// search service, tests may wrap it.
class SearchBackend {
 public:
  virtual ~SearchBackend() = default;
  virtual Result<query::SearchOutcome> search_keywords(const query::SearchRequest& request,
                                                       engine::SearchCancel& cancel) = 0;
  virtual bool meaning_applies(const query::SearchRequest& request) = 0;
  // The refined outcome and whether a query vector took part. Without a query vector the
  // outcome is the keyword search's, or empty when the caller holds that already
  // (`keyword_answer_held`).
  virtual Result<std::pair<query::SearchOutcome, bool>> search_with_meaning(
      const query::SearchRequest& request, engine::SearchCancel& cancel,
      bool keyword_answer_held) = 0;
  // Newest file first, on the calling thread's read connection.
  virtual Result<void> order_newest_first(std::vector<query::SearchHit>& hits) = 0;
  // The completion of the last word, on the calling thread's read connection.
  virtual Result<std::optional<std::string>> suggest(std::string_view text) = 0;
  // Interrupts the completion query running now, if any. Callable from any thread.
  virtual void interrupt_suggestion() = 0;
  // Has the meaning model embed a short query, so that the first search by meaning does not wait
  // for the worker to start and load it; nothing without a usable model. Errors are dropped.
  virtual void warm_up() = 0;
  // (file id, file name) of the indexed file with this path; none when it is not indexed.
  virtual Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path& path) = 0;
  // Whether some indexed file passes `filters` and the file: and author: words of `query`.
  virtual Result<bool> any_file_passes(const query::SearchFilters& filters,
                                       std::string_view query) = 0;
};

std::unique_ptr<SearchBackend> make_engine_search_backend(engine::SearchService& service);

struct SearchControllerOptions {
  std::function<void(std::function<void()>)> post;  // to the GUI thread, any thread may call
  std::filesystem::path history_dir;                // where history.json lives; empty: not saved
  config::SearchHistory history;
  // Told of every save of history.json; none: only logged.
  std::function<void(const Result<void>&)> history_saved;
  SearchOptions options;
  std::optional<std::filesystem::path> home;
  std::vector<std::filesystem::path> roots;  // the indexed folders, for the folder picker
  std::vector<std::filesystem::path> exclude_roots;
  // Stores an option in the settings; none: options live only as long as the process.
  std::function<void(const SearchOptions&)> save_options;
  std::chrono::milliseconds suggestion_pause{60};
};

class SearchController {
 public:
  SearchController(SearchView& view, SearchBackend& backend, SearchControllerOptions options);
  // Stops and joins both tasks; a search still running is cancelled.
  ~SearchController();
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  // The window's callbacks.
  void edit_query(const std::string& text);
  void trigger_search();
  void remember_recent_search();
  void clear_search();
  void submit_query(int step);
  void step_result(int step);
  void show_weaker_matches();
  void apply_refine_filters();
  void toggle_result_expanded(std::int64_t file_id);
  void show_more_result_pages(std::int64_t file_id);
  void open_page_hit(std::int64_t file_id, int page);
  void set_match_filename(bool on);
  void set_case_sensitive(bool on);
  void set_exact_words(bool on);
  void set_max_results(int count);
  void set_search_profile(int profile);
  void remove_query_chip(int index);
  void insert_query_example(const std::string& kind);
  void apply_value_filter(const std::string& min, const std::string& max, const std::string& unit);
  void search_everywhere();
  void search_in_open_pdf();
  void search_in_result_pdf(std::int64_t file_id);
  void search_in_result_folder(std::int64_t file_id);
  // The folder picker's answer (the picker itself is the window's).
  void search_in_picked_folder(const std::filesystem::path& folder);
  // The history and favourites lists' "Search in this PDF"; the lookup runs on the side task.
  void search_in_library_file(const std::filesystem::path& path);
  void set_search_scope(SearchScope scope);
  // The folders the picker accepts (the settings changed).
  void set_indexed_folders(std::vector<std::filesystem::path> roots,
                           std::vector<std::filesystem::path> exclude_roots);
  // Runs the current query again without the busy state (the index changed while searching).
  void refresh_quietly();
  // Runs the current query again after a setting it depends on changed; the page on show stays
  // when it is still among the hits.
  void rerun();
  // Warms the meaning model up on the side task (at start, when search by meaning is switched on
  // and when its model became ready).
  void start_embedder_warmup();

  // The words the viewer highlights on a page, with the match flags: the query's terms and the
  // search's extra words, merged with the words that the hit on that page (if the page is among
  // the results) highlighted in its snippet.
  struct HighlightWords {
    std::vector<std::string> terms;
    bool case_sensitive = false;
    bool exact_words = false;
  };
  HighlightWords highlight_words(std::int64_t file_id, std::uint32_t page) const;

  // For tests and the benchmark: called on the search thread just before each core search, with
  // the revision it searches for.
  void set_before_core_search(std::function<void(std::uint64_t revision)> hook);
  // Called on the GUI thread after each publication was applied (or dropped as stale).
  void set_after_apply(std::function<void(std::uint64_t revision, bool applied)> hook);
  std::uint64_t revision() const;
  std::uint64_t published_revision() const;
  std::vector<std::string> recent_searches() const;
  // The number of pipeline runs started so far.
  std::uint64_t runs() const;

 private:
  struct State;
  struct Task;
  struct Publication;
  struct Pipeline;  // one run of the search: its snapshot of the state and its steps

  void send(SearchTrigger trigger);
  // Under the state lock: the revision moves on and a search of an older one is cancelled.
  void raise_revision_locked();
  void run_task(std::stop_token stop);
  void run_pipeline(SearchTrigger trigger);
  void run_side_task(std::stop_token stop);
  void apply_publication(const std::shared_ptr<Publication>& publication);
  void record_search_history();
  void open_adjacent_hit(int step);
  // A hit the user chose: it opens, its PDF goes to History and the query to the recent
  // searches.
  void open_chosen_hit(const query::SearchHit& hit);
  // Applies `change` under the state lock, then replaces the file's row (or rebuilds them all).
  void rebuild_row(std::int64_t file_id, const std::function<void()>& change);
  void store_option(const std::function<void(SearchOptions&)>& change);
  std::optional<SearchScope> scope_from_result_file(std::int64_t file_id);
  void save_history(config::SearchHistory history);
  // Writes history.json and tells the outcome; `generation` is the change it holds.
  void write_history(const config::SearchHistory& history, std::uint64_t generation);

  SearchView& view_;
  SearchBackend& backend_;
  SearchControllerOptions options_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Task> task_;
};

class Controller;

// Connects the window's search callbacks (installed with the others at start) to the engine's
// index and keeps the search area with the window state; until then they do nothing. History is
// read from and saved to `config_dir`.
void attach_search_engine(Controller& controller, engine::Engine& engine,
                          const std::filesystem::path& config_dir);
// The search area of the window, once attached; none before (and none once the application
// quits). GUI thread.
SearchController* find_search_controller(Controller& controller);

}  // namespace vorn::app
