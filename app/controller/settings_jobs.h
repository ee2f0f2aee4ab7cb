#pragma once
// Every settings change of the window goes through one job: copy the current settings, apply
// one edit, publish the result as the new snapshot, let the indexer adopt it and queue the
// write of settings.json. Readers hold a snapshot of their own and never wait for a change;
// changes are applied one at a time, each on top of the one before.
//
//   auto stored = jobs.apply(settings_edit::flag(&config::AppSettings::ocr_enabled, on));
//   ocr_enabled_mirror = stored.ocr_enabled;   // the stored value, not the argument
//
// Saves are ordered by generation: only the newest settings are written, one write at a time,
// off the calling thread. flush() waits for the newest one, so a change made just before
// quitting reaches the file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/config/settings.h"
#include "core/db/stats.h"
#include "core/error.h"

namespace vorn::app {

using SettingsEdit = std::function<void(config::AppSettings&)>;
// Writes the settings file; settings_file_writer() is the real one.
using SettingsWriter = std::function<Result<void>(const config::AppSettings&)>;

SettingsWriter settings_file_writer(config::AppFolders folders);

// A thread that runs `work` on the newest value handed to it: a value handed over while the
// thread is busy replaces any older one still waiting, so an overtaken value is never worked on
// after a newer one. Values carry increasing generations.
class LatestValueThread {
 public:
  using Work = std::function<void(const config::AppSettings&)>;
  explicit LatestValueThread(Work work);
  LatestValueThread(const LatestValueThread&) = delete;
  LatestValueThread& operator=(const LatestValueThread&) = delete;
  // Works off what is still waiting, then stops.
  ~LatestValueThread();

  void post(config::AppSettings value, std::uint64_t generation);
  // Waits until the work of `generation` (or a newer one) has ended.
  void wait_for(std::uint64_t generation);

 private:
  void loop(std::stop_token stop);

  Work work_;
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::optional<config::AppSettings> pending_;
  std::uint64_t pending_generation_ = 0;
  std::uint64_t done_generation_ = 0;
  std::jthread thread_;  // last: starts after the members it uses
};

class SettingsJobs {
 public:
  struct Hooks {
    // The indexer adopts the new settings; a changed folder list makes it rescan. Runs on a
    // thread of its own, so a change never waits while the indexer holds its settings.
    std::function<void(const config::AppSettings&)> adopt;
    // A write of settings.json failed (already logged). Runs on the save thread.
    std::function<void(const std::string& message)> save_failed;
  };

  SettingsJobs(config::AppSettings initial, SettingsWriter writer, Hooks hooks);
  SettingsJobs(const SettingsJobs&) = delete;
  SettingsJobs& operator=(const SettingsJobs&) = delete;
  // Adopts and writes what is still pending, and writes the settings again when the newest
  // write failed.
  ~SettingsJobs();

  // The settings in force. Never waits for a change in progress.
  std::shared_ptr<const config::AppSettings> snapshot() const;

  // Applies `edit` to a copy of the current settings and makes the copy the settings in
  // force; returns it. Runs every step even when the edit changes nothing.
  config::AppSettings apply(const SettingsEdit& edit);

  // Whether a change altered the folder list since the last call; clears the mark.
  bool take_folders_changed();
  std::uint64_t generation() const;

  // Waits until the indexer adopted and the file holds the newest change (or its write failed).
  void flush();

 private:
  std::uint64_t current_generation();
  void save(const config::AppSettings& settings);

  SettingsWriter writer_;
  Hooks hooks_;
  std::atomic<std::shared_ptr<const config::AppSettings>> current_;
  std::mutex change_mutex_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> folders_changed_{false};
  std::atomic<bool> save_due_{false};  // the newest write of settings.json failed
  LatestValueThread adopter_;
  LatestValueThread saver_;
};

// The edits of the window's settings controls.
namespace settings_edit {

SettingsEdit flag(bool config::AppSettings::*field, bool on);
// Removes entry `index` of `roots` or `exclude_roots`; an index outside the list changes nothing.
SettingsEdit remove_root(int index);
SettingsEdit remove_excluded_root(int index);
// Appends `folder` to `exclude_roots` unless an equal path is listed already.
SettingsEdit add_excluded_root(std::filesystem::path folder);
SettingsEdit theme(config::ThemeMode mode);
SettingsEdit cycle_theme();
SettingsEdit reindex_notice_seen();
SettingsEdit onboarding(std::vector<std::filesystem::path> roots, bool semantic_enabled,
                        bool check_updates, config::SearchProfile profile);

}  // namespace settings_edit

// The stored value of a notice that was seen; start-up shows the library notice below it. A new
// extraction reads every file again, which the notice tells.
inline constexpr std::int64_t kReindexNoticeVersion = db::kExtractVersion;

// 1 Light, 2 Dark, anything else System.
config::ThemeMode theme_from_int(int theme);
// System → Light → Dark → System.
config::ThemeMode next_theme(config::ThemeMode mode);
// 1 Articles, anything else Datasheets.
config::SearchProfile search_profile_from_int(int profile);

// One row of the first-run folder list.
struct OnboardingFolder {
  std::filesystem::path path;
  bool checked = false;
};

// The folders the first run stores: the ticked rows in list order, without repeats and without
// folders inside another chosen one. A folder indexed already that the list does not show is
// kept (ahead of the rows): only a folder the user unticked leaves the index.
std::vector<std::filesystem::path> choose_onboarding_roots(
    const std::vector<OnboardingFolder>& rows, const std::vector<std::filesystem::path>& indexed);

// Whether two folder lists differ, position by position, as paths.
bool folder_lists_differ(const std::vector<std::filesystem::path>& a,
                         const std::vector<std::filesystem::path>& b);

}  // namespace vorn::app
