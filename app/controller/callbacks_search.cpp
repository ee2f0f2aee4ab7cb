// The search area's window callbacks: the search field, its options, the refine panel, the
// results list and the scope. The window's state and models are written here, on the GUI thread;
// the search itself runs in the SearchController's tasks.
#include <QCoreApplication>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "app/controller/context.h"
#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/search.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/viewer_access.h"
#include "core/config/lists.h"
#include "core/db/paths.h"
#include "core/engine/engine.h"
#include "core/log/log.h"
#include "core/platform/folders.h"

namespace vorn::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QString& text) { return text.toStdString(); }

PageHitData to_row(const PageHit& p) {
  PageHitData out;
  out.file_name = qs(p.file_name);
  out.region_label = qs(p.region_label);
  out.section_title = qs(p.section_title);
  out.parent_section = qs(p.parent_section);
  out.missing_text = qs(p.missing_text);
  out.page_range_text = qs(p.page_range_text);
  out.folder = qs(p.folder);
  out.path = qs(p.path);
  out.snippet_text = qs(p.snippet_text);
  out.snippet_dark = qs(p.snippet_dark);
  out.snippet_light = qs(p.snippet_light);
  out.file_id = p.file_id;
  out.page = p.page;
  out.score = p.score;
  out.from_ocr = p.from_ocr;
  return out;
}

ResultRowData to_row(const ResultRow& r) {
  ResultRowData out;
  out.name = qs(r.name);
  out.location = qs(r.location);
  out.pages.reserve(static_cast<qsizetype>(r.pages.size()));
  for (const auto& p : r.pages) out.pages.push_back(to_row(p));
  out.file_id = r.file_id;
  out.page_hit_count = r.page_hit_count;
  out.hidden_page_count = r.hidden_page_count;
  out.collapsed = r.collapsed;
  out.more_pages = r.more_pages;
  return out;
}

QList<ResultRowData> to_rows(const std::vector<ResultRow>& rows) {
  QList<ResultRowData> out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& r : rows) out.push_back(to_row(r));
  return out;
}

QList<QueryChipData> to_rows(const std::vector<QueryChip>& chips) {
  QList<QueryChipData> out;
  for (const auto& c : chips) out.push_back({qs(c.key), qs(c.label), qs(c.text), c.plain_term});
  return out;
}

std::optional<OpenDocument> document_of(const PaneView* pane) {
  if (!pane) return std::nullopt;
  const PaneViewState& s = pane->read();
  if (s.source_path.isEmpty()) return std::nullopt;
  const std::filesystem::path path = ss(s.source_path);
  return OpenDocument{db::path_file_name_text(path), path, s.file_id, s.page};
}

class WindowSearchView final : public SearchView {
 public:
  explicit WindowSearchView(Controller& c) : c_(c) {}

  std::string query_text() const override { return ss(state().query_text()); }
  std::optional<OpenDocument> active_document() const override {
    return document_of(state().active_pane() == 1 ? state().pane_view_compare()
                                                  : state().pane_view_main());
  }
  bool closed_over_file(const std::filesystem::path& path) const override {
    const ViewerAccess* viewer = c_.viewer();
    return viewer && viewer->closed_over_file(path);
  }
  std::optional<OpenDocument> document_showing(std::int64_t file_id) const override {
    for (const PaneView* pane : {state().pane_view_main(), state().pane_view_compare()}) {
      auto doc = document_of(pane);
      if (doc && doc->file_id == file_id) return doc;
    }
    return std::nullopt;
  }
  RefineChoices refine_choices() const override {
    const auto& s = state();
    return {s.refine_modified_choice(), s.refine_created_choice(), s.refine_pages_choice(),
            s.refine_size_choice(),     s.refine_sort_choice(),    ss(s.refine_author())};
  }
  IndexActivity index_activity() const override {
    const auto& s = state();
    return {s.folder_scan_running() || s.pdf_reading_running() || s.index_upgrade_running(),
            s.indexed_file_count(), s.ocr_waiting_pages(), s.ocr_enabled_mirror()};
  }

  void set_query(const std::string& text, const std::vector<QueryChip>& chips,
                 bool blank) override {
    state().set_query_text(qs(text));
    state().query_chips()->set_rows(to_rows(chips));
    state().set_query_blank(blank);
  }
  void set_search_running(bool running) override { state().set_search_running(running); }
  void set_search_answer_pending(bool pending) override {
    state().set_search_answer_pending(pending);
  }
  void set_results(const ResultsUpdate& u) override {
    auto& s = state();
    if (u.rows) s.result_rows()->set_rows(to_rows(*u.rows));
    s.query_chips()->set_rows(to_rows(u.chips));
    s.set_has_results(u.has_results);
    s.set_hidden_weak_match_count(u.hidden_weak_match_count);
    s.set_missing_words_text(qs(u.missing_words_text));
    s.set_results_header_text(qs(u.header_text));
    s.set_results_header_note(qs(u.header_note));
    if (u.no_results_hint) s.set_no_results_hint(qs(*u.no_results_hint));
    s.set_search_running(u.running);
    s.set_search_answer_pending(u.answer_pending);
  }
  void set_rows(const std::vector<ResultRow>& rows) override {
    state().result_rows()->set_rows(to_rows(rows));
  }
  bool replace_row(const ResultRow& row) override {
    auto* model = state().result_rows();
    const auto& rows = model->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (rows[i].file_id == row.file_id) {
        model->set_row(static_cast<int>(i), to_row(row));
        return true;
      }
    }
    return false;
  }
  void set_completion(const Completion& c) override {
    state().set_completion_prefix(qs(c.prefix));
    state().set_completion_prefix_length(c.prefix_length);
    state().set_completion_suffix(qs(c.suffix));
  }
  void clear_completion() override { state().set_completion_suffix({}); }
  void set_scope(const SearchScope& scope) override {
    auto& s = state();
    s.set_scope_kind(static_cast<int>(scope.kind));
    s.set_scope_name(qs(scope.name));
    s.set_scope_path(scope.kind == SearchScope::Kind::None
                         ? QString()
                         : qs(db::path_display_text(scope.path.path)));
    s.set_scope_id(scope.file_id);
  }
  void set_recent_searches(const std::vector<std::string>& searches) override {
    QStringList list;
    for (const auto& s : searches) list.push_back(qs(s));
    state().set_recent_searches(list);
  }
  void set_search_field_text(const FieldEdit& edit, bool run) override {
    emit c_.bridge().set_search_field_text(qs(edit.text), edit.selection_start, edit.selection_end,
                                           run);
  }
  void set_value_filter(const std::string& min, const std::string& max, const std::string& unit,
                        const std::string& message) override {
    auto& s = state();
    s.set_value_filter_min_text(qs(min));
    s.set_value_filter_max_text(qs(max));
    s.set_value_filter_unit_text(qs(unit));
    s.set_value_filter_message(qs(message));
  }
  void set_option_mirrors(const SearchOptions& o) override {
    auto& s = state();
    s.set_match_filename_mirror(o.match_filename);
    s.set_case_sensitive_mirror(o.case_sensitive);
    s.set_exact_words_mirror(o.exact_words);
    s.set_max_results_mirror(static_cast<int>(o.max_results));
    s.set_search_profile_choice(o.articles ? 1 : 0);
  }
  void set_current_tab(int tab) override { state().set_current_tab(tab); }
  void show_toast(const std::string& text) override { c_.show_toast(qs(text)); }
  // The hit opens in the active pane with its text to find (or its figure pointed out).
  void open_hit(const query::SearchHit& hit) override {
    if (ViewerAccess* viewer = c_.viewer()) viewer->open_hit(hit, preview_target_of(hit));
  }
  void note_recent_pdf(const std::filesystem::path& path) override {
    if (ViewerAccess* viewer = c_.viewer()) viewer->note_recent(path);
  }
  void clear_find_state() override {
    if (ViewerAccess* viewer = c_.viewer()) viewer->clear_find_state();
  }
  void refresh_marks() override {
    if (ViewerAccess* viewer = c_.viewer()) viewer->refresh_marks();
  }

 private:
  WindowState& state() const { return c_.state(); }
  Controller& c_;
};

// Everything the search area keeps for the life of the window; a child of the window state, so
// it goes away with it (its tasks are joined first).
class SearchArea final : public QObject {
 public:
  SearchArea(Controller& c, engine::Engine& engine, SearchControllerOptions options)
      : QObject(&c.state()),
        engine(engine),
        view(c),
        backend(make_engine_search_backend(engine.search())) {
    setObjectName(QStringLiteral("search_area"));
    // Closures queue to this object: the search tasks are joined before it goes, and what is
    // still queued goes with it.
    options.post = [this](std::function<void()> fn) {
      QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    controller = std::make_shared<SearchController>(view, *backend, std::move(options));
  }
  ~SearchArea() override { controller.reset(); }

  engine::Engine& engine;
  WindowSearchView view;
  std::unique_ptr<SearchBackend> backend;
  std::shared_ptr<SearchController> controller;  // none once the application quits
};

SearchArea* find_area(Controller& c) {
  return c.state().findChild<SearchArea*>(QStringLiteral("search_area"),
                                          Qt::FindDirectChildrenOnly);
}

void choose_search_folder(SearchArea* area) {
  const auto roots = area->engine.settings().roots;
  const QString start = roots.empty() ? QString() : qs(roots.front().string());
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Search in a folder"), start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<SearchArea> alive(area);
  QObject::connect(dialog, &QFileDialog::fileSelected, area, [alive](const QString& folder) {
    if (!alive || folder.isEmpty()) return;
    // The settings may have changed since the start.
    const auto settings = alive->engine.settings();
    alive->controller->set_indexed_folders(settings.roots, settings.exclude_roots);
    alive->controller->search_in_picked_folder(ss(folder));
  });
  dialog->open();
}

}  // namespace

void attach_search_engine(Controller& c, engine::Engine& engine,
                          const std::filesystem::path& config_dir) {
  if (find_area(c)) return;
  const config::AppSettings settings =
      c.settings_jobs() ? *c.settings_jobs()->snapshot() : engine.settings();
  SearchControllerOptions options;
  options.history_dir = config_dir;
  if (!config_dir.empty()) options.history = config::load_search_history({config_dir, {}});
  options.history_saved = [&c](const Result<void>& saved) {
    c.report_save("recent searches", config::kHistoryFileName, saved);
  };
  options.options = {settings.match_filename, settings.case_sensitive, settings.exact_words,
                     settings.search_profile == config::SearchProfile::Articles,
                     static_cast<std::int64_t>(settings.max_results)};
  options.home = platform::home_dir();
  options.roots = settings.roots;
  options.exclude_roots = settings.exclude_roots;
  // The options are settings: they go through the settings job, so they outlive the process.
  options.save_options = [&c](const SearchOptions& o) {
    SettingsJobs* jobs = c.settings_jobs();
    if (!jobs) return;
    jobs->apply([o](config::AppSettings& s) {
      s.match_filename = o.match_filename;
      s.case_sensitive = o.case_sensitive;
      s.exact_words = o.exact_words;
      s.search_profile =
          o.articles ? config::SearchProfile::Articles : config::SearchProfile::Datasheets;
      s.max_results = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(o.max_results, 1, std::numeric_limits<std::uint32_t>::max()));
    });
  };
  const SearchOptions initial = options.options;
  auto* area = new SearchArea(c, engine, std::move(options));
  area->view.set_recent_searches(area->controller->recent_searches());
  area->view.set_option_mirrors(initial);
  // The embedder is warmed up by the start only when it shows the window (a start at login stays
  // in the tray without loading a model nobody may use), and when the model becomes ready.
  // The search tasks end before the engine they search goes (the controller stops it after the
  // event loop).
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, area,
                   [area] { area->controller.reset(); });
  c.on_shutdown([area = QPointer<SearchArea>(area)] {
    if (area) area->controller.reset();
  });
}

SearchController* find_search_controller(Controller& c) {
  auto* area = find_area(c);
  return area ? area->controller.get() : nullptr;
}

void install_search_callbacks(Controller& c) {
  if (c.engine()) attach_search_engine(c, *c.engine(), c.folders().config_dir);
  // Each handler reaches the search area at call time: it exists once an engine is attached.
  const auto with = [&c](auto&& fn) {
    return [&c, fn](auto&&... args) {
      auto* area = find_area(c);
      if (area && area->controller) fn(*area->controller, args...);
    };
  };
  auto& b = c.bridge();
  b.on_edit_query(with([](SearchController& s, const QString& text) { s.edit_query(ss(text)); }));
  b.on_trigger_search(with([](SearchController& s) { s.trigger_search(); }));
  b.on_remember_recent_search(with([](SearchController& s) { s.remember_recent_search(); }));
  b.on_clear_search(with([](SearchController& s) { s.clear_search(); }));
  b.on_submit_query(with([](SearchController& s, int step) { s.submit_query(step); }));
  b.on_remove_query_chip(with([](SearchController& s, int index) { s.remove_query_chip(index); }));
  b.on_insert_query_example(
      with([](SearchController& s, const QString& kind) { s.insert_query_example(ss(kind)); }));
  b.on_apply_value_filter(
      with([](SearchController& s, const QString& min, const QString& max, const QString& unit) {
        s.apply_value_filter(ss(min), ss(max), ss(unit));
      }));
  b.on_show_weaker_matches(with([](SearchController& s) { s.show_weaker_matches(); }));
  b.on_set_match_filename(with([](SearchController& s, bool on) { s.set_match_filename(on); }));
  b.on_set_case_sensitive(with([](SearchController& s, bool on) { s.set_case_sensitive(on); }));
  b.on_set_exact_words(with([](SearchController& s, bool on) { s.set_exact_words(on); }));
  b.on_search_everywhere(with([](SearchController& s) { s.search_everywhere(); }));
  b.on_search_in_open_pdf(with([](SearchController& s) { s.search_in_open_pdf(); }));
  b.on_search_in_result_pdf(
      with([](SearchController& s, qint64 id) { s.search_in_result_pdf(id); }));
  b.on_search_in_result_folder(
      with([](SearchController& s, qint64 id) { s.search_in_result_folder(id); }));
  b.on_choose_search_folder([&c] {
    auto* area = find_area(c);
    if (area && area->controller) choose_search_folder(area);
  });
  b.on_search_in_library_file(
      with([](SearchController& s, const QString& path) { s.search_in_library_file(ss(path)); }));
  b.on_step_result_pdf(with([](SearchController& s, int step) { s.step_result(step); }));
  b.on_apply_refine_filters(with([](SearchController& s) { s.apply_refine_filters(); }));
  b.on_toggle_result_expanded(
      with([](SearchController& s, qint64 id) { s.toggle_result_expanded(id); }));
  b.on_show_more_result_pages(
      with([](SearchController& s, qint64 id) { s.show_more_result_pages(id); }));
  b.on_open_page_hit(
      with([](SearchController& s, qint64 id, int page) { s.open_page_hit(id, page); }));
  b.on_set_search_profile(
      with([](SearchController& s, int profile) { s.set_search_profile(profile); }));
  b.on_set_max_results(with([](SearchController& s, int n) { s.set_max_results(n); }));
}

}  // namespace vorn::app
