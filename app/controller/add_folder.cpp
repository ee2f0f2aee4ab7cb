#include "app/controller/add_folder.h"

#include <algorithm>

#include "app/controller/context.h"
#include "app/controller/path_checks.h"
#include "app/controller/settings_window.h"
#include "app/controller/viewer_access.h"
#include "core/engine/engine.h"
#include "core/indexer/roots.h"
#include "core/platform/path_key.h"

namespace vorn::app {

namespace fs = std::filesystem;

namespace {

fs::path without_trailing_separator(fs::path path) {
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

std::string folder_name(const fs::path& folder) {
  const fs::path trimmed = without_trailing_separator(folder);
  const std::string name = trimmed.filename().string();
  return name.empty() ? folder.string() : name;
}

}  // namespace

FolderAddition plan_folder_addition(const config::AppSettings& current, const fs::path& folder) {
  FolderAddition out{current, {}};
  config::AppSettings& s = out.settings;
  const std::string key = platform::make_path_key(without_trailing_separator(folder)).key;

  // The folder itself stops being excluded; an excluded folder around it stays excluded, and the
  // folder is kept as a root of its own so that only its tree comes back.
  std::erase_if(s.exclude_roots, [&](const fs::path& excluded) {
    return platform::make_path_key(without_trailing_separator(excluded)).key == key;
  });

  std::vector<fs::path> roots = s.roots;
  roots.push_back(folder);
  s.roots = indexer::normalize_folder_roots(roots, indexer::compute_folder_path_keys(s));

  const auto same = std::find_if(s.roots.begin(), s.roots.end(), [&](const fs::path& root) {
    return without_trailing_separator(root) == without_trailing_separator(folder);
  });
  if (same != s.roots.end()) {
    out.toast = "Indexing " + folder_name(folder);
    return out;
  }
  const auto covering = std::find_if(s.roots.begin(), s.roots.end(), [&](const fs::path& root) {
    return platform::check_path_key_within(
        key, platform::make_path_key(without_trailing_separator(root)).key);
  });
  out.toast =
      "Already indexed as part of " + (covering != s.roots.end() ? *covering : folder).string();
  return out;
}

void add_index_folder(Controller& controller, const fs::path& folder) {
  if (!has_settings_services(controller)) return;
  std::string toast;
  const config::AppSettings stored =
      settings_jobs_of(controller).apply([&](config::AppSettings& settings) {
        FolderAddition plan = plan_folder_addition(settings, folder);
        settings = std::move(plan.settings);
        toast = std::move(plan.toast);
      });
  if (auto* engine = controller.engine()) engine->request_rescan();
  controller.show_toast(QString::fromStdString(toast));

  WindowState& state = controller.state();
  show_folder_lists(state, stored);
  if (state.onboarding_visible()) {
    QList<CandidateFolder> rows = state.checked_folders()->rows();
    const QString path = QString::fromStdString(folder.string());
    const bool listed = std::any_of(rows.begin(), rows.end(),
                                    [&](const CandidateFolder& row) { return row.path == path; });
    if (!listed) {
      rows.append({QString::fromStdString(folder_name(folder)), path, true});
      state.checked_folders()->set_rows(rows);
      state.set_checked_folder_count(state.checked_folder_count() + 1);
    }
  }
}

void handle_dropped_urls(Controller& controller, const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const fs::path path = url.toLocalFile().toStdString();
    controller.run_blocking([&controller, path] {
      const bool folder = is_directory_path(path);
      controller.ui_post([&controller, path, folder] {
        if (folder) {
          add_index_folder(controller, path);
        } else if (QString::fromStdString(path.extension().string())
                       .compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0) {
          if (ViewerAccess* viewer = controller.viewer()) viewer->open_dropped_file(path);
        } else {
          controller.show_toast(QStringLiteral("Drop a folder or PDF file"));
        }
      });
    });
  }
}

}  // namespace vorn::app
