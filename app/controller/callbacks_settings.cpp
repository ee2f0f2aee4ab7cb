// The handlers behind the settings panel: opening and closing it, the folder lists, the switches
// of the Search and App pages, the Index page (delete, diagnostics, skipped PDFs) and the
// notices. Every change goes through the settings job; slow work (the index, files, the
// clipboard report) runs on the blocking pool and comes back through ui_post.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/add_folder.h"
#include "app/controller/clipboard.h"
#include "app/controller/context.h"
#include "app/controller/delete_index.h"
#include "app/controller/diagnostics.h"
#include "app/controller/pickers.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/query_chips.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/shell_integration.h"
#include "app/controller/skipped.h"
#include "core/config/app_folders.h"
#include "core/engine/engine.h"
#include "core/log/log.h"
#include "core/text/text_functions.h"

namespace vorn::app {

namespace {

namespace fs = std::filesystem;
using config::AppSettings;

QString text(std::string_view s) { return QString::fromUtf8(s.data(), s.size()); }

void open_settings(Controller& c) {
  const auto settings = c.settings_jobs()->snapshot();
  WindowState& s = c.state();
  show_folder_lists(s, *settings);
  s.set_ocr_enabled_mirror(settings->ocr_enabled);
  // The counters as the status loop last published them; a negative one counts as 0.
  const auto count = [](int n) { return static_cast<std::uint64_t>(std::max(n, 0)); };
  s.set_index_summary_text(QString::fromStdString(
      format_pdf_count(count(s.indexed_file_count()), count(s.unreadable_file_count()),
                       count(s.encrypted_file_count()))));
  s.set_settings_open(true);
}

void close_settings(Controller& c) {
  c.state().set_settings_open(false);
  // One rescan for the folder changes made while the panel was open, none without one.
  if (c.settings_jobs()->take_folders_changed()) c.engine()->request_rescan();
}

void remove_folder(Controller& c, int index) {
  const AppSettings stored = c.settings_jobs()->apply(settings_edit::remove_root(index));
  c.state().set_indexed_folders(folder_rows(stored.roots));
  c.engine()->request_rescan();
}

void remove_excluded_folder(Controller& c, int index) {
  const AppSettings stored = c.settings_jobs()->apply(settings_edit::remove_excluded_root(index));
  c.state().set_excluded_folders(folder_rows(stored.exclude_roots));
  c.engine()->request_rescan();
}

void exclude_folder(Controller& c) {
  pickers(c).choose_folder(kExcludeFolderTitle, [&c](std::optional<fs::path> folder) {
    if (!folder) return;  // cancelled: nothing changes
    const AppSettings stored =
        c.settings_jobs()->apply(settings_edit::add_excluded_root(std::move(*folder)));
    c.engine()->request_rescan();
    c.state().set_excluded_folders(folder_rows(stored.exclude_roots));
  });
}

void set_ocr_enabled(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::ocr_enabled, on));
  c.state().set_ocr_enabled_mirror(stored.ocr_enabled);
}

void set_semantic_enabled(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::semantic_enabled, on));
  c.state().set_semantic_enabled_mirror(stored.semantic_enabled);
  // The model row says at once what happens now, the download first of all.
  if (stored.semantic_enabled) c.note_meaning_switched_on();
  // The current search runs again, now with or without meaning.
  follow_meaning_setting(c, stored.semantic_enabled, /*rerun=*/true);
}

void view_skipped_files(Controller& c) {
  engine::Engine& engine = *c.engine();
  c.run_blocking([&c, &engine] {
    std::vector<db::ProblemFile> rows;
    bool opened = false;
    auto read = with_index_reader(engine, [&](db::Connection& conn) -> Result<void> {
      opened = true;
      auto listed = read_skipped_files(conn);
      if (!listed) return std::unexpected(listed.error());
      rows = std::move(*listed);
      return {};
    });
    if (!read) {
      // The dialog stays as it was. A failed listing says what failed already; an index that
      // could not be opened gets the same words.
      const QString message = QString::fromStdString(read.error().message);
      c.post_toast(opened ? message : text(kSkippedReadFailedToast) + message);
      return;
    }
    QList<SkippedFileItem> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows) {
      items.push_back({QString::fromStdString(text::blank_control_chars(r.file_name)),
                       QString::fromStdString(r.display_path),
                       QString::fromStdString(plain_skip_reason(r)), r.encrypted});
    }
    c.ui_post([&c, items = std::move(items)] {
      c.state().skipped_files()->set_rows(items);
      c.state().set_skipped_dialog_visible(true);
    });
  });
}

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  return home ? fs::path(home) : fs::path();
}

void copy_diagnostics(Controller& c) {
  engine::Engine& engine = *c.engine();
  c.run_blocking([&c, &engine, settings = c.settings_jobs()->snapshot()] {
    DiagnosticsPaths paths;
    paths.database = engine.index_path();
    paths.app_log = config::get_main_log_path(c.folders());
    paths.worker_log = config::get_worker_log_path(c.folders());
    const auto model = engine.model_status().model;
    std::string report;
    // An index that cannot be opened leaves its counts at 0: the report is still worth having.
    auto read = with_index_reader(engine, [&](db::Connection& conn) -> Result<void> {
      report = format_diagnostics_report(collect_diagnostics(&conn, paths, *settings, model),
                                         home_folder());
      return {};
    });
    if (!read) {
      report = format_diagnostics_report(collect_diagnostics(nullptr, paths, *settings, model),
                                         home_folder());
    }
    c.ui_post([&c, report = std::move(report)] {
      write_clipboard_text(report);
      c.show_toast(text(kDiagnosticsCopiedToast));
    });
  });
}

void copy_lookup_command(Controller& c) {
  write_clipboard_text(c.state().lookup_command_text().toStdString());
  c.show_toast(QStringLiteral("Command copied"));
}

void dismiss_reindex_notice(Controller& c, const QString& kind) {
  if (kind != QStringLiteral("reindex") && kind != QStringLiteral("updated")) return;
  c.settings_jobs()->apply(settings_edit::reindex_notice_seen());
}

void dismiss_ocr_notice(Controller& c) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::ocr_notice_dismissed, true));
  c.state().set_ocr_notice_dismissed_mirror(stored.ocr_notice_dismissed);
}

void set_keep_in_tray(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::keep_in_tray, on));
  c.state().set_keep_in_tray_mirror(stored.keep_in_tray);
}

void set_launch_at_login(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::launch_at_login, on));
  c.state().set_launch_at_login_mirror(stored.launch_at_login);
  apply_launch_at_login(c, stored.launch_at_login);
}

void rescan_now(Controller& c) { c.engine()->request_rescan(); }

void retry_model_download(Controller& c) {
  // Noted first, so that the attempt's outcome is shown after it.
  c.note_download_retry();
  c.engine()->retry_model_download();
}

void add_folder(Controller& c) {
  pickers(c).choose_folder(kAddFolderTitle, [&c](std::optional<fs::path> folder) {
    if (folder) add_index_folder(c, *folder);
  });
}

}  // namespace

void install_settings_callbacks(Controller& c) {
  WindowBridge& b = c.bridge();
  b.on_open_settings(when_attached(c, &open_settings));
  b.on_close_settings(when_attached(c, &close_settings));
  b.on_add_folder(when_attached(c, &add_folder));
  b.on_remove_folder(when_attached(c, &remove_folder));
  b.on_exclude_folder(when_attached(c, &exclude_folder));
  b.on_remove_excluded_folder(when_attached(c, &remove_excluded_folder));
  b.on_rescan_now(when_attached(c, &rescan_now));
  b.on_delete_index(when_attached(c, &delete_index));
  b.on_view_skipped_files(when_attached(c, &view_skipped_files));
  b.on_copy_diagnostics(when_attached(c, &copy_diagnostics));
  b.on_copy_lookup_command([&c] { copy_lookup_command(c); });
  b.on_set_ocr_enabled(when_attached(c, &set_ocr_enabled));
  b.on_set_semantic_enabled(when_attached(c, &set_semantic_enabled));
  b.on_retry_model_download(when_attached(c, &retry_model_download));
  b.on_set_keep_in_tray(when_attached(c, &set_keep_in_tray));
  b.on_set_launch_at_login(when_attached(c, &set_launch_at_login));
  b.on_dismiss_reindex_notice(when_attached(c, &dismiss_reindex_notice));
  b.on_dismiss_ocr_notice(when_attached(c, &dismiss_ocr_notice));
}

}  // namespace vorn::app
