// A first start of the real window: what happens before the setup card is answered.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <filesystem>
#include <string>

#include "app/controller/settings_jobs.h"
#include "core/db/connection.h"
#include "core/embed/model_catalogue.h"
#include "core/engine/engine.h"
#include "tests/support/loopback_server.h"
#include "tests/support/model_mirror.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

class FirstRun : public testing::WindowHarness {
 protected:
  void SetUp() override {
    WindowHarness::SetUp();
    // A fresh home: no setup answered yet, search by meaning on as the card offers it.
    settings().first_run_completed = false;
    settings().semantic_enabled = true;
    settings().semantic_default_applied = false;
  }

  QQuickItem* panel() { return held(find(window().contentItem(), "onboarding_slot")); }
  QQuickItem* in_panel(const char* name) { return find(panel(), name); }

  // The setup card has faded in and risen to its place: clicks land where they aim.
  void wait_settled() {
    WAIT_TRUE(panel() != nullptr && in_panel("primary_button") != nullptr);
    QQuickItem* layer = in_panel("card_layer");
    ASSERT_NE(layer, nullptr);
    WAIT_TRUE(layer->opacity() == 1.0 && layer->property("rise").toDouble() == 0.0);
  }
};

struct AnswerCase {
  const char* name;
  bool meaning_on;  // the card's switch when the setup is finished
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class SetupAnswer : public FirstRun, public ::testing::WithParamInterface<AnswerCase> {};

// The card says the meaning models are downloaded on first use: nothing is fetched while it
// waits for an answer (the PDFs of a folder kept from before are read meanwhile), and only an
// answer with search by meaning on fetches them.
TEST_P(SetupAnswer, TheModelDownloadWaitsForTheSetupsAnswer) {
  const AnswerCase& c = GetParam();
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  const fs::path mirror = home() / "mirror";
  fs::create_directories(mirror);
  // Every request is logged and answered 404: an attempt shows at once and fails quickly.
  testing::LoopbackServer server(mirror, home() / "requests.log");
  testing::ScopedEnv env;
  env.set(std::string(embed::kModelMirrorVariable), server.base("status=404"));
  start();
  WAIT_TRUE(state().onboarding_visible());
  ASSERT_TRUE(wait_until_idle(1));
  wait_settled();
  // Past the moment the download used to start: the pass that fetches the models has chosen
  // which one the PDF's language needs (and fetches it right after, unless it waits).
  auto index = db::open_read_only_index_db(controller().engine()->index_path());
  ASSERT_TRUE(index);
  WAIT_TRUE(
      index->query_int64("SELECT COUNT(*) FROM files WHERE english IS NOT NULL").value_or(0) == 1);
  EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
  EXPECT_FALSE(state().model_download_running());
  EXPECT_FALSE(state().model_download_failed());
  save_screenshot("setup-waiting");

  if (!c.meaning_on) {
    QQuickItem* offer = in_panel("meaning_offer");
    ASSERT_NE(offer, nullptr);
    click(find(offer, "card_switch"));
    WAIT_TRUE(!state().meaning_opt_in());
  }
  click(in_panel("primary_button"));
  WAIT_TRUE(!state().onboarding_visible());
  EXPECT_EQ(controller().settings_jobs()->snapshot()->semantic_enabled, c.meaning_on);
  if (c.meaning_on) {
    WAIT_TRUE_WITHIN(!server.requests().empty(), 60000);
    WAIT_TRUE_WITHIN(state().model_download_failed(), 60000);
  } else {
    ASSERT_TRUE(wait_until_idle(1));
    QTest::qWait(2000);
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
    EXPECT_FALSE(state().model_download_failed());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupAnswer,
                         ::testing::Values(AnswerCase{"MeaningOn", true},
                                           AnswerCase{"MeaningOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a damaged settings.json becomes: each case turns the file the harness wrote into one
// that cannot be used.
struct DamageCase {
  const char* name;
  void (*damage)(const fs::path& file);
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

void replace_line(const fs::path& file, std::string_view key, std::string_view with) {
  std::string text = testing::read_file(file);
  const std::size_t at = text.find("\"" + std::string(key) + "\"");
  ASSERT_NE(at, std::string::npos) << key;
  const std::size_t end = text.find('\n', at);
  text.replace(at, end - at, with);
  testing::write_file(file, text);
}

const DamageCase kDamage[] = {
    {"CutShort",
     [](const fs::path& file) {
       const std::string text = testing::read_file(file);
       testing::write_file(file, text.substr(0, text.size() / 2));
     }},
    {"KeyMissing", [](const fs::path& file) { replace_line(file, "ocr_enabled", ""); }},
    {"WrongType",
     [](const fs::path& file) { replace_line(file, "max_results", "\"max_results\": \"many\","); }},
    {"TooLarge",
     [](const fs::path& file) {
       testing::write_file(file, testing::read_file(file) + std::string(17u << 20, ' '));
     }},
    {"NotARegularFile",
     [](const fs::path& file) {
       fs::remove(file);
       testing::write_file(file / "in the way", "a folder of that name");
     }},
};

class DamagedSettings : public testing::WindowHarness,
                        public ::testing::WithParamInterface<DamageCase> {};

// The start sets a damaged settings.json aside and begins as on a first run (the setup shows,
// no folders): the window says so, naming the file the settings were kept in, which holds what
// the damaged file held.
TEST_P(DamagedSettings, TheWindowNamesTheFileTheSettingsWereKeptIn) {
  const DamageCase& c = GetParam();
  fs::path config_dir;
  after_settings_written([&](const config::AppFolders& folders) {
    config_dir = folders.config_dir;
    c.damage(folders.config_dir / "settings.json");
  });
  start();
  WAIT_TRUE(state().notice_visible());
  EXPECT_EQ(state().notice_kind().toStdString(), "settings_reset");
  EXPECT_TRUE(state().onboarding_visible());
  EXPECT_TRUE(state().indexed_folders().isEmpty());

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(config_dir)) {
    if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
      kept.push_back(entry.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u);
  if (std::string_view(c.name) == "NotARegularFile") {
    EXPECT_TRUE(fs::exists(kept[0] / "in the way"));
  } else {
    EXPECT_GT(fs::file_size(kept[0]), 100u);
  }
  QQuickItem* notice = held(find(window().contentItem(), "notice_dialog_slot"));
  ASSERT_NE(notice, nullptr);
  const QString body = find(notice, "body")->property("text").toString();
  EXPECT_TRUE(body.contains(QString::fromStdString(kept[0].filename().string())))
      << body.toStdString();
  EXPECT_TRUE(body.contains(QString::fromStdString(config_dir.string()))) << body.toStdString();
  save_screenshot("notice");

  click(find(notice, "close_button"));
  WAIT_TRUE(!state().notice_visible());
  // Told once: the start's other notices do not bring it back (their job has run and its answer
  // reached the window).
  controller().pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(state().notice_visible());
  EXPECT_TRUE(state().onboarding_visible());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettings, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::app
