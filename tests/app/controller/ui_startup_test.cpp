// The one notice a start shows, decided from the settings as loaded and the count of files an
// older extractor read.
#include "app/controller/ui_startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "core/config/settings.h"

namespace vorn::app {
namespace {

constexpr const char* kLibraryText =
    "VornPdf is rescanning your PDFs in the background to improve search results. You can keep "
    "searching while it works.";

TEST(StartNotice, OneNoticeByVersionAndOutdatedFiles) {
  const std::string current = VORN_APP_VERSION;
  struct Case {
    const char* what;
    bool first_run_completed;
    std::string last_version;
    std::optional<std::int64_t> outdated;
    std::int64_t dismissed_version;
    const char* kind;  // "" for no notice
    bool library_paragraph;
  };
  const Case cases[] = {
      {"first run, nothing outdated", false, "", 0, 0, "", false},
      {"first run, outdated files", false, "", 3, 0, "reindex", true},
      {"same version, nothing outdated", true, current, 0, 0, "", false},
      {"same version, outdated files", true, current, 2, 0, "reindex", true},
      {"same version, count failed", true, current, std::nullopt, 0, "", false},
      {"same version, notice dismissed", true, current, 5, kReindexNoticeVersion, "", false},
      {"same version, a later notice dismissed", true, current, 5, kReindexNoticeVersion + 1, "",
       false},
      {"same version, an older notice dismissed", true, current, 5, kReindexNoticeVersion - 1,
       "reindex", true},
      {"upgrade, outdated files", true, "0.0.1", 2, 0, "updated", true},
      {"upgrade, notice dismissed", true, "0.0.1", 2, kReindexNoticeVersion, "updated", false},
      {"upgrade, nothing outdated", true, "0.0.1", 0, 0, "updated", false},
      {"upgrade, count failed", true, "0.0.1", std::nullopt, 0, "updated", false},
      {"earlier version never recorded", true, "", 0, 0, "updated", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowState s;
    config::AppSettings settings;
    settings.first_run_completed = c.first_run_completed;
    settings.last_version = c.last_version;
    settings.reindex_notice_version = c.dismissed_version;
    show_start_notice(s, settings, c.outdated);
    EXPECT_EQ(s.notice_visible(), std::string(c.kind) != "");
    if (!s.notice_visible()) continue;
    EXPECT_EQ(s.notice_kind().toStdString(), c.kind);
    const std::string body = s.notice_body().toStdString();
    EXPECT_EQ(body.find(kLibraryText) != std::string::npos, c.library_paragraph) << body;
    if (std::string(c.kind) == "updated") {
      EXPECT_EQ(s.notice_title().toStdString(), "Updated to VornPdf " + current);
      EXPECT_TRUE(body.starts_with("See what changed in this version."));
      if (c.library_paragraph) {
        EXPECT_EQ(body, std::string("See what changed in this version.\n\n") + kLibraryText);
      }
      EXPECT_EQ(s.notice_button_text(), QStringLiteral("Close"));
      EXPECT_EQ(s.notice_secondary_label(), QStringLiteral("What’s new"));
    } else {
      EXPECT_EQ(s.notice_title(), QStringLiteral("Updating your library"));
      EXPECT_EQ(body, kLibraryText);
      EXPECT_TRUE(s.notice_secondary_label().isEmpty());
    }
  }
}

}  // namespace
}  // namespace vorn::app
