#pragma once
// The user's settings, kept as "settings.json" in the configuration folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_folders.h"
#include "core/error.h"

namespace vorn::config {

enum class ThemeMode : std::uint8_t { System, Light, Dark };
enum class SearchProfile : std::uint8_t { Datasheets, Articles };
enum class ExternalViewerMode : std::uint8_t { SystemDefault, AutoDetect, Custom };

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Field order is the key order of the file. The initialisers are the fresh default, the record
// of a new installation.
struct AppSettings {
  std::vector<std::filesystem::path> roots;
  std::vector<std::filesystem::path> exclude_roots;
  bool first_run_completed = false;
  bool ocr_enabled = true;
  bool preview_visible = true;
  ThemeMode theme = ThemeMode::System;
  std::uint32_t max_results = 500;
  bool match_filename = false;
  bool case_sensitive = false;
  bool exact_words = false;
  bool show_mascot = true;
  bool show_tips = true;
  bool ocr_notice_dismissed = false;
  std::int64_t reindex_notice_version = 0;
  std::string last_version;
  bool semantic_enabled = true;
  // A file without this key reads as false, so search by meaning is switched on once for it.
  bool semantic_default_applied = true;
  SearchProfile search_profile = SearchProfile::Datasheets;
  bool keep_in_tray = true;
  bool check_updates = true;
  bool install_prompt_declined = false;
  bool launch_at_login = false;
  ExternalViewerMode external_viewer = ExternalViewerMode::SystemDefault;
  std::string custom_viewer_path;
  std::string custom_viewer_args;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

std::string_view theme_mode_text(ThemeMode mode);
std::string_view search_profile_text(SearchProfile profile);
std::string_view external_viewer_mode_text(ExternalViewerMode mode);

// Reads settings.json's text: one object (or the array form, values in key order) followed by
// nothing but white space.
Result<AppSettings> parse_app_settings(std::string_view json);

// The settings text as written: all 25 keys in order, two-space indent, no final line end.
Result<std::string> serialize_app_settings(const AppSettings& settings);

// The fresh default when the file is missing, unreadable or unparsable. Never fails.
AppSettings load_settings(const AppFolders& folders);
Result<void> save_settings(const AppFolders& folders, const AppSettings& settings);

}  // namespace vorn::config
