#include "app/controller/settings_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <climits>

#include "app/controller/context.h"
#include "app/controller/qt/window_state_gen.h"
#include "core/db/connection.h"
#include "core/engine/engine.h"
#include "core/log/log.h"

namespace vorn::app {

namespace {

// Kept beside the window state, found by name: it has no meta-object of its own to be found by
// type.
class SettingsServices final : public QObject {
 public:
  static constexpr const char* kName = "vorn_settings_services";
  SettingsServices(QObject* parent, engine::Engine& e, SettingsJobs& j)
      : QObject(parent), engine(e), jobs(j) {
    setObjectName(kName);
  }
  engine::Engine& engine;
  SettingsJobs& jobs;
};

SettingsServices* find_services(Controller& c) {
  return static_cast<SettingsServices*>(
      c.state().findChild<QObject*>(SettingsServices::kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

std::unique_ptr<SettingsJobs> make_settings_jobs(Controller& c, engine::Engine& engine,
                                                 config::AppFolders folders,
                                                 config::AppSettings initial) {
  SettingsJobs::Hooks hooks;
  hooks.adopt = [&engine](const config::AppSettings& s) { engine.update_settings(s); };
  hooks.save_failed = [&c](const std::string& message) {
    // Settings that silently fail to reach the disk would be lost at the next start.
    c.ui_post([&c, message] {
      show_settings_toast(c, QString::fromStdString(std::string(kSaveFailedToast) + message));
    });
  };
  return std::make_unique<SettingsJobs>(std::move(initial),
                                        settings_file_writer(std::move(folders)), std::move(hooks));
}

void attach_settings_services(Controller& c, engine::Engine& engine, SettingsJobs& jobs) {
  delete find_services(c);
  new SettingsServices(&c.state(), engine, jobs);
}

bool has_settings_services(Controller& c) { return find_services(c) != nullptr; }

engine::Engine& engine_of(Controller& c) { return find_services(c)->engine; }

SettingsJobs& settings_jobs_of(Controller& c) { return find_services(c)->jobs; }

QStringList folder_rows(const std::vector<std::filesystem::path>& folders) {
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(folders.size()));
  for (const auto& f : folders) rows.push_back(QString::fromStdString(f.string()));
  return rows;
}

void refresh_meaning_model_ready(Controller& c) {
  engine::Engine& engine = engine_of(c);
  c.run_blocking([&c, &engine] {
    const bool ready = engine.model_status().usable();
    c.ui_post([&c, ready] { c.state().set_meaning_model_ready(ready); });
  });
}

void show_settings_toast(Controller& c, const QString& text) {
  WindowState& s = c.state();
  s.set_toast_text(text);
  s.set_toast_serial(s.toast_serial() == INT_MAX ? 1 : s.toast_serial() + 1);
}

Result<void> with_index_reader(engine::Engine& engine,
                               const std::function<Result<void>(db::Connection&)>& read) {
  auto conn = db::open_read_only_index_db(engine.index_path());
  if (!conn) return make_error(conn.error().message);
  return read(*conn);
}

Result<void> copy_text_to_clipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return make_error("no clipboard in this session");
  clipboard->setText(text);
  return {};
}

}  // namespace vorn::app
