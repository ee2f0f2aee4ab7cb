#include "core/config/settings.h"

#include <array>

#include "core/config/json_file.h"
#include "core/config/json_record.h"

namespace vorn::config {

namespace {

constexpr std::array<std::string_view, 3> kThemeTexts = {"System", "Light", "Dark"};
constexpr std::array<std::string_view, 2> kProfileTexts = {"Datasheets", "Articles"};
constexpr std::array<std::string_view, 3> kViewerTexts = {"SystemDefault", "AutoDetect", "Custom"};

// Variants are matched exactly: other letter case or an empty text is an error.
template <typename E, std::size_t N>
Result<E> read_variant(const Json& value, const std::array<std::string_view, N>& texts,
                       std::string_view key) {
  std::string expected = "one of";
  for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : " `") + std::string(texts[i]) + "`";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
      if (text == texts[i]) return static_cast<E>(i);
    }
  }
  return std::unexpected(invalid_value(value, expected, key));
}

template <typename V>
Json field_json(const V& value) {
  return Json(value);
}
Json field_json(const std::string& text) { return write_text(text); }

#define VORN_FIELD(name, required, reader)                                         \
  RecordField<AppSettings> {                                                       \
#name, required,                                                                 \
        [](const Json& value, AppSettings& s) -> Result<void> {                      \
          auto parsed = reader(value, #name);                                        \
          if (!parsed) return std::unexpected(parsed.error());                       \
          s.name = std::move(*parsed);                                               \
          return {};                                                                 \
        },                                                                           \
        [](const AppSettings& s) -> Json { return field_json(s.name); } \
  }

Result<ThemeMode> read_theme(const Json& value, std::string_view key) {
  return read_variant<ThemeMode>(value, kThemeTexts, key);
}
Result<SearchProfile> read_profile(const Json& value, std::string_view key) {
  return read_variant<SearchProfile>(value, kProfileTexts, key);
}
Result<ExternalViewerMode> read_viewer(const Json& value, std::string_view key) {
  return read_variant<ExternalViewerMode>(value, kViewerTexts, key);
}

RecordField<AppSettings> path_list_field(std::string_view key, bool required,
                                         std::vector<std::filesystem::path> AppSettings::*member) {
  return RecordField<AppSettings>{
      key, required,
      [key, member](const Json& value, AppSettings& s) -> Result<void> {
        auto parsed = read_path_list(value, key);
        if (!parsed) return std::unexpected(parsed.error());
        s.*member = std::move(*parsed);
        return {};
      },
      [member](const AppSettings& s) { return write_path_list(s.*member); }};
}

template <typename E, std::size_t N>
RecordField<AppSettings> variant_field(std::string_view key, E AppSettings::*member,
                                       Result<E> (*reader)(const Json&, std::string_view),
                                       const std::array<std::string_view, N>& texts) {
  return RecordField<AppSettings>{
      key, false,
      [key, member, reader](const Json& value, AppSettings& s) -> Result<void> {
        auto parsed = reader(value, key);
        if (!parsed) return std::unexpected(parsed.error());
        s.*member = *parsed;
        return {};
      },
      [member, &texts](const AppSettings& s) {
        return Json(std::string(texts[static_cast<std::size_t>(s.*member)]));
      }};
}

const std::vector<RecordField<AppSettings>>& settings_fields() {
  static const std::vector<RecordField<AppSettings>> fields = [] {
    std::vector<RecordField<AppSettings>> f;
    f.push_back(path_list_field("roots", true, &AppSettings::roots));
    f.push_back(path_list_field("exclude_roots", false, &AppSettings::exclude_roots));
    f.push_back(VORN_FIELD(first_run_completed, true, read_bool));
    f.push_back(VORN_FIELD(ocr_enabled, true, read_bool));
    f.push_back(VORN_FIELD(preview_visible, true, read_bool));
    f.push_back(variant_field("theme", &AppSettings::theme, read_theme, kThemeTexts));
    f.back().required = true;
    f.push_back(VORN_FIELD(max_results, true, read_u32));
    f.push_back(VORN_FIELD(match_filename, true, read_bool));
    f.push_back(VORN_FIELD(case_sensitive, true, read_bool));
    f.push_back(VORN_FIELD(exact_words, false, read_bool));
    f.push_back(VORN_FIELD(show_mascot, false, read_bool));
    f.push_back(VORN_FIELD(show_tips, false, read_bool));
    f.push_back(VORN_FIELD(ocr_notice_dismissed, false, read_bool));
    f.push_back(VORN_FIELD(reindex_notice_version, false, read_i64));
    f.push_back(VORN_FIELD(last_version, false, read_string));
    f.push_back(VORN_FIELD(semantic_enabled, false, read_bool));
    f.push_back(VORN_FIELD(semantic_default_applied, false, read_bool));
    f.push_back(
        variant_field("search_profile", &AppSettings::search_profile, read_profile, kProfileTexts));
    f.push_back(VORN_FIELD(keep_in_tray, false, read_bool));
    f.push_back(VORN_FIELD(check_updates, false, read_bool));
    f.push_back(VORN_FIELD(install_prompt_declined, false, read_bool));
    f.push_back(VORN_FIELD(launch_at_login, false, read_bool));
    f.push_back(
        variant_field("external_viewer", &AppSettings::external_viewer, read_viewer, kViewerTexts));
    f.push_back(VORN_FIELD(custom_viewer_path, false, read_string));
    f.push_back(VORN_FIELD(custom_viewer_args, false, read_string));
    return f;
  }();
  return fields;
}

#undef VORN_FIELD

// The values of keys that a file leaves out; they differ from the fresh default only in the
// mark of the one-time switch-on of search by meaning.
AppSettings settings_for_absent_keys() {
  AppSettings settings;
  settings.semantic_default_applied = false;
  return settings;
}

Json settings_json(const AppSettings& settings) {
  Json value = write_record<AppSettings>(settings, settings_fields());
  write_raw_paths(value, "roots", settings.roots);
  write_raw_paths(value, "exclude_roots", settings.exclude_roots);
  return value;
}

}  // namespace

std::string_view theme_mode_text(ThemeMode mode) {
  return kThemeTexts[static_cast<std::size_t>(mode)];
}
std::string_view search_profile_text(SearchProfile profile) {
  return kProfileTexts[static_cast<std::size_t>(profile)];
}
std::string_view external_viewer_mode_text(ExternalViewerMode mode) {
  return kViewerTexts[static_cast<std::size_t>(mode)];
}

Result<AppSettings> parse_app_settings(std::string_view json) {
  auto value = parse_json_text(json);
  if (!value) return std::unexpected(value.error());
  const auto& fields = settings_fields();
  auto settings =
      read_record<AppSettings>(*value, fields, settings_for_absent_keys(), "struct AppSettings");
  if (settings) {
    read_raw_paths(*value, "roots", settings->roots);
    read_raw_paths(*value, "exclude_roots", settings->exclude_roots);
  }
  return settings;
}

Result<std::string> serialize_app_settings(const AppSettings& settings) {
  return serialize_json(settings_json(settings));
}

AppSettings load_settings(const AppFolders& folders) {
  return load_config_record(folders, kSettingsFileName, parse_app_settings, AppSettings{});
}

Result<void> save_settings(const AppFolders& folders, const AppSettings& settings) {
  return save_config_file(folders, kSettingsFileName, settings_json(settings));
}

}  // namespace vorn::config
