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

LatestValueThread::LatestValueThread(Work work)
    : work_(std::move(work)), thread_([this](std::stop_token stop) { loop(stop); }) {}

LatestValueThread::~LatestValueThread() {
  thread_.request_stop();
  cv_.notify_all();
}

void LatestValueThread::post(config::AppSettings value, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(value);
    pending_generation_ = generation;
  }
  cv_.notify_all();
}

void LatestValueThread::wait_for(std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return done_generation_ >= generation; });
}

void LatestValueThread::loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // A stop request still works off what waits: a change made just before quitting counts.
    cv_.wait(lock, stop, [&] { return pending_.has_value(); });
    if (!pending_) return;
    config::AppSettings value = std::move(*pending_);
    pending_.reset();
    const std::uint64_t generation = pending_generation_;
    lock.unlock();
    work_(value);
    lock.lock();
    done_generation_ = std::max(done_generation_, generation);
    cv_.notify_all();
  }
}

SettingsJobs::SettingsJobs(config::AppSettings initial, SettingsWriter writer, Hooks hooks)
    : writer_(std::move(writer)),
      hooks_(std::move(hooks)),
      current_(std::make_shared<const config::AppSettings>(std::move(initial))),
      adopter_([this](const config::AppSettings& s) {
        if (hooks_.adopt) hooks_.adopt(s);
      }),
      saver_([this](const config::AppSettings& s) { save(s); }) {}

SettingsJobs::~SettingsJobs() {
  flush();
  // The newest write failed and no later change wrote the file: the settings in force go now.
  if (save_due_.load()) save(*snapshot());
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
  // Generations follow the order in which changes came into force, so the newest generation
  // always carries the newest settings.
  const std::uint64_t generation = generation_.fetch_add(1) + 1;
  adopter_.post(work, generation);
  saver_.post(work, generation);
  return work;
}

bool SettingsJobs::take_folders_changed() { return folders_changed_.exchange(false); }

std::uint64_t SettingsJobs::generation() const { return generation_.load(); }

std::uint64_t SettingsJobs::current_generation() {
  // A change in progress has handed its settings over once it lets go of the change lock.
  std::lock_guard change(change_mutex_);
  return generation_.load();
}

void SettingsJobs::flush() {
  const std::uint64_t target = current_generation();
  adopter_.wait_for(target);
  saver_.wait_for(target);
}

void SettingsJobs::save(const config::AppSettings& settings) {
  auto written = writer_(settings);
  save_due_.store(!written);
  if (written) return;
  log::get("vornpdf::controller")->warn("failed to save settings: {}", written.error().message);
  if (hooks_.save_failed) hooks_.save_failed(written.error().message);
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
  return indexer::normalize_folder_roots(chosen, {});
}

bool folder_lists_differ(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
  return !indexer::same_folder_list(a, b);
}

}  // namespace vorn::app
