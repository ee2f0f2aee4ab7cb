#include "app/controller/settings_window.h"

#include <QString>
#include <string>

#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/search.h"
#include "core/db/connection.h"
#include "core/engine/engine.h"

namespace vorn::app {

std::unique_ptr<SettingsJobs> make_settings_jobs(Controller& c, engine::Engine& engine,
                                                 config::AppFolders folders,
                                                 config::AppSettings initial) {
  SettingsJobs::Hooks hooks;
  hooks.adopt = [&engine](const config::AppSettings& s) { engine.update_settings(s); };
  // Settings that silently fail to reach the disk would be lost at the next start: the user is
  // told, once until a save works again.
  SettingsWriter writer =
      [&c, write = settings_file_writer(std::move(folders))](const config::AppSettings& settings) {
        Result<void> saved = write(settings);
        c.report_save("settings", config::kSettingsFileName, saved);
        return saved;
      };
  return std::make_unique<SettingsJobs>(std::move(initial), std::move(writer), std::move(hooks));
}

QStringList folder_rows(const std::vector<std::filesystem::path>& folders) {
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(folders.size()));
  for (const auto& f : folders) rows.push_back(QString::fromStdString(f.string()));
  return rows;
}

void show_folder_lists(WindowState& state, const config::AppSettings& settings) {
  state.set_indexed_folders(folder_rows(settings.roots));
  state.set_excluded_folders(folder_rows(settings.exclude_roots));
}

void refresh_meaning_model_ready(Controller& c) {
  engine::Engine& engine = *c.engine();
  c.run_blocking([&c, &engine] {
    const bool ready = engine.model_status().usable();
    c.ui_post([&c, ready] { c.state().set_meaning_model_ready(ready); });
  });
}

void follow_meaning_setting(Controller& c, bool on, bool rerun) {
  SettingsJobs* jobs = c.settings_jobs();
  c.run_blocking([&c, jobs, on, rerun] {
    jobs->flush();
    c.ui_post([&c, on, rerun] {
      refresh_meaning_model_ready(c);
      auto* search = find_search_controller(c);
      if (search && on) search->start_embedder_warmup();
      if (search && rerun) search->rerun();
    });
  });
}

Result<void> with_index_reader(engine::Engine& engine,
                               const std::function<Result<void>(db::Connection&)>& read) {
  auto conn = db::open_read_only_index_db(engine.index_path());
  if (!conn) return make_error(conn.error().message);
  return read(*conn);
}

}  // namespace vorn::app
