// One run of the search pipeline: the state taken under the lock, the keyword search, the
// search by meaning after it, and the publication of each answer to the GUI thread.
#include <algorithm>
#include <ctime>
#include <span>
#include <string_view>
#include <unordered_map>

#include "app/controller/result_texts.h"
#include "app/controller/search_state.h"
#include "core/log/log.h"
#include "core/mem/memory_report.h"
#include "core/platform/files.h"
#include "core/query/parse.h"
#include "core/query/post_process.h"
#include "core/unicode/unicode.h"

namespace vorn::app {

namespace {

auto logger() { return log::get("vornpdf::search"); }

std::vector<RowIdentity> identities_of(std::span<const query::SearchHit> hits) {
  std::vector<RowIdentity> out;
  out.reserve(hits.size());
  for (const auto& hit : hits) {
    out.push_back(
        {db::path_display_text(hit.path.path), hit.file_id, hit.page_num, hit.is_ocr, hit.snippet});
  }
  return out;
}

// A PDF removed from disk leaves the list at once, as it leaves the viewer: the index forgets it
// only once the watcher's events have settled and the indexer has run. A hit's path is its display
// text, where a name that is not valid text holds U+FFFD and names no file: such a path cannot be
// looked up, and its file stays listed.
void drop_files_gone_from_disk(std::vector<query::SearchHit>& hits) {
  constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
  std::unordered_map<std::int64_t, bool> gone;
  std::erase_if(hits, [&](const query::SearchHit& hit) {
    auto [it, fresh] = gone.try_emplace(hit.file_id, false);
    if (fresh) {
      it->second = hit.path.path.native().find(kReplacementCharacter) == std::string::npos &&
                   platform::file_is_gone(hit.path.path);
    }
    return it->second;
  });
}

bool has_metadata_filter(const query::SearchFilters& f) {
  return f.modified_since || f.created_since || f.author || f.min_pages || f.max_pages ||
         f.min_size_bytes || f.max_size_bytes;
}

}  // namespace

// The run's snapshot of the state and its steps. Every step that publishes first checks that
// the revision it searched for is still the current one.
struct SearchController::Pipeline {
  enum class CoreStatus { Found, Failed, Interrupted };
  using CoreCall = std::function<std::optional<Error>(engine::SearchCancel&)>;

  Pipeline(SearchController& controller, SearchTrigger run_trigger)
      : c(controller), trigger(run_trigger) {}

  SearchController& c;
  SearchTrigger trigger;
  query::SearchRequest request;
  std::uint64_t revision = 0;
  bool newest_first = false;
  bool articles = false;
  bool case_sensitive = false;
  bool exact_words = false;
  std::chrono::steady_clock::time_point started;
  std::uint64_t run = 0;

  void take_state();
  bool is_current() const;
  void publish_empty();
  void post_busy(bool busy);
  std::pair<CoreStatus, std::string> core_search(const CoreCall& call);
  void order(std::vector<query::SearchHit>& hits);
  void fail(const std::string& message);
  void publish(query::SearchOutcome outcome, SearchTrigger as, bool provisional);
  EmptyCauses explain_empty(bool include_weaker);
  std::pair<CoreStatus, std::string> keyword_search(query::SearchOutcome& outcome);
  void search_keywords_only();
  void search_with_meaning();
  void run_all();
};

void SearchController::run_pipeline(SearchTrigger trigger) { Pipeline(*this, trigger).run_all(); }

void SearchController::Pipeline::run_all() {
  take_state();
  if (unicode::trim(request.query).empty()) return publish_empty();
  started = std::chrono::steady_clock::now();
  run = c.task_->runs.load();
  const bool meaning = !case_sensitive && !exact_words && c.backend_.meaning_applies(request);
  if (meaning) {
    search_with_meaning();
  } else {
    search_keywords_only();
  }
}

void SearchController::Pipeline::take_state() {
  std::lock_guard lock(c.state_->mutex);
  const auto& s = *c.state_;
  request.query = s.query;
  request.filters = s.filters;
  // A "since" range runs up to the moment of the search: a file dated in the future was not
  // modified (or created) since a day that has begun.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  if (request.filters.modified_since) request.filters.modified_until = now;
  if (request.filters.created_since) request.filters.created_until = now;
  if (s.scope.kind == SearchScope::Kind::Pdf) request.filters.file_id = s.scope.file_id;
  if (s.scope.kind == SearchScope::Kind::Folder) request.filters.folder = s.scope.path;
  request.hints = s.dismissed_keys;
  request.limit = clamp_result_limit(s.options.max_results);
  request.match_file_names = s.options.match_filename;
  // Match case compares letter case as typed; Exact is the core's keyword-only mode.
  request.match_case = s.options.case_sensitive;
  request.mode = static_cast<std::uint8_t>(s.options.exact_words ? query::SearchMode::ExactWords
                                                                 : query::SearchMode::Smart);
  revision = s.revision;
  newest_first = s.newest_first;
  articles = s.options.articles;
  case_sensitive = s.options.case_sensitive;
  exact_words = s.options.exact_words;
}

bool SearchController::Pipeline::is_current() const {
  std::lock_guard lock(c.state_->mutex);
  return c.state_->revision == revision;
}

void SearchController::Pipeline::publish_empty() {
  {
    std::lock_guard lock(c.state_->mutex);
    if (c.state_->revision != revision) return;
    c.state_->published_revision = revision;
    c.state_->results.clear();
    c.state_->published_rows.clear();
  }
  c.options_.post([self = &c, alive = std::weak_ptr(c.task_->alive), revision = revision] {
    if (alive.expired()) return;
    {
      std::lock_guard lock(self->state_->mutex);
      if (self->state_->revision != revision) return;
    }
    ResultsUpdate update;
    update.rows = std::vector<ResultRow>{};
    self->view_.set_results(update);
  });
}

void SearchController::Pipeline::post_busy(bool busy) {
  c.options_.post([self = &c, alive = std::weak_ptr(c.task_->alive), revision = revision, busy] {
    if (alive.expired()) return;
    {
      std::lock_guard lock(self->state_->mutex);
      if (self->state_->revision != revision) return;
    }
    self->view_.set_search_running(busy);
    if (!busy) self->view_.set_search_answer_pending(false);
  });
}

// One core search: the cancel switch is registered for this revision, so that a newer state
// interrupts it; an interruption while the revision is still current is retried once.
std::pair<SearchController::Pipeline::CoreStatus, std::string>
SearchController::Pipeline::core_search(const CoreCall& call) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto cancel = std::make_shared<engine::SearchCancel>();
    {
      std::lock_guard lock(c.state_->mutex);
      c.state_->running_revision = revision;
      c.state_->running_cancel = cancel;
      if (c.state_->revision != revision) cancel->cancel();
    }
    {
      std::function<void(std::uint64_t)> hook;
      {
        std::lock_guard lock(c.task_->mutex);
        hook = c.task_->before_core_search;
      }
      if (hook) hook(revision);
    }
    auto error = call(*cancel);
    {
      std::lock_guard lock(c.state_->mutex);
      c.state_->running_revision = 0;
      c.state_->running_cancel.reset();
    }
    if (!error) return {CoreStatus::Found, ""};
    if (!engine::is_search_cancelled(*error)) return {CoreStatus::Failed, error->message};
    if (!is_current() || c.task_->search_thread.get_stop_token().stop_requested()) break;
  }
  return {CoreStatus::Interrupted, ""};
}

void SearchController::Pipeline::order(std::vector<query::SearchHit>& hits) {
  if (articles) query::order_hits_by_file_score(hits);
  if (!newest_first) return;
  if (auto r = c.backend_.order_newest_first(hits); !r) {
    logger()->warn("newest-first order failed: {}", r.error().message);
  }
}

void SearchController::Pipeline::fail(const std::string& message) {
  c.options_.post([self = &c, alive = std::weak_ptr(c.task_->alive), message] {
    if (!alive.expired()) self->view_.show_toast("Search failed: " + message);
  });
  post_busy(false);
}

void SearchController::Pipeline::publish(query::SearchOutcome outcome, SearchTrigger as,
                                         bool provisional) {
  drop_files_gone_from_disk(outcome.hits);
  auto pub = std::make_shared<Publication>();
  RowContext context;
  bool include_weaker = false;
  {
    std::lock_guard lock(c.state_->mutex);
    auto& s = *c.state_;
    if (s.revision != revision) return;
    int hidden = 0;
    include_weaker = s.include_weaker;
    if (!s.include_weaker) {
      const auto before = outcome.hits.size();
      std::erase_if(outcome.hits, [](const query::SearchHit& h) { return h.weaker; });
      hidden = static_cast<int>(before - outcome.hits.size());
    }
    s.results = outcome.hits;
    s.rows.query = request.query;
    s.rows.location_counts = outcome.duplicate_counts;
    s.rows.extra_highlight_words = outcome.alternative_terms;
    s.rows.file_titles = outcome.file_metadata;
    s.rows.files_past_limit.clear();
    for (const auto& cut : outcome.beyond_limit) {
      if (include_weaker || !cut.weaker) s.rows.files_past_limit.insert(cut.file_id);
    }
    s.rows.case_sensitive = case_sensitive;
    s.rows.exact_words = exact_words;
    s.rows.articles = articles;
    context = s.rows;
    pub->scope = s.scope;
    pub->hidden = hidden;
  }
  pub->revision = revision;
  pub->run = run;
  pub->trigger = as;
  pub->provisional = provisional;
  pub->query = request.query;
  pub->identities = identities_of(outcome.hits);
  pub->rows = build_result_rows(outcome.hits, context);
  pub->readings = std::move(outcome.explanations);
  pub->missing_words = join_words(outcome.missing_everywhere);
  pub->summary = format_results_summary(
      outcome.hits, pub->scope, has_metadata_filter(request.filters), newest_first,
      outcome.close_spellings_used, !context.files_past_limit.empty());
  pub->timing = format_search_time(std::chrono::steady_clock::now() - started);
  if (!provisional && outcome.hits.empty()) pub->empty_causes = explain_empty(include_weaker);
  pub->hits = std::move(outcome.hits);
  c.options_.post([self = &c, alive = std::weak_ptr(c.task_->alive), pub] {
    if (!alive.expired()) self->apply_publication(pub);
  });
}

// Why the answer holds no page, where a narrower search tells: the file: and author: words on
// their own, and the words without the refine panel's filters. Only a cause found here is named
// by the hint; a failed or interrupted look names none.
EmptyCauses SearchController::Pipeline::explain_empty(bool include_weaker) {
  EmptyCauses causes;
  query::SearchFilters place;  // the scope, without the refine panel's filters
  place.folder = request.filters.folder;
  place.file_id = request.filters.file_id;
  const auto parsed = query::parse_query(request.query);
  if (!parsed.file_filters.empty() || !parsed.author_filters.empty()) {
    auto any = c.backend_.any_file_passes(place, request.query);
    if (any && !*any) {
      causes.file_filter_matches_nothing = true;
      return causes;
    }
  }
  if (!has_metadata_filter(request.filters) || !is_current()) return causes;
  query::SearchRequest wider = request;
  wider.filters = place;
  wider.limit = 1;
  query::SearchOutcome outcome;
  auto [status, message] = core_search([&](engine::SearchCancel& cancel) -> std::optional<Error> {
    auto r = c.backend_.search_keywords(wider, cancel);
    if (!r) return r.error();
    outcome = std::move(*r);
    return std::nullopt;
  });
  const bool found =
      std::any_of(outcome.hits.begin(), outcome.hits.end(),
                  [&](const query::SearchHit& h) { return include_weaker || !h.weaker; });
  if (status == CoreStatus::Found && found) {
    causes.hiding_refine_filters = refine_filter_names(request.filters);
  }
  return causes;
}

// The keyword list: the whole answer without meaning, the provisional one with it.
std::pair<SearchController::Pipeline::CoreStatus, std::string>
SearchController::Pipeline::keyword_search(query::SearchOutcome& outcome) {
  return core_search([&](engine::SearchCancel& cancel) -> std::optional<Error> {
    auto r = c.backend_.search_keywords(request, cancel);
    if (!r) return r.error();
    outcome = std::move(*r);
    return std::nullopt;
  });
}

void SearchController::Pipeline::search_keywords_only() {
  query::SearchOutcome outcome;
  auto [status, message] = keyword_search(outcome);
  if (status == CoreStatus::Failed) return fail(message);
  if (status == CoreStatus::Interrupted) return;
  order(outcome.hits);
  publish(std::move(outcome), trigger, false);
}

// With meaning: the keyword list first (held back while it would say nothing), then the refined
// list.
void SearchController::Pipeline::search_with_meaning() {
  bool provisional_published = false;
  std::optional<query::SearchOutcome> deferred;
  if (trigger != SearchTrigger::Quiet) {
    post_busy(true);
    query::SearchOutcome outcome;
    auto [status, message] = keyword_search(outcome);
    if (status == CoreStatus::Failed) return fail(message);
    if (status == CoreStatus::Interrupted || !is_current()) return;
    order(outcome.hits);
    if (!is_current()) return;
    bool include_weaker = false;
    {
      std::lock_guard lock(c.state_->mutex);
      include_weaker = c.state_->include_weaker;
    }
    const bool any_strong = std::any_of(outcome.hits.begin(), outcome.hits.end(),
                                        [](const query::SearchHit& h) { return !h.weaker; });
    // An empty or all-weaker keyword list is held back: the window would show "No pages
    // match" while the refined search may still find pages.
    if ((include_weaker && !outcome.hits.empty()) || any_strong) {
      publish(std::move(outcome), trigger, true);
      provisional_published = true;
    } else {
      deferred = std::move(outcome);
    }
  }

  query::SearchOutcome refined;
  bool vector_used = false;
  auto [status, message] = core_search([&](engine::SearchCancel& cancel) -> std::optional<Error> {
    // A failed query embedding needs no second keyword search when the first one is held.
    auto r = c.backend_.search_with_meaning(request, cancel,
                                            provisional_published || deferred.has_value());
    if (!r) return r.error();
    refined = std::move(r->first);
    vector_used = r->second;
    return std::nullopt;
  });
  if (status == CoreStatus::Failed) return fail(message);
  if (status == CoreStatus::Interrupted || !is_current()) return;
  if (!vector_used) {
    if (provisional_published) return post_busy(false);
    if (deferred) return publish(std::move(*deferred), trigger, false);
  }
  order(refined.hits);
  if (!is_current()) return;
  const SearchTrigger final_trigger =
      trigger == SearchTrigger::NewQuery && provisional_published ? SearchTrigger::Rerun : trigger;
  publish(std::move(refined), final_trigger, false);
}

void SearchController::apply_publication(const std::shared_ptr<Publication>& pub) {
  bool rows_changed = false;
  bool newer_pending = false;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->revision != pub->revision) {
      lock.unlock();
      if (task_->after_apply) task_->after_apply(pub->revision, false);
      return;
    }
    state_->published_revision = pub->revision;
    rows_changed =
        pub->trigger != SearchTrigger::Quiet || state_->published_rows != pub->identities;
    if (rows_changed) state_->published_rows = pub->identities;
  }
  {
    // A trigger waiting, or a run that started after this one, will publish again.
    std::lock_guard lock(task_->mutex);
    newer_pending = task_->pending.has_value() || task_->runs.load() > pub->run;
  }
  ResultsUpdate update;
  const bool empty = pub->hits.empty();
  update.running = pub->provisional || (empty && newer_pending);
  update.answer_pending = empty && newer_pending;
  if (rows_changed) update.rows = pub->rows;
  update.chips = build_query_chips(pub->query, pub->readings);
  task_->chips = update.chips;
  update.has_results = !empty;
  update.hidden_weak_match_count = pub->hidden;
  update.missing_words_text = pub->missing_words;
  update.header_text = pub->summary;
  update.header_note = pub->timing;
  // No "No pages match" while a newer search waits to run: the hint stays as it was.
  if (empty && !newer_pending) {
    update.no_results_hint =
        choose_no_results_hint(pub->query, pub->scope, view_.index_activity(), pub->empty_causes);
  }
  view_.set_results(update);
  mem::log_memory_use("results published");

  // The marks on the pages still shown were found for the query before: a new query, or an
  // outcome that holds no page at all, takes them away. The pages keep their place; the top hit
  // opened below brings marks of its own.
  if (empty || pub->trigger == SearchTrigger::NewQuery) view_.clear_find_state();
  if (!empty) {
    const auto shown = view_.active_document();
    // A pane that emptied itself over a PDF it could no longer read stays empty while the
    // results are refreshed: the index keeps the pages it read of that PDF before, and opening
    // them would only fail again.
    const bool refill = !shown && !view_.closed_over_file(pub->hits.front().path.path);
    const auto shows_a_hit = [&] {
      return std::any_of(pub->hits.begin(), pub->hits.end(), [&](const auto& h) {
        return h.file_id == shown->file_id && static_cast<int>(h.page_num) == shown->page;
      });
    };
    bool open_top = false;
    switch (pub->trigger) {
      case SearchTrigger::NewQuery:
        open_top = true;
        break;
      case SearchTrigger::Quiet:
        open_top = refill;
        break;
      case SearchTrigger::Rerun:
        open_top = shown ? !shows_a_hit() : refill;
        break;
    }
    if (open_top) {
      view_.open_hit(pub->hits.front());
    } else if (pub->trigger == SearchTrigger::Rerun) {
      // The same query under other options (Exact, Match case) or filters: the pages stay, their
      // marks are those of the query now shown.
      view_.refresh_marks();
    }
  }
  if (task_->after_apply) task_->after_apply(pub->revision, true);
}

}  // namespace vorn::app
