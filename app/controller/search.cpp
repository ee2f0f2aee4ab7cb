#include "app/controller/search.h"

#include <algorithm>
#include <unordered_set>

#include "app/controller/result_texts.h"
#include "app/controller/search_state.h"
#include "core/engine/search_service.h"
#include "core/log/log.h"
#include "core/mem/memory_report.h"
#include "core/platform/path_key.h"
#include "core/query/completion.h"
#include "core/query/file_details.h"
#include "core/query/highlight.h"
#include "core/query/parse.h"
#include "core/query/post_process.h"
#include "core/query/utf16_offsets.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"
#include "core/viewer/highlight_terms.h"

namespace vorn::app {

namespace {

auto logger() { return log::get("vornpdf::search"); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// The instant at which the local clock shows `hour`:00:00 on `date`; the earlier one when it
// shows it twice. Probes every daylight-saving reading and keeps those that read back exactly.
std::optional<std::time_t> resolve_local_time(CivilDate date, int hour) {
  std::optional<std::time_t> best;
  for (const int dst : {-1, 0, 1}) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_isdst = dst;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (!localtime_r(&t, &back)) continue;
    if (back.tm_year != date.year - 1900 || back.tm_mon != date.month - 1 ||
        back.tm_mday != date.day || back.tm_hour != hour || back.tm_min != 0 || back.tm_sec != 0) {
      continue;
    }
    if (!best || t < *best) best = t;
  }
  return best;
}

std::string trimmed(std::string_view text) { return std::string(unicode::trim(text)); }

}  // namespace

SearchScope make_folder_scope(const std::filesystem::path& folder) {
  SearchScope scope;
  scope.kind = SearchScope::Kind::Folder;
  scope.path = platform::make_path_key(folder);
  const auto last = folder.filename().string();
  scope.name = !last.empty() && unicode::is_valid_utf8(last) ? last : db::path_display_text(folder);
  return scope;
}

SearchScope make_pdf_scope(std::string name, const std::filesystem::path& path,
                           std::int64_t file_id) {
  SearchScope scope;
  scope.kind = SearchScope::Kind::Pdf;
  scope.name = std::move(name);
  scope.path = platform::make_path_key(path);
  scope.file_id = file_id;
  return scope;
}

std::optional<std::int64_t> compute_date_filter_range(int choice, std::time_t now) {
  if (choice < 1 || choice > 4) return std::nullopt;
  std::tm local{};
  if (!localtime_r(&now, &local)) return std::nullopt;
  CivilDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  switch (choice) {
    case 2: {
      const int since_monday = (local.tm_wday + 6) % 7;
      date = civil_from_days(days_from_civil(date.year, static_cast<unsigned>(date.month),
                                             static_cast<unsigned>(date.day)) -
                             since_monday);
      break;
    }
    case 3:
      date.day = 1;
      break;
    case 4:
      date.month = 1;
      date.day = 1;
      break;
    default:
      break;
  }
  if (auto midnight = resolve_local_time(date, 0)) return static_cast<std::int64_t>(*midnight);
  if (auto one = resolve_local_time(date, 1)) return static_cast<std::int64_t>(*one);
  return std::nullopt;
}

query::SearchFilters build_refine_filters(const RefineChoices& choices, std::time_t now) {
  query::SearchFilters filters;
  filters.modified_since = compute_date_filter_range(choices.modified, now);
  filters.created_since = compute_date_filter_range(choices.created, now);
  switch (choices.pages) {
    case 1:
      filters.min_pages = 1;
      filters.max_pages = 10;
      break;
    case 2:
      filters.min_pages = 11;
      filters.max_pages = 100;
      break;
    case 3:
      filters.min_pages = 101;
      break;
    default:
      break;
  }
  switch (choices.size) {
    case 1:
      filters.max_size_bytes = 1'048'575;
      break;
    case 2:
      filters.min_size_bytes = 1'048'576;
      filters.max_size_bytes = 10'485'760;
      break;
    case 3:
      filters.min_size_bytes = 10'485'761;
      break;
    default:
      break;
  }
  if (auto author = trimmed(choices.author); !author.empty()) filters.author = std::move(author);
  return filters;
}

std::uint64_t clamp_result_limit(std::int64_t requested) {
  return static_cast<std::uint64_t>(
      std::clamp<std::int64_t>(requested, 1, static_cast<std::int64_t>(query::kMaxSearchLimit)));
}

// ---------------------------------------------------------------------------------------------

SearchController::SearchController(SearchView& view, SearchBackend& backend,
                                   SearchControllerOptions options)
    : view_(view),
      backend_(backend),
      options_(std::move(options)),
      state_(std::make_unique<State>()),
      task_(std::make_unique<Task>()) {
  state_->options = options_.options;
  state_->history = options_.history;
  state_->rows.home = options_.home;
  task_->search_thread = std::jthread([this](std::stop_token stop) { run_task(stop); });
  task_->side_thread = std::jthread([this](std::stop_token stop) { run_side_task(stop); });
}

SearchController::~SearchController() {
  task_->search_thread.request_stop();
  task_->side_thread.request_stop();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running_cancel) state_->running_cancel->cancel();
  }
  backend_.interrupt_suggestion();
  task_->search_thread.join();
  task_->side_thread.join();
  // A change whose save failed, or whose save job the stop left waiting, is written now.
  const std::uint64_t generation = task_->history_generation.load();
  if (!options_.history_dir.empty() && task_->history_written.load() != generation) {
    config::SearchHistory copy;
    {
      std::lock_guard lock(state_->history_mutex);
      copy = state_->history;
    }
    write_history(copy, generation);
  }
  // Only now: the threads copy this token for every closure they post, and closures already
  // posted run on this (the GUI) thread, after this destructor, and then find it expired.
  task_->alive.reset();
}

void SearchController::set_before_core_search(std::function<void(std::uint64_t)> hook) {
  std::lock_guard lock(task_->mutex);
  task_->before_core_search = std::move(hook);
}

void SearchController::set_after_apply(std::function<void(std::uint64_t, bool)> hook) {
  task_->after_apply = std::move(hook);
}

std::uint64_t SearchController::revision() const {
  std::lock_guard lock(state_->mutex);
  return state_->revision;
}

std::uint64_t SearchController::published_revision() const {
  std::lock_guard lock(state_->mutex);
  return state_->published_revision;
}

std::vector<std::string> SearchController::recent_searches() const {
  std::lock_guard lock(state_->history_mutex);
  return state_->history.patterns;
}

SearchController::HighlightWords SearchController::highlight_words(std::int64_t file_id,
                                                                   std::uint32_t page) const {
  std::lock_guard lock(state_->mutex);
  const bool match_case = state_->options.case_sensitive;
  const bool exact = state_->options.exact_words;
  std::optional<viewer::PageHitWords> hit;
  for (const auto& h : state_->results) {
    if (h.file_id != file_id || h.page_num != page) continue;
    hit = viewer::PageHitWords{h.snippet, h.extra_terms};
    break;
  }
  return {viewer::page_highlight_terms(state_->query, hit, state_->rows.extra_highlight_words,
                                       match_case, exact),
          match_case, exact};
}

std::uint64_t SearchController::runs() const { return task_->runs.load(); }

void SearchController::send(SearchTrigger trigger) {
  // A quiet refresh keeps what is on display; any other search makes it out of date.
  if (trigger != SearchTrigger::Quiet) view_.set_search_answer_pending(true);
  {
    std::lock_guard lock(task_->mutex);
    if (!task_->pending || *task_->pending < trigger) task_->pending = trigger;
  }
  task_->wake.notify_one();
}

void SearchController::raise_revision_locked() {
  ++state_->revision;
  if (state_->running_revision != 0 && state_->running_revision != state_->revision &&
      state_->running_cancel) {
    state_->running_cancel->cancel();
  }
}

void SearchController::run_task(std::stop_token stop) {
  while (true) {
    SearchTrigger trigger;
    {
      std::unique_lock lock(task_->mutex);
      if (!task_->wake.wait(lock, stop, [&] { return task_->pending.has_value(); })) return;
      trigger = *task_->pending;
      task_->pending.reset();
    }
    ++task_->runs;
    run_pipeline(trigger);
  }
}

// --- the window's callbacks ---------------------------------------------------------------------

void SearchController::edit_query(const std::string& text) {
  {
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    if (s.query != text) {
      s.include_weaker = false;
      s.rows.extra_highlight_words.clear();
      s.dismissed_keys.clear();
      s.rows.all_pages_files.clear();
    }
    s.query = text;
    raise_revision_locked();
  }
  view_.set_search_running(false);
  view_.set_search_answer_pending(false);
  task_->chips = build_query_chips(text, {});
  view_.set_query(text, task_->chips, query_has_no_terms(query::parse_query(text)));

  const std::uint64_t generation = ++task_->suggestion_generation;
  backend_.interrupt_suggestion();
  if (unicode::trim(text).empty()) {
    {
      std::lock_guard lock(task_->side_mutex);
      task_->suggestion.reset();
    }
    view_.clear_completion();
    return;
  }
  {
    std::lock_guard lock(task_->side_mutex);
    task_->suggestion = {text, generation};
    task_->suggestion_due = std::chrono::steady_clock::now() + options_.suggestion_pause;
  }
  task_->side_wake.notify_one();
}

void SearchController::trigger_search() {
  const std::string text = view_.query_text();
  {
    std::lock_guard lock(state_->mutex);
    state_->query = text;
    raise_revision_locked();
  }
  send(SearchTrigger::NewQuery);
}

void SearchController::remember_recent_search() { record_search_history(); }

void SearchController::clear_search() {
  {
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    s.query.clear();
    raise_revision_locked();
    s.published_revision = 0;
    s.results.clear();
    s.published_rows.clear();
    s.rows.collapsed_files.clear();
    s.rows.all_pages_files.clear();
    s.rows.extra_highlight_words.clear();
    s.rows.file_titles.clear();
    s.dismissed_keys.clear();
    s.scope = {};
  }
  ++task_->suggestion_generation;
  backend_.interrupt_suggestion();
  task_->chips.clear();
  view_.set_query("", {}, true);
  ResultsUpdate update;
  update.rows = std::vector<ResultRow>{};
  view_.set_results(update);
  view_.clear_completion();
  view_.set_scope({});
  view_.clear_find_state();
}

void SearchController::submit_query(int step) {
  const std::string text = view_.query_text();
  if (unicode::trim(text).empty()) return;
  bool changed = false;
  bool can_step = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->query != text) {
      state_->query = text;
      raise_revision_locked();
      changed = true;
    } else {
      can_step = state_->published_revision == state_->revision && !state_->results.empty();
    }
  }
  if (changed) {
    view_.set_current_tab(0);
    send(SearchTrigger::NewQuery);
    record_search_history();
  } else if (can_step) {
    view_.set_current_tab(0);
    open_adjacent_hit(step);
  }
}

void SearchController::step_result(int step) { open_adjacent_hit(step); }

void SearchController::open_adjacent_hit(int step) {
  std::optional<HitPage> shown;
  if (auto doc = view_.active_document()) shown = HitPage{doc->file_id, doc->page};
  std::optional<query::SearchHit> hit;
  {
    std::lock_guard lock(state_->mutex);
    if (auto at = choose_adjacent_hit(state_->results, state_->rows, shown, step)) {
      hit = state_->results[*at];
    }
  }
  if (hit) open_chosen_hit(*hit);
}

void SearchController::open_chosen_hit(const query::SearchHit& hit) {
  view_.open_hit(hit);
  view_.note_recent_pdf(hit.path.path);
  record_search_history();
}

void SearchController::show_weaker_matches() {
  {
    std::lock_guard lock(state_->mutex);
    state_->include_weaker = true;
  }
  send(SearchTrigger::Quiet);
}

void SearchController::refresh_quietly() { send(SearchTrigger::Quiet); }

void SearchController::rerun() {
  {
    std::lock_guard lock(state_->mutex);
    raise_revision_locked();
  }
  send(SearchTrigger::Rerun);
}

void SearchController::start_embedder_warmup() {
  {
    std::lock_guard lock(task_->side_mutex);
    task_->jobs.push_back([this] {
      backend_.warm_up();
      mem::log_memory_use("embedder warm");
    });
  }
  task_->side_wake.notify_one();
}

void SearchController::apply_refine_filters() {
  const RefineChoices choices = view_.refine_choices();
  auto filters = build_refine_filters(choices, std::time(nullptr));
  {
    std::lock_guard lock(state_->mutex);
    state_->filters = std::move(filters);
    state_->newest_first = choices.sort == 1;
    raise_revision_locked();
  }
  send(SearchTrigger::Rerun);
}

void SearchController::toggle_result_expanded(std::int64_t file_id) {
  rebuild_row(file_id, [&] {
    auto& collapsed = state_->rows.collapsed_files;
    if (!collapsed.erase(file_id)) collapsed.insert(file_id);
  });
}

void SearchController::show_more_result_pages(std::int64_t file_id) {
  rebuild_row(file_id, [&] { state_->rows.all_pages_files.insert(file_id); });
}

void SearchController::rebuild_row(std::int64_t file_id, const std::function<void()>& change) {
  std::optional<ResultRow> row;
  {
    std::lock_guard lock(state_->mutex);
    change();
    row = build_file_row(state_->results, file_id, state_->rows);
  }
  if (row && view_.replace_row(*row)) return;
  // No row of that file on display: every row is built anew.
  std::vector<ResultRow> rows;
  {
    std::lock_guard lock(state_->mutex);
    rows = build_result_rows(state_->results, state_->rows);
  }
  view_.set_rows(rows);
}

void SearchController::open_page_hit(std::int64_t file_id, int page) {
  std::optional<query::SearchHit> hit;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& h : state_->results) {
      if (h.file_id == file_id && static_cast<int>(h.page_num) == page) {
        hit = h;
        break;
      }
    }
  }
  if (hit) open_chosen_hit(*hit);
}

void SearchController::store_option(const std::function<void(SearchOptions&)>& change) {
  SearchOptions options;
  {
    std::lock_guard lock(state_->mutex);
    change(state_->options);
    options = state_->options;
    raise_revision_locked();
  }
  view_.set_option_mirrors(options);
  if (options_.save_options) options_.save_options(options);
  send(SearchTrigger::Rerun);
}

void SearchController::set_match_filename(bool on) {
  store_option([&](SearchOptions& o) { o.match_filename = on; });
}
void SearchController::set_case_sensitive(bool on) {
  store_option([&](SearchOptions& o) { o.case_sensitive = on; });
}
void SearchController::set_exact_words(bool on) {
  store_option([&](SearchOptions& o) { o.exact_words = on; });
}
void SearchController::set_max_results(int count) {
  store_option([&](SearchOptions& o) { o.max_results = std::max(count, 1); });
}
void SearchController::set_search_profile(int profile) {
  store_option([&](SearchOptions& o) { o.articles = profile == 1; });
}

void SearchController::remove_query_chip(int index) {
  if (index < 0) return;
  const auto& chips = task_->chips;
  if (static_cast<std::size_t>(index) < chips.size() && !chips[index].key.empty()) {
    {
      std::lock_guard lock(state_->mutex);
      auto& keys = state_->dismissed_keys;
      if (std::find(keys.begin(), keys.end(), chips[index].key) == keys.end()) {
        keys.push_back(chips[index].key);
      }
      raise_revision_locked();
    }
    send(SearchTrigger::Rerun);
    return;
  }
  if (auto edit = remove_typed_part(view_.query_text(), index)) {
    view_.set_search_field_text(*edit, true);
  }
}

void SearchController::insert_query_example(const std::string& kind) {
  const auto edited = query::add_query_example(view_.query_text(), kind);
  view_.set_search_field_text(to_field_edit(edited), kind == "range" || kind == "atmost");
}

void SearchController::apply_value_filter(const std::string& min, const std::string& max,
                                          const std::string& unit) {
  auto clause = query::check_range_dialog_input(min, max, unit);
  if (!clause) {
    view_.set_value_filter(min, max, unit, clause.error());
    return;
  }
  view_.set_value_filter("", "", "", "");
  view_.set_search_field_text(append_query_clause(view_.query_text(), *clause), true);
}

void SearchController::set_search_scope(SearchScope scope) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->scope == scope) return;
    state_->scope = scope;
    raise_revision_locked();
  }
  view_.set_scope(scope);
  send(SearchTrigger::Rerun);
}

void SearchController::search_everywhere() { set_search_scope({}); }

void SearchController::search_in_open_pdf() {
  const auto doc = view_.active_document();
  if (!doc) {
    view_.show_toast("Open a PDF first, then search inside it");
    return;
  }
  set_search_scope(make_pdf_scope(doc->name, doc->path, doc->file_id));
}

std::optional<SearchScope> SearchController::scope_from_result_file(std::int64_t file_id) {
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& hit : state_->results) {
      if (hit.file_id == file_id) return make_pdf_scope(hit.file_name, hit.path.path, file_id);
    }
  }
  if (auto doc = view_.document_showing(file_id)) {
    return make_pdf_scope(doc->name, doc->path, file_id);
  }
  return std::nullopt;
}

void SearchController::search_in_result_pdf(std::int64_t file_id) {
  if (auto scope = scope_from_result_file(file_id)) set_search_scope(std::move(*scope));
}

void SearchController::search_in_result_folder(std::int64_t file_id) {
  const auto scope = scope_from_result_file(file_id);
  if (!scope) return;
  const auto parent = scope->path.path.parent_path();
  if (parent.empty()) return;
  set_search_scope(make_folder_scope(parent));
}

void SearchController::set_indexed_folders(std::vector<std::filesystem::path> roots,
                                           std::vector<std::filesystem::path> exclude_roots) {
  options_.roots = std::move(roots);
  options_.exclude_roots = std::move(exclude_roots);
}

void SearchController::search_in_picked_folder(const std::filesystem::path& folder) {
  const auto key = platform::make_path_key(folder).key;
  const auto within = [&](const std::vector<std::filesystem::path>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
      return !root.empty() &&
             platform::check_path_key_within(key, platform::make_path_key(root).key);
    });
  };
  if (!within(options_.roots)) {
    view_.show_toast("That folder isn't one of your indexed folders");
    return;
  }
  if (within(options_.exclude_roots)) {
    view_.show_toast("That folder is excluded from the index");
    return;
  }
  set_search_scope(make_folder_scope(folder));
}

void SearchController::search_in_library_file(const std::filesystem::path& path) {
  {
    std::lock_guard lock(task_->side_mutex);
    task_->jobs.push_back([this, path] {
      auto found = backend_.find_file(path);
      options_.post([this, alive = std::weak_ptr(task_->alive), path, found = std::move(found)] {
        if (alive.expired()) return;
        if (!found || !*found) {
          view_.show_toast("That PDF is no longer in the index");
          return;
        }
        set_search_scope(make_pdf_scope((*found)->second, path, (*found)->first));
        view_.set_current_tab(0);
      });
    });
  }
  task_->side_wake.notify_one();
}

// --- history and the side task
// --------------------------------------------------------------------

void SearchController::record_search_history() {
  std::string text;
  {
    std::lock_guard lock(state_->mutex);
    text = trimmed(state_->query);
  }
  if (text.empty()) return;
  config::SearchHistory copy;
  {
    std::lock_guard lock(state_->history_mutex);
    auto& patterns = state_->history.patterns;
    if (!patterns.empty() && patterns.front() == text) return;
    config::push_recent_search(patterns, text);
    copy = state_->history;
  }
  view_.set_recent_searches(copy.patterns);
  save_history(std::move(copy));
}

void SearchController::save_history(config::SearchHistory history) {
  if (options_.history_dir.empty()) return;
  const std::uint64_t generation = ++task_->history_generation;
  {
    std::lock_guard lock(task_->side_mutex);
    task_->jobs.push_back([this, generation, history = std::move(history)] {
      // A newer change has its own job, which writes.
      if (task_->history_generation.load() != generation) return;
      write_history(history, generation);
    });
  }
  task_->side_wake.notify_one();
}

void SearchController::write_history(const config::SearchHistory& history,
                                     std::uint64_t generation) {
  config::AppFolders folders;
  folders.config_dir = options_.history_dir;
  auto r = config::save_search_history(folders, history);
  if (r) {
    task_->history_written.store(generation);
  } else {
    logger()->warn("failed to save search history: {}", r.error().message);
  }
  if (options_.history_saved) options_.history_saved(r);
}

void SearchController::run_side_task(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::function<void()> job;
    std::optional<std::pair<std::string, std::uint64_t>> suggestion;
    {
      std::unique_lock lock(task_->side_mutex);
      while (!stop.stop_requested() && task_->jobs.empty()) {
        if (!task_->suggestion) {
          task_->side_wake.wait(
              lock, stop, [&] { return !task_->jobs.empty() || task_->suggestion.has_value(); });
          continue;
        }
        if (std::chrono::steady_clock::now() >= task_->suggestion_due) break;
        // A newer keystroke moves the deadline; wait again for the pause.
        task_->side_wake.wait_until(lock, stop, task_->suggestion_due,
                                    [&] { return !task_->jobs.empty(); });
      }
      if (stop.stop_requested()) return;
      if (!task_->jobs.empty()) {
        job = std::move(task_->jobs.front());
        task_->jobs.pop_front();
      } else {
        suggestion = std::move(task_->suggestion);
        task_->suggestion.reset();
      }
    }
    if (job) {
      job();
      continue;
    }
    if (!suggestion) continue;
    const auto& [text, generation] = *suggestion;
    if (task_->suggestion_generation.load() != generation) continue;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->query != text) continue;
    }
    auto completion = backend_.suggest(text);
    if (!completion) continue;
    if (task_->suggestion_generation.load() != generation) continue;
    options_.post(
        [this, alive = std::weak_ptr(task_->alive), text, suffix = completion->value_or("")] {
          if (alive.expired() || view_.query_text() != text) return;
          view_.set_completion(
              {text, static_cast<int>(query::utf8_to_utf16_offset(text, text.size())), suffix});
        });
  }
}

}  // namespace vorn::app
