#include "core/config/json_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/config/settings.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/child_processes.h"

namespace vorn::config {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;
using vorn::testing::expect_child_succeeds;

constexpr std::string_view kValidSettings =
    R"({"roots": ["/home/ann/papers"], "first_run_completed": true, "ocr_enabled": false,
        "preview_visible": true, "theme": "Dark", "max_results": 42, "match_filename": false,
        "case_sensitive": false})";

TEST(ParseJsonText, RefusesWhatTheLibraryWouldSilentlyAccept) {
  struct Case {
    std::string text;
    std::string error_part;  // empty: parses
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "byte-order mark at line 1 column 1"},
      {"{\"a\": 1,\n \"a\": 1}", "duplicate field `a` at line 2 column"},
      {"{\"o\": {\"k\": [], \"k\": []}}", "duplicate field `k`"},
      {"[{\"k\": 1}, {\"k\": 1, \"k\": 2}]", "duplicate field `k`"},
      {"{} {}", "line 1, column 4"},
      {"{},", "parse error"},
      {"", "parse error"},
      {"{}\n\n \t\r\n", ""},
      {"{\"a\": {\"b\": 1}, \"c\": [1, {\"b\": 2}]}", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json_text(c.text);
    if (c.error_part.empty()) {
      EXPECT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_NE(parsed.error().message.find(c.error_part), std::string::npos)
          << c.text << " -> " << parsed.error().message;
    }
  }
}

TEST(ParseJsonText, RepeatedKeysOnlyWhereTheCallerAllowsThemWithTheLaterValue) {
  const auto allow_map = [](const std::vector<std::string>& path) {
    return path == std::vector<std::string>{"map"};
  };
  auto parsed = parse_json_text(R"({"map": {"x": 1, "y": 2, "x": 3}})", allow_map);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ((*parsed)["map"]["x"], 3);
  EXPECT_EQ((*parsed)["map"].size(), 2u);
  EXPECT_FALSE(parse_json_text(R"({"map": {}, "map": {}})", allow_map));
  EXPECT_FALSE(parse_json_text(R"({"map": {"in": {"z": 1, "z": 1}}})", allow_map));
}

TEST(SerializeJson, TwoSpaceFormWithoutFinalLineEndAndRefusesInvalidUtf8) {
  Json value = Json::object();
  value["b"] = Json::array();
  value["a"] = Json::array({"x"});
  value["n"] = -3;
  EXPECT_EQ(*serialize_json(value), "{\n  \"b\": [],\n  \"a\": [\n    \"x\"\n  ],\n  \"n\": -3\n}");

  value["bad"] = std::string("/home/\xE9t\xE9");
  auto written = serialize_json(value);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with("invalid data: "));
}

// Every way a settings file can fail to parse: the file is moved aside under
// "<name>.corrupt-<seconds>" with its contents intact and the fresh default is used.
TEST(CommonLoad, UnparsableFilesAreQuarantinedAndDefaultsUsed) {
  const std::string settings(kValidSettings);
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF" + settings,
      settings + "\n{}",
      settings + ",",
      "{}",
      "null",
      "\"text\"",
      "{\"roots\": [], \"roots\": []}",
      "[[], [], false]",
      "{\"roots\": [\"\xE9\"]}",
  };
  for (const std::string& contents : cases) {
    ConfigHome config;
    CapturedWarnings warnings;
    write_text_file(config.file("settings.json"), contents);
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(load_settings(config.folders), AppSettings{}) << contents;
    const auto after = std::chrono::system_clock::now();

    const auto names = config.listing();
    ASSERT_EQ(names.size(), 1u) << contents;
    const std::string prefix = "settings.json.corrupt-";
    ASSERT_TRUE(names[0].starts_with(prefix)) << names[0];
    const std::string digits = names[0].substr(prefix.size());
    ASSERT_TRUE(!digits.empty() && std::all_of(digits.begin(), digits.end(), ::isdigit))
        << names[0];
    const auto seconds = std::stoll(digits);
    EXPECT_GE(seconds,
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
    EXPECT_LE(seconds,
              std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());
    EXPECT_EQ(read_text_file(config.file(names[0])), contents);

    const auto lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1u) << contents;
    EXPECT_TRUE(lines[0].starts_with("quarantining unreadable JSON config: ")) << lines[0];
    EXPECT_NE(lines[0].find("path=" + config.file("settings.json").string()), std::string::npos);
    EXPECT_NE(lines[0].find("backup=" + config.file(names[0]).string()), std::string::npos);
  }
}

TEST(CommonLoad, MissingFileGivesDefaultsSilently) {
  ConfigHome config;
  CapturedWarnings warnings;
  EXPECT_EQ(load_settings(config.folders), AppSettings{});
  EXPECT_TRUE(warnings.lines().empty());
  EXPECT_FALSE(fs::exists(config.folders.config_dir));
}

TEST(CommonLoad, TrailingWhiteSpaceAndUnknownKeysLoadAndTheNextSaveDropsTheKey) {
  ConfigHome config;
  std::string text(kValidSettings);
  text.insert(1, R"("future_key": {"nested": [1, 2, {"x": null}]}, )");
  write_text_file(config.file("settings.json"), text + "\n\r\n\t \n");
  const AppSettings loaded = load_settings(config.folders);
  EXPECT_EQ(loaded.max_results, 42u);
  EXPECT_EQ(loaded.theme, ThemeMode::Dark);
  EXPECT_EQ(config.listing(), std::vector<std::string>{"settings.json"});

  ASSERT_TRUE(save_settings(config.folders, loaded));
  const std::string saved = read_text_file(config.file("settings.json"));
  EXPECT_EQ(saved.find("future_key"), std::string::npos);
  EXPECT_EQ(saved.back(), '}');
}

TEST(CommonLoad, TwoQuarantinesInOneSecondKeepBothBackups) {
  ConfigHome config;
  write_text_file(config.file("settings.json"), "first damage");
  load_settings(config.folders);
  write_text_file(config.file("settings.json"), "second damage");
  load_settings(config.folders);
  write_text_file(config.file("settings.json"), "third damage");
  load_settings(config.folders);

  std::vector<std::string> contents;
  for (const auto& name : config.listing()) {
    EXPECT_TRUE(name.starts_with("settings.json.corrupt-")) << name;
    contents.push_back(read_text_file(config.file(name)));
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage", "third damage"}));
}

TEST(CommonLoad, AFolderInPlaceOfTheFileIsUnreadableNotMovedAndMovedAsideBeforeTheNextSave) {
  ConfigHome config;
  CapturedWarnings warnings;
  write_text_file(config.file("settings.json") / "keep.txt", "user data");
  EXPECT_EQ(load_settings(config.folders), AppSettings{});
  EXPECT_EQ(config.listing(), std::vector<std::string>{"settings.json"});
  ASSERT_EQ(warnings.lines().size(), 1u);
  EXPECT_TRUE(warnings.lines()[0].starts_with("failed to read config JSON: "))
      << warnings.lines()[0];

  // The record in memory never saw the file, so the save keeps the file as a backup rather
  // than failing for good or replacing it.
  AppSettings changed;
  changed.max_results = 7;
  ASSERT_TRUE(save_settings(config.folders, changed));
  const auto names = config.listing();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[1].starts_with("settings.json.corrupt-")) << names[1];
  EXPECT_EQ(read_text_file(config.file(names[1]) / "keep.txt"), "user data");
  EXPECT_EQ(load_settings(config.folders).max_results, 7u);
}

// Something other than a small regular file in the settings file's place: read without blocking
// and without taking its size in memory, it counts as unreadable and stays where it is. Each case
// runs in a child with an alarm, so a load that blocks fails instead of hanging the test.
TEST(CommonLoad, OnlyARegularFileOfASaneSizeIsRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"huge file",
       [](const fs::path& p) {
         write_text_file(p, kValidSettings);
         fs::resize_file(p, 600u << 20);  // sparse: nothing is written
       },
       "larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome config;
    fs::create_directories(config.folders.config_dir);
    c.make(config.file("settings.json"));
    const auto status_before = fs::symlink_status(config.file("settings.json")).type();
    const auto scenario = [&] {
      CapturedWarnings warnings;
      if (load_settings(config.folders) != AppSettings{}) std::_Exit(2);
      if (warnings.lines().size() != 1) std::_Exit(3);
      if (warnings.lines()[0].find(std::string("failed to read config JSON: ") + c.reason) != 0) {
        std::_Exit(4);
      }
      std::_Exit(0);
    };
    ASSERT_NO_FATAL_FAILURE(expect_child_succeeds(scenario));
    EXPECT_EQ(config.listing(), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(fs::symlink_status(config.file("settings.json")).type(), status_before);
  }
}

// A settings file that this user cannot read, as when an earlier run under another account
// left it behind. The load must not lead the next save to replace the user's folders.
TEST(CommonLoad, AFileThatCannotBeReadIsNeverReplacedByTheNextSave) {
  ConfigHome config;
  write_text_file(config.file("settings.json"), std::string(kValidSettings));
  const auto scenario = [&] {
    ::chmod(config.file("settings.json").c_str(), 0);
    // Root reads everything: run as an ordinary account that owns the folders.
    if (::geteuid() == 0 && !testing::become_ordinary_user(config.home.path())) std::_Exit(3);
    if (load_settings(config.folders) != AppSettings{}) std::_Exit(4);
    AppSettings changed;
    changed.first_run_completed = true;
    if (!save_settings(config.folders, changed)) std::_Exit(5);
    const auto names = config.listing();
    if (names.size() != 2 || !names[1].starts_with("settings.json.corrupt-")) std::_Exit(6);
    ::chmod(config.file(names[1]).c_str(), 0600);
    if (read_text_file(config.file(names[1])) != kValidSettings) std::_Exit(7);
    std::_Exit(0);
  };
  ASSERT_NO_FATAL_FAILURE(expect_child_succeeds(scenario));
}

// A damaged file that cannot be moved aside stays in place, and the save that follows is
// refused rather than replacing it with a record that never saw it. Made here with a shared
// folder whose sticky bit keeps an ordinary account from renaming root's file.
TEST(CommonLoad, ADamagedFileThatCannotBeMovedAsideIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another account";
  ConfigHome config;
  write_text_file(config.file("settings.json"), "{\"roots\": [\"/home/ann\"]");
  for (fs::path p = config.folders.config_dir; p != config.home.path().parent_path();
       p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
  }
  ::chmod(config.folders.config_dir.c_str(), 01777);
  const auto scenario = [&] {
    if (::setgid(testing::kOrdinaryAccount) != 0 || ::setuid(testing::kOrdinaryAccount) != 0) {
      std::_Exit(3);
    }
    CapturedWarnings warnings;
    if (load_settings(config.folders) != AppSettings{}) std::_Exit(4);
    const auto lines = warnings.lines();
    if (lines.size() != 2 || !lines[1].starts_with("could not move corrupt JSON aside: ")) {
      std::_Exit(5);
    }
    auto saved = save_settings(config.folders, AppSettings{});
    if (saved || !saved.error().message.starts_with("not replacing ")) std::_Exit(6);
    std::_Exit(0);
  };
  ASSERT_NO_FATAL_FAILURE(expect_child_succeeds(scenario));
  EXPECT_EQ(config.listing(), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(read_text_file(config.file("settings.json")), "{\"roots\": [\"/home/ann\"]");
}

TEST(CommonSave, CreatesTheConfigFolderAndWritesNoLineEndAfterTheLastBrace) {
  ConfigHome config;
  ASSERT_FALSE(fs::exists(config.folders.config_dir));
  ASSERT_TRUE(save_settings(config.folders, AppSettings{}));
  const std::string saved = read_text_file(config.file("settings.json"));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), '}');
  EXPECT_EQ(config.listing(), std::vector<std::string>{"settings.json"});
}

// A folder whose name is not valid UTF-8 keeps neither itself nor any later setting from being
// saved: its text goes under "roots", as older builds read it, and its bytes beside it.
TEST(CommonSave, PathsThatAreNotUnicodeAreSavedAndComeBackExactly) {
  ConfigHome config;
  AppSettings settings;
  settings.roots = {"/home/ann/docs", "/home/ann/\xE9t\xE9"};
  settings.exclude_roots = {"/home/ann/\xE9t\xE9/old"};
  settings.custom_viewer_path = "/opt/\xE9/viewer";
  ASSERT_TRUE(save_settings(config.folders, settings));
  AppSettings loaded = load_settings(config.folders);
  EXPECT_EQ(loaded.roots, settings.roots);
  EXPECT_EQ(loaded.exclude_roots, settings.exclude_roots);
  EXPECT_EQ(loaded.custom_viewer_path, "/opt/\uFFFD/viewer");
  auto file = parse_json_text(read_text_file(config.file("settings.json")));
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["roots"], Json::array({"/home/ann/docs", "/home/ann/\uFFFDt\uFFFD"}));
  EXPECT_EQ((*file)["roots_raw"], Json::array({nullptr, "/home/ann/%E9t%E9"}));
  EXPECT_EQ((*file)["exclude_roots_raw"], Json::array({"/home/ann/%E9t%E9/old"}));
  // The settings written after the paths are there, up to the last one.
  EXPECT_EQ((*file)["custom_viewer_path"], "/opt/\uFFFD/viewer");
  EXPECT_EQ((*file)["custom_viewer_args"], "");
}

}  // namespace
}  // namespace vorn::config
