#pragma once
// The real window started over settings the test writes (one folder with one PDF, first run
// done, no meaning search, no update check): to its first frame, which it reports before it
// quits by itself, or until its log shows a line, to be ended by a signal.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/executable.h"
#include "core/config/settings.h"
#include "tests/support/pdf_file.h"

namespace vorn::test {

class RunningProgram : public Executable {
 protected:
  fs::path config_dir() const { return home_ / ".config" / "VornPdf"; }
  fs::path log_file() const {
    return home_ / ".local" / "share" / "VornPdf" / "logs" / "vornpdf.log";
  }

  config::AppSettings settings() const {
    config::AppSettings settings;
    settings.roots = {home_ / "pdfs"};
    settings.first_run_completed = true;
    settings.semantic_enabled = false;
    settings.semantic_default_applied = true;
    settings.check_updates = false;
    settings.last_version = VORN_APP_VERSION;
    return settings;
  }

  void write_settings() {
    fs::create_directories(home_ / "pdfs");
    std::ofstream(home_ / "pdfs" / "ohm.pdf", std::ios::binary)
        << ::vorn::testing::text_pages_pdf({"Ohm law and voltage"});
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "settings.json") << *config::serialize_app_settings(settings());
  }

  // Starts the window offscreen and waits for it to report its first frame and quit.
  StartReport start_window() {
    const fs::path report = home_ / "start-report.tsv";
    QProcess program;
    QProcessEnvironment env = test::process_environment(home_);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VORNPDF_START_REPORT", QString::fromStdString(report.string()));
    program.setProcessEnvironment(env);
    program.start(VORN_EXE_PATH, {});
    EXPECT_TRUE(program.waitForStarted());
    const bool finished = program.waitForFinished(120'000);
    if (!finished) {
      program.kill();
      program.waitForFinished();
    }
    EXPECT_TRUE(finished) << "no first frame within two minutes";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    return read_start_report(report);
  }

  // Starts the program over the written settings, to be ended by a signal, once its log holds
  // `logged`; false (with the log) when it does not within a minute.
  ::testing::AssertionResult start_until_logged(QProcess& program, const std::string& logged) {
    write_settings();
    QProcessEnvironment env = test::process_environment(home_);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(VORN_EXE_PATH, {});
    if (!program.waitForStarted()) return ::testing::AssertionFailure() << "no start";
    return log_shows(logged);
  }
  // SIGTERM, as logout, shutdown and `kill` send it: the program ends as by the tray's Quit.
  void terminate_and_expect_a_clean_end(QProcess& program) {
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60'000)) << test::read(log_file());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
  ::testing::AssertionResult log_shows(const std::string& text) {
    if (QTest::qWaitFor([&] { return test::read(log_file()).find(text) != std::string::npos; },
                        60'000)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no \"" << text << "\" in " << test::read(log_file());
  }
};

}  // namespace vorn::test
