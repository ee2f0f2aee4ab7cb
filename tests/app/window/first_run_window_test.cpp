// A first start of the real window: what happens before the setup card is answered.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/controller/settings_jobs.h"
#include "core/db/connection.h"
#include "core/embed/model_catalogue.h"
#include "core/engine/engine.h"
#include "core/indexer/handle.h"
#include "core/indexer/real_text_services.h"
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

// Holds the indexer in the middle of its meaning pass, once armed: the pass has read the
// settings and detects the language of a file not classified yet, and waits there until the
// test lets it go on. The indexer's clock tells when its loop came round again after that, so a
// test knows the held pass is over without waiting for a time. Files are classified when they
// are stored too: only a detection of the text the index holds, which arming marks, is held.
class MeaningPassHold {
 public:
  void install(indexer::IndexerHandle& handle) {
    auto services = std::make_shared<db::TextServices>(indexer::make_text_services());
    services->detect_english_text = [this,
                                     real = services->detect_english_text](std::string_view text) {
      {
        std::unique_lock lock(mutex_);
        if (armed_ && !held_ && text.find(kMark) != std::string_view::npos) {
          held_ = true;
          // Bounded: a test that fails before it lets go does not hang the indexer.
          (void)released_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        }
      }
      return real(text);
    };
    handle.set_text_services(std::move(services));
    handle.set_clock(std::make_shared<LoopClock>(*this));
  }
  // The next detection holds: the file's language is forgotten and the meaning pass woken.
  void arm(indexer::IndexerHandle& handle) {
    {
      std::lock_guard lock(mutex_);
      armed_ = true;
    }
    auto forgotten = handle.db()->with_connection([](db::Connection& conn) {
      return conn.exec_batch(
          "UPDATE files SET english = NULL; UPDATE pages_fts SET body = body || ' " +
          std::string(kMark) + "'");
    });
    ASSERT_TRUE(forgotten);
    handle.set_pending(indexer::Pass::Embed, true);
    handle.wake().notify();
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }
  // The loop has read its clock since the release: the held pass has returned.
  bool pass_over() const { return reads_after_release_.load() > 0; }

 private:
  static constexpr std::string_view kMark = "heldforthetest";

  class LoopClock final : public indexer::Clock {
   public:
    explicit LoopClock(MeaningPassHold& hold) : hold_(hold) {}
    indexer::SteadyClock::time_point now() const override {
      {
        std::lock_guard lock(hold_.mutex_);
        if (hold_.released_) hold_.reads_after_release_.fetch_add(1);
      }
      return indexer::SteadyClock::now();
    }

   private:
    MeaningPassHold& hold_;
  };

  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool armed_ = false;     // guarded by mutex_
  bool held_ = false;      // guarded by mutex_
  bool released_ = false;  // guarded by mutex_
  std::atomic<int> reads_after_release_{0};
};

class SetupAnswer : public FirstRun, public ::testing::WithParamInterface<AnswerCase> {};

// The card says the meaning models are downloaded on first use: nothing is fetched while it
// waits for an answer (the PDFs of a folder kept from before are read meanwhile), and only an
// answer with search by meaning on fetches them. The answer is given while the meaning pass is
// held between its reading of the settings and its choice to download, where an answer that
// turned meaning off once slipped through.
TEST_P(SetupAnswer, TheModelDownloadWaitsForTheSetupsAnswer) {
  const AnswerCase& c = GetParam();
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  const fs::path mirror = home() / "mirror";
  fs::create_directories(mirror);
  // Every request is logged and answered 404: an attempt shows at once and fails quickly.
  testing::LoopbackServer server(mirror, home() / "requests.log");
  testing::ScopedEnv env;
  env.set(std::string(embed::kModelMirrorVariable), server.base("status=404"));
  MeaningPassHold hold;
  start([&] { hold.install(controller().engine()->indexer()); });
  WAIT_TRUE(state().onboarding_visible());
  ASSERT_TRUE(wait_until_idle(1));
  wait_settled();
  indexer::IndexerHandle& indexer = controller().engine()->indexer();
  // The PDF is read and its language known: the pass that fetches the models has been by and
  // fetched nothing.
  auto index = db::open_read_only_index_db(controller().engine()->index_path());
  ASSERT_TRUE(index);
  WAIT_TRUE(
      index->query_int64("SELECT COUNT(*) FROM files WHERE english IS NOT NULL").value_or(0) == 1);
  // The pass comes again and is held after it read the settings (meaning on, the setup
  // unanswered), choosing which model the PDF's language needs.
  hold.arm(indexer);
  WAIT_TRUE_WITHIN(hold.held(), 60000);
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
  WAIT_TRUE(indexer.config()->read()->first_run_completed);
  hold.release();
  WAIT_TRUE(hold.pass_over());
  if (c.meaning_on) {
    WAIT_TRUE_WITHIN(!server.requests().empty(), 60000);
    WAIT_TRUE_WITHIN(state().model_download_failed(), 60000);
  } else {
    // A download the held pass started would be running, or over and failed, by now.
    EXPECT_FALSE(indexer.download_running());
    EXPECT_FALSE(indexer.download_failed_for().has_value());
    ASSERT_TRUE(wait_until_idle(1));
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
