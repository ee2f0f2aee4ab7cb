#include "app/controller/settings_jobs.h"

#include <algorithm>
#include <utility>

#include "core/indexer/handle.h"
#include "core/indexer/roots.h"
#include "core/log/log.h"

namespace vorn::app {

namespace fs = std::filesystem;

SettingsWriter settings_file_writer(config::AppFolders folders) {
  return [folders = std::move(folders)](const config::AppSettings& settings) {
    return config::save_settings(folders, settings);
  };
}

SettingsJobs::SettingsJobs(config::AppSettings initial, SettingsWriter writer, Hooks hooks)
    : writer_(std::move(writer)),
      hooks_(std::move(hooks)),
      current_(std::make_shared<const config::AppSettings>(std::move(initial))),
      save_thread_([this](std::stop_token stop) { save_loop(stop); }) {}

SettingsJobs::~SettingsJobs() {
  flush();
  save_thread_.request_stop();
  save_cv_.notify_all();
}

std::shared_ptr<const config::AppSettings> SettingsJobs::snapshot() const {
  return current_.load();
}

config::AppSettings SettingsJobs::apply(const SettingsEdit& edit) {
  // One change at a time: each copies the settings in force, so two changes can never start
  // from the same record and silently undo one another.
  std::lock_guard change(change_mutex_);
  config::AppSettings work = *current_.load();
  const std::vector<fs::path> previous_roots = work.roots;
  edit(work);
  if (folder_lists_differ(previous_roots, work.roots)) folders_changed_.store(true);
  current_.store(std::make_shared<const config::AppSettings>(work));
  if (hooks_.adopt) hooks_.adopt(work);
  // Generations follow the order in which changes came into force, so the newest generation
  // always carries the newest settings.
  const std::uint64_t generation = generation_.fetch_add(1) + 1;
  {
    std::lock_guard save(save_mutex_);
    pending_ = work;
    pending_generation_ = generation;
  }
  save_cv_.notify_all();
  return work;
}

bool SettingsJobs::take_folders_changed() { return folders_changed_.exchange(false); }

std::uint64_t SettingsJobs::generation() const { return generation_.load(); }

void SettingsJobs::flush() {
  std::uint64_t target = 0;
  {
    // A change in progress has its save queued once it lets go of the change lock.
    std::lock_guard change(change_mutex_);
    target = generation_.load();
  }
  std::unique_lock save(save_mutex_);
  save_cv_.wait(save, [&] { return finished_generation_ >= target; });
}

void SettingsJobs::save_loop(std::stop_token stop) {
  std::unique_lock lock(save_mutex_);
  while (true) {
    save_cv_.wait(lock, stop, [&] { return pending_.has_value(); });
    if (!pending_) return;  // stopped with nothing left to write
    // Only the newest settings wait here: a later change replaces an earlier one that has not
    // been written yet, so an overtaken state is never written after a newer one.
    config::AppSettings settings = std::move(*pending_);
    pending_.reset();
    const std::uint64_t generation = pending_generation_;
    lock.unlock();
    auto written = writer_(settings);
    if (!written) {
      log::get("vornpdf::controller")->warn("failed to save settings: {}", written.error().message);
      if (hooks_.save_failed) hooks_.save_failed(written.error().message);
    }
    lock.lock();
    finished_generation_ = std::max(finished_generation_, generation);
    save_cv_.notify_all();
  }
}

namespace settings_edit {

namespace {

SettingsEdit remove_at(std::vector<fs::path> config::AppSettings::*list, int index) {
  return [list, index](config::AppSettings& s) {
    auto& entries = s.*list;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    entries.erase(entries.begin() + index);
  };
}

}  // namespace

SettingsEdit flag(bool config::AppSettings::*field, bool on) {
  return [field, on](config::AppSettings& s) { s.*field = on; };
}

SettingsEdit remove_root(int index) { return remove_at(&config::AppSettings::roots, index); }

SettingsEdit remove_excluded_root(int index) {
  return remove_at(&config::AppSettings::exclude_roots, index);
}

SettingsEdit add_excluded_root(fs::path folder) {
  return [folder = std::move(folder)](config::AppSettings& s) {
    const bool listed = std::ranges::any_of(
        s.exclude_roots, [&](const fs::path& p) { return indexer::same_folder_path(p, folder); });
    if (!listed) s.exclude_roots.push_back(folder);
  };
}

SettingsEdit theme(config::ThemeMode mode) {
  return [mode](config::AppSettings& s) { s.theme = mode; };
}

SettingsEdit cycle_theme() {
  return [](config::AppSettings& s) { s.theme = next_theme(s.theme); };
}

SettingsEdit reindex_notice_seen() {
  return [](config::AppSettings& s) { s.reindex_notice_version = kReindexNoticeVersion; };
}

SettingsEdit onboarding(std::vector<fs::path> roots, bool semantic_enabled, bool check_updates,
                        config::SearchProfile profile) {
  return
      [roots = std::move(roots), semantic_enabled, check_updates, profile](config::AppSettings& s) {
        s.roots = roots;
        s.first_run_completed = true;
        s.semantic_enabled = semantic_enabled;
        s.check_updates = check_updates;
        s.search_profile = profile;
      };
}

}  // namespace settings_edit

config::ThemeMode theme_from_int(int theme) {
  switch (theme) {
    case 1:
      return config::ThemeMode::Light;
    case 2:
      return config::ThemeMode::Dark;
    default:
      return config::ThemeMode::System;
  }
}

config::ThemeMode next_theme(config::ThemeMode mode) {
  switch (mode) {
    case config::ThemeMode::System:
      return config::ThemeMode::Light;
    case config::ThemeMode::Light:
      return config::ThemeMode::Dark;
    case config::ThemeMode::Dark:
      break;
  }
  return config::ThemeMode::System;
}

config::SearchProfile search_profile_from_int(int profile) {
  return profile == 1 ? config::SearchProfile::Articles : config::SearchProfile::Datasheets;
}

std::vector<fs::path> choose_onboarding_roots(const std::vector<OnboardingFolder>& rows,
                                              const std::vector<fs::path>& indexed) {
  std::vector<fs::path> chosen;
  for (const auto& root : indexed) {
    const bool shown = std::ranges::any_of(rows, [&](const OnboardingFolder& row) {
      return indexer::same_folder_path(row.path, root);
    });
    if (!shown) chosen.push_back(root);
  }
  for (const auto& row : rows) {
    if (row.checked) chosen.push_back(row.path);
  }
  return indexer::normalize_folder_roots(chosen);
}

bool folder_lists_differ(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
  return !indexer::same_folder_list(a, b);
}

}  // namespace vorn::app
