#include "core/config/settings.h"

#include <gtest/gtest.h>

#include "tests/core/config/config_test_support.h"

namespace vorn::config {
namespace {

using testing::read_text_file;
using testing::write_text_file;

constexpr std::string_view kRequiredOnly =
    R"({"roots": ["/r"], "first_run_completed": true, "ocr_enabled": true,
        "preview_visible": false, "theme": "Light", "max_results": 10, "match_filename": true,
        "case_sensitive": true})";

// The eight required keys with `key` set to the raw JSON `value` (replaced or added).
std::string required_keys_with(const std::string& key, const std::string& value) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"roots", "[\"/r\"]"},        {"first_run_completed", "true"}, {"ocr_enabled", "true"},
      {"preview_visible", "false"}, {"theme", "\"Light\""},          {"max_results", "10"},
      {"match_filename", "true"},   {"case_sensitive", "true"}};
  auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
  if (it == pairs.end()) {
    pairs.emplace_back(key, value);
  } else {
    it->second = value;
  }
  std::string text = "{";
  for (const auto& [k, v] : pairs) text += (text.size() > 1 ? ", \"" : "\"") + k + "\": " + v;
  return text + "}";
}

AppSettings every_value_changed() {
  AppSettings s;
  s.roots = {"/home/ann/Papers", "/mnt/data/Datenblätter"};
  s.exclude_roots = {"/home/ann/Papers/old"};
  s.first_run_completed = true;
  s.ocr_enabled = false;
  s.preview_visible = false;
  s.theme = ThemeMode::Dark;
  s.max_results = 4294967295u;
  s.match_filename = true;
  s.case_sensitive = true;
  s.exact_words = true;
  s.show_mascot = false;
  s.show_tips = false;
  s.ocr_notice_dismissed = true;
  s.reindex_notice_version = -3;
  s.last_version = "0.6.1";
  s.semantic_enabled = false;
  s.semantic_default_applied = false;
  s.search_profile = SearchProfile::Articles;
  s.keep_in_tray = false;
  s.check_updates = false;
  s.install_prompt_declined = true;
  s.launch_at_login = true;
  s.external_viewer = ExternalViewerMode::Custom;
  s.custom_viewer_path = "/usr/bin/evince";
  s.custom_viewer_args = "--page-index={page} \"{path}\"";
  return s;
}

TEST(SettingsFile, RoundTripsAll25KeysInTableOrder) {
  ConfigHome config;
  const AppSettings settings = every_value_changed();
  ASSERT_TRUE(save_settings(config.folders, settings));
  EXPECT_EQ(read_text_file(config.file("settings.json")),
            R"({
  "roots": [
    "/home/ann/Papers",
    "/mnt/data/Datenblätter"
  ],
  "exclude_roots": [
    "/home/ann/Papers/old"
  ],
  "first_run_completed": true,
  "ocr_enabled": false,
  "preview_visible": false,
  "theme": "Dark",
  "max_results": 4294967295,
  "match_filename": true,
  "case_sensitive": true,
  "exact_words": true,
  "show_mascot": false,
  "show_tips": false,
  "ocr_notice_dismissed": true,
  "reindex_notice_version": -3,
  "last_version": "0.6.1",
  "semantic_enabled": false,
  "semantic_default_applied": false,
  "search_profile": "Articles",
  "keep_in_tray": false,
  "check_updates": false,
  "install_prompt_declined": true,
  "launch_at_login": true,
  "external_viewer": "Custom",
  "custom_viewer_path": "/usr/bin/evince",
  "custom_viewer_args": "--page-index={page} \"{path}\""
})");
  EXPECT_EQ(load_settings(config.folders), settings);
}

TEST(SettingsFile, FreshDefaultIsWrittenWithEmptyListsAndEveryKey) {
  const std::string text = *serialize_app_settings(AppSettings{});
  EXPECT_TRUE(
      text.starts_with("{\n  \"roots\": [],\n  \"exclude_roots\": [],\n  "
                       "\"first_run_completed\": false,\n  \"ocr_enabled\": true,\n"))
      << text;
  EXPECT_NE(text.find("\"semantic_default_applied\": true"), std::string::npos);
  EXPECT_NE(text.find("\"theme\": \"System\""), std::string::npos);
  EXPECT_NE(text.find("\"external_viewer\": \"SystemDefault\""), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
}

TEST(SettingsFile, RequiredKeysAloneTakeTheValuesForAbsentKeys) {
  auto parsed = parse_app_settings(kRequiredOnly);
  ASSERT_TRUE(parsed) << parsed.error().message;
  AppSettings expected;
  expected.roots = {"/r"};
  expected.first_run_completed = true;
  expected.preview_visible = false;
  expected.theme = ThemeMode::Light;
  expected.max_results = 10;
  expected.match_filename = true;
  expected.case_sensitive = true;
  expected.semantic_default_applied = false;  // the only absent value unlike the fresh default
  EXPECT_EQ(*parsed, expected);
}

TEST(SettingsFile, ArrayFormHoldsTheValuesInKeyOrder) {
  auto nine = parse_app_settings(R"([["/r"], ["/x"], true, true, false, "Light", 10, true, true])");
  ASSERT_TRUE(nine) << nine.error().message;
  auto object = parse_app_settings(
      R"({"roots": ["/r"], "exclude_roots": ["/x"], "first_run_completed": true,
          "ocr_enabled": true, "preview_visible": false, "theme": "Light", "max_results": 10,
          "match_filename": true, "case_sensitive": true})");
  ASSERT_TRUE(object);
  EXPECT_EQ(*nine, *object);

  auto longer = parse_app_settings(
      R"([["/r"], [], true, true, false, "Light", 10, true, true, true, false])");
  ASSERT_TRUE(longer);
  EXPECT_TRUE(longer->exact_words);
  EXPECT_FALSE(longer->show_mascot);
  EXPECT_TRUE(longer->show_tips);

  EXPECT_FALSE(parse_app_settings(R"([["/r"], [], true, true, false, "Light", 10, true])"));
  std::string too_long = R"([["/r"], [], true, true, false, "Light", 10, true, true)";
  for (int i = 9; i < 26; ++i) too_long += ", false";
  EXPECT_FALSE(parse_app_settings(too_long + "]"));
}

TEST(SettingsFile, ValuesOfTheWrongTypeOrRangeAreParseErrors) {
  struct Case {
    std::string key, value, error_part;
  };
  const Case cases[] = {
      {"theme", "\"dark\"", "`theme`"},
      {"theme", "\"\"", "`theme`"},
      {"max_results", "-1", "integer `-1`"},
      {"max_results", "500.0", "floating point"},
      {"max_results", "5e2", "floating point"},
      {"max_results", "4294967296", "`max_results`"},
      {"exact_words", "null", "invalid type: null, expected a boolean for `exact_words`"},
      {"show_tips", "\"true\"", "`show_tips`"},
      {"reindex_notice_version", "9223372036854775808", "`reindex_notice_version`"},
      {"roots", "[1]", "`roots`"},
      {"exclude_roots", "\"/x\"", "`exclude_roots`"},
      {"search_profile", "\"articles\"", "`search_profile`"},
      {"external_viewer", "\"Auto Detect\"", "`external_viewer`"},
      {"custom_viewer_path", "null", "`custom_viewer_path`"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_app_settings(required_keys_with(c.key, c.value));
    ASSERT_FALSE(parsed) << c.key << "=" << c.value;
    EXPECT_NE(parsed.error().message.find(c.error_part), std::string::npos)
        << parsed.error().message;
  }
}

TEST(SettingsFile, MissingRequiredKeysAreReportedInKeyOrder) {
  auto empty = parse_app_settings("{}");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "missing field `roots`");
  auto no_theme = parse_app_settings(
      R"({"roots": [], "first_run_completed": true, "ocr_enabled": true,
          "preview_visible": true, "case_sensitive": true})");
  ASSERT_FALSE(no_theme);
  EXPECT_EQ(no_theme.error().message, "missing field `theme`");
}

TEST(SettingsFile, EdgeNumbersLoadUnchangedAndAreWrittenBack) {
  ConfigHome config;
  std::string text(kRequiredOnly);
  text.insert(1, R"("reindex_notice_version": -3, )");
  text.replace(text.find("\"max_results\": 10"), 17, "\"max_results\": 0");
  write_text_file(config.file("settings.json"), text);
  const AppSettings loaded = load_settings(config.folders);
  EXPECT_EQ(loaded.max_results, 0u);
  EXPECT_EQ(loaded.reindex_notice_version, -3);
  ASSERT_TRUE(save_settings(config.folders, loaded));
  const std::string saved = read_text_file(config.file("settings.json"));
  EXPECT_NE(saved.find("\"max_results\": 0,"), std::string::npos);
  EXPECT_NE(saved.find("\"reindex_notice_version\": -3,"), std::string::npos);
}

}  // namespace
}  // namespace vorn::config
