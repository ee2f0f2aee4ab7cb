#include "app/controller/ui_startup.h"

#include <QCoreApplication>
#include <QStringList>

#include "app/controller/context.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/update.h"
#include "core/config/candidate_folders.h"
#include "core/indexer/handle.h"

namespace vorn::app {

namespace {

constexpr const char* kLibraryText =
    "VornPdf is rescanning your PDFs in the background to improve search results. You can keep "
    "searching while it works.";

}  // namespace

std::vector<config::FolderSuggestion> onboarding_candidates(
    std::vector<config::FolderSuggestion> suggestions,
    const std::vector<std::filesystem::path>& roots) {
  for (const auto& root : roots) {
    bool listed = false;
    for (auto& suggestion : suggestions) {
      if (indexer::same_folder_path(suggestion.path, root)) {
        suggestion.selected = true;
        listed = true;
      }
    }
    if (listed) continue;
    const std::filesystem::path name =
        root.filename().empty() ? root.parent_path().filename() : root.filename();
    suggestions.push_back({root, name.empty() ? root.string() : name.string(), true});
  }
  return suggestions;
}

bool resolve_dark_theme(config::ThemeMode mode, bool system_dark) {
  switch (mode) {
    case config::ThemeMode::Light:
      return false;
    case config::ThemeMode::Dark:
      return true;
    case config::ThemeMode::System:
      break;
  }
  return system_dark;
}

void finish_ui_startup(Controller& controller, const config::AppSettings& settings,
                       std::optional<std::int64_t> outdated_files) {
  WindowState& s = controller.state();
  s.set_match_filename_mirror(settings.match_filename);
  s.set_case_sensitive_mirror(settings.case_sensitive);
  s.set_exact_words_mirror(settings.exact_words);
  s.set_max_results_mirror(static_cast<int>(settings.max_results));
  s.set_preview_visible_mirror(settings.preview_visible);
  s.set_ocr_enabled_mirror(settings.ocr_enabled);

  s.set_theme_choice(static_cast<int>(settings.theme));
  s.set_dark_theme_active(resolve_dark_theme(settings.theme, controller.system_theme_dark()));

  s.set_show_mascot_mirror(settings.show_mascot);
  s.set_show_tips_mirror(settings.show_tips);
  s.set_use_command_key(false);
  s.set_modifier_key_label(QStringLiteral("Ctrl"));

  const QString exe = QCoreApplication::applicationFilePath();
  s.set_lookup_command_text(exe.isEmpty() ? QStringLiteral("vornpdf --query-clipboard")
                                          : QStringLiteral("\"%1\" --query-clipboard").arg(exe));
  s.set_lookup_hint_text(QString::fromUtf8(kLookupHint));
  s.set_ocr_notice_dismissed_mirror(settings.ocr_notice_dismissed);

  show_folder_lists(s, settings);

  s.set_meaning_offered(true);
  s.set_semantic_enabled_mirror(settings.semantic_enabled);
  s.set_search_profile_choice(static_cast<int>(settings.search_profile));
  s.set_keep_in_tray_mirror(settings.keep_in_tray);
  s.set_launch_at_login_offered(true);
  s.set_launch_at_login_mirror(settings.launch_at_login);
  s.set_external_viewer_choice(static_cast<int>(settings.external_viewer));
  s.set_custom_viewer_path_text(QString::fromStdString(settings.custom_viewer_path));
  s.set_custom_viewer_args_text(QString::fromStdString(settings.custom_viewer_args));
  s.set_check_updates_mirror(settings.check_updates);
  s.set_app_version_text(QString::fromLatin1(kAppVersion));
  // Self-update: "Download" or "Update", the previous update's failure, the silent check.
  apply_update_state_at_start(controller, settings.check_updates && settings.first_run_completed);

  QList<CandidateFolder> candidates;
  for (const auto& suggestion :
       onboarding_candidates(config::list_candidate_folders(), settings.roots)) {
    candidates.append({QString::fromStdString(suggestion.label),
                       QString::fromStdString(suggestion.path.string()), suggestion.selected});
  }
  s.checked_folders()->set_rows(candidates);
  int checked = 0;
  for (const auto& row : candidates) checked += row.checked ? 1 : 0;
  s.set_checked_folder_count(checked);
  s.set_onboarding_visible(!settings.first_run_completed);
  if (outdated_files) show_start_notice(s, settings, outdated_files);
}

void show_start_notice(WindowState& s, const config::AppSettings& settings,
                       std::optional<std::int64_t> outdated_files) {
  // The other notices wait for a later start.
  if (s.notice_visible() && s.notice_kind() == QLatin1String(kSettingsSetAsideKind)) return;
  // Notices: a new version on a known installation says what changed; an index read by an older
  // extractor is being brought up to date.
  const bool library_due = outdated_files && *outdated_files > 0 &&
                           settings.reindex_notice_version < kReindexNoticeVersion;
  const bool new_version = settings.last_version != kAppVersion;
  if (new_version && settings.first_run_completed) {
    QString body = QStringLiteral("See what changed in this version.");
    if (library_due) body += QStringLiteral("\n\n") + QString::fromUtf8(kLibraryText);
    s.set_notice_kind(QStringLiteral("updated"));
    s.set_notice_title(QStringLiteral("Updated to VornPdf %1").arg(kAppVersion));
    s.set_notice_body(body);
    s.set_notice_button_text(QStringLiteral("Close"));
    s.set_notice_secondary_label(QStringLiteral("What’s new"));
    s.set_notice_visible(true);
  } else if (library_due) {
    s.set_notice_kind(QStringLiteral("reindex"));
    s.set_notice_title(QStringLiteral("Updating your library"));
    s.set_notice_body(QString::fromUtf8(kLibraryText));
    s.set_notice_visible(true);
  }
}

void show_settings_set_aside_notice(WindowState& s, const std::filesystem::path& backup) {
  const QString name = QString::fromStdString(backup.filename().string());
  const QString folder = QString::fromStdString(backup.parent_path().string());
  s.set_notice_kind(QString::fromLatin1(kSettingsSetAsideKind));
  s.set_notice_title(QStringLiteral("Your settings were set aside"));
  s.set_notice_body(QStringLiteral("settings.json could not be read, so VornPdf starts as on a "
                                   "first run. Nothing is lost: your earlier settings, with "
                                   "your folders, are kept as %1 in %2.")
                        .arg(name, folder));
  s.set_notice_button_text(QStringLiteral("Close"));
  s.set_notice_secondary_label(QString());
  s.set_notice_visible(true);
}

}  // namespace vorn::app
