// The real executable starts its window offscreen over a fresh home, reports what its first frame
// showed and quits: the state every screen binds to carries each property of the window contract.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/main/executable.h"
#include "core/config/settings.h"
#include "core/db/connection.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using test::Executable;

using test::read_start_report;

// The offscreen platform with one screen of the given size, described in a file under `folder`.
QString offscreen_screen(const fs::path& folder, int width, int height) {
  const fs::path screens = folder / "screens.json";
  std::ofstream(screens) << "{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"screen\", "
                         << "\"x\": 0, \"y\": 0, \"width\": " << width << ", \"height\": " << height
                         << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
  return QString::fromStdString("offscreen:configfile=" + screens.string());
}

std::set<std::string> contract_properties() {
  std::set<std::string> names;
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/app/controller/qt/window_contract.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    if (kind == "property") names.insert(name);
  }
  return names;
}

// Starts the real window past its first run on an offscreen screen of the given size (`scale`,
// when given, as QT_SCALE_FACTOR) and reads the start report it writes before it quits.
void run_to_start_report(const fs::path& home, int width, int height, const char* scale,
                         test::StartReport& seen) {
  config::AppSettings settings;
  settings.first_run_completed = true;
  settings.semantic_enabled = false;
  settings.semantic_default_applied = true;
  settings.check_updates = false;
  settings.last_version = VORN_APP_VERSION;
  fs::create_directories(home / ".config" / "VornPdf");
  std::ofstream(home / ".config" / "VornPdf" / "settings.json")
      << *config::serialize_app_settings(settings);
  const fs::path report = home / "start-report.tsv";

  QProcess program;
  QProcessEnvironment env = test::process_environment(home);
  env.insert("QT_QPA_PLATFORM", offscreen_screen(home, width, height));
  if (scale) env.insert("QT_SCALE_FACTOR", scale);
  env.insert("VORNPDF_START_REPORT", QString::fromStdString(report.string()));
  program.setProcessEnvironment(env);
  program.start(VORN_EXE_PATH, {});
  ASSERT_TRUE(program.waitForStarted());
  // The program quits by itself once the report is written.
  ASSERT_TRUE(program.waitForFinished(120'000)) << program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  seen = read_start_report(report);
}

TEST_F(Executable, RealWindowCarriesEveryContractProperty) {
  test::StartReport seen;
  ASSERT_NO_FATAL_FAILURE(run_to_start_report(home_, 1920, 1200, nullptr, seen));
  const auto& state = seen["state"];
  const std::set<std::string> expected = contract_properties();
  ASSERT_GT(expected.size(), 100u);
  for (const std::string& name : expected) EXPECT_TRUE(state.contains(name)) << name;
  EXPECT_EQ(state.at("window_shown"), "true");
  EXPECT_EQ(state.at("app_version_text"), VORN_APP_VERSION);
  EXPECT_EQ(state.at("onboarding_visible"), "false");
  EXPECT_EQ(state.at("theme_choice"), "0");  // System
  // The window and its QML-side state.
  EXPECT_EQ(seen["root"].at("width"), "1240");
  EXPECT_EQ(seen["root"].at("visible"), "true");
  EXPECT_FALSE(seen["root_state"].empty());
  ASSERT_TRUE(seen.contains("first_frame_ms"));
  EXPECT_GT(std::stod(seen["first_frame_ms"].begin()->first), 0.0);
}

// A start writes no QML warning (a binding, a type, the cyclic dependencies of singletons) into the
// log: each is a fault, and a start's handful of lines is what "Copy diagnostics" hands on. Qt
// names the QML file in every such warning.
TEST_F(Executable, StartLogsNoQmlWarning) {
  test::StartReport seen;
  ASSERT_NO_FATAL_FAILURE(run_to_start_report(home_, 1920, 1200, nullptr, seen));
  std::ifstream log(home_ / ".local" / "share" / "VornPdf" / "logs" / "vornpdf.log");
  ASSERT_TRUE(log.is_open());
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    const bool from_qt = line.find(" vornpdf::qt: ") != std::string::npos;
    const bool names_qml = line.find(".qml") != std::string::npos;
    EXPECT_FALSE(from_qt && names_qml) << line;
  }
  EXPECT_GT(lines, 0);
}

// At 200 % a 2400 x 1500 screen has room for 1200 x 750: the window opens no larger, so its dock
// stays on screen.
TEST_F(Executable, WindowFitsAScaledScreen) {
  test::StartReport seen;
  ASSERT_NO_FATAL_FAILURE(run_to_start_report(home_, 2400, 1500, "2", seen));
  auto root = seen["root"];
  ASSERT_TRUE(root.contains("width"));
  EXPECT_EQ(std::stod(root.at("width")), 1200.0);
  EXPECT_EQ(std::stod(root.at("height")), 750.0);
  EXPECT_GE(std::stod(root.at("x")), 0.0);
  EXPECT_GE(std::stod(root.at("y")), 0.0);
  EXPECT_LE(std::stod(root.at("x")) + std::stod(root.at("width")), 1200.0);
  EXPECT_LE(std::stod(root.at("y")) + std::stod(root.at("height")), 750.0);
}

// Without a display the window cannot open: the start says which display is missing and fails
// like any other start, instead of aborting silently.
TEST_F(Executable, StartWithoutADisplaySaysWhichIsMissing) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QString>> set;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no display variable", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"an X display nobody serves", {{"DISPLAY", ":187"}}, ":187"},
      {"X chosen with no display", {{"QT_QPA_PLATFORM", "xcb"}}, "display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    QProcessEnvironment env = test::process_environment(home_);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const auto& [name, value] : c.set) env.insert(name, value);
    program.setProcessEnvironment(env);
    program.start(VORN_EXE_PATH, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(60'000));
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 1) << err;
    EXPECT_TRUE(err.starts_with("startup failed: ")) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
}

// An index from a newer release is left as it is, and the start says what the user can do.
TEST_F(Executable, StartOverANewerIndexSaysWhatToDo) {
  const fs::path index = home_ / ".local" / "share" / "VornPdf" / "index_v2.db";
  fs::create_directories(index.parent_path());
  {
    auto conn = db::open_index_db(index);
    ASSERT_TRUE(conn) << conn.error().message;
    ASSERT_TRUE(conn->exec_batch("PRAGMA journal_mode = DELETE; PRAGMA user_version = 7;"));
  }
  const test::Outcome outcome = run({}, VORN_EXE_PATH, "QT_QPA_PLATFORM=offscreen");
  EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("made by a newer VornPdf (schema version 7; this version reads up "
                             "to 6). Use that newer VornPdf, or delete " +
                             index.string() +
                             " with its -wal and -shm files to build the index again from your "
                             "PDFs"),
            std::string::npos)
      << outcome.err;
  EXPECT_TRUE(fs::exists(index));
}

// The names in `folder` with their contents (a link as "-> target"), to see what a run left.
std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      out[name] = test::read(entry.path());
    } else {
      out[name] = "(folder)";
    }
  }
  return out;
}

// A database of another program in the user's folder.
void make_database(const fs::path& path, const char* script) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, script, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

// The window builds its index only in a file of its own: a link at the index's place, another
// program's database there, or journals beside the index that are links, are set aside (the
// links, never what they point at), the log and the dock say so, and the window starts, also
// the next time.
TEST_F(Executable, WindowSetsAsideWhatIsNotItsIndexAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& user, const fs::path& index)> make;
    std::string dock;  // how the dock's line begins
    std::string log;   // what the log says
  };
  const std::vector<Case> cases = {
      {"a link to another program's database",
       [](const fs::path& user, const fs::path& index) {
         make_database(user / "budget.db",
                       "CREATE TABLE money (day TEXT, amount REAL);"
                       "INSERT INTO money VALUES ('2026-12-01', 12.5);");
         fs::create_symlink(user / "budget.db", index);
       },
       "Index file set aside (a link to another file), kept as index_v2.db.corrupt-",
       "index file is not VornPdf's own (a link to another file); setting it aside"},
      {"another program's database with a files table of its own",
       [](const fs::path& user, const fs::path& index) {
         make_database(user / "photos.db",
                       "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, note TEXT);"
                       "INSERT INTO files (path, note) VALUES ('/p/1.jpg', 'beach');");
         fs::copy_file(user / "photos.db", index);
       },
       "Index file set aside (another program's database), kept as index_v2.db.corrupt-",
       "index file is not VornPdf's own (another program's database); setting it aside"},
      {"journals that are links beside a sound index",
       [](const fs::path& user, const fs::path& index) {
         sqlite3* raw = nullptr;
         ASSERT_EQ(sqlite3_open(index.c_str(), &raw), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(raw);
         for (const char* suffix : {"-wal", "-shm"}) {
           std::ofstream(user / (std::string("mine") + suffix)) << "the user's own words";
           fs::create_symlink(user / (std::string("mine") + suffix), index.string() + suffix);
         }
       },
       "Index journal files set aside (not its own)",
       "index companion file is not SQLite's own; setting it aside"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = home_ / ("user-" + std::to_string(++serial));
    const fs::path user = home / "Documents";
    const fs::path data = home / ".local" / "share" / "VornPdf";
    fs::create_directories(user);
    fs::create_directories(data);
    c.make(user, data / "index_v2.db");
    const auto before = listing(user);

    test::StartReport seen;
    ASSERT_NO_FATAL_FAILURE(run_to_start_report(home, 1920, 1200, nullptr, seen));
    EXPECT_TRUE(seen["state"]["index_set_aside_text"].starts_with(c.dock))
        << seen["state"]["index_set_aside_text"];
    EXPECT_NE(test::read(data / "logs" / "vornpdf.log").find(c.log), std::string::npos);
    EXPECT_EQ(listing(user), before);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "index_v2.db")));

    // The next start opens the index it made, with nothing more to set aside.
    const auto count_set_aside = [&] {
      int n = 0;
      for (const auto& [name, contents] : listing(data))
        n += name.find(".corrupt-") != std::string::npos;
      return n;
    };
    const int set_aside = count_set_aside();
    EXPECT_GT(set_aside, 0);
    ASSERT_NO_FATAL_FAILURE(run_to_start_report(home, 1920, 1200, nullptr, seen));
    EXPECT_EQ(seen["state"]["index_set_aside_text"], "");
    EXPECT_EQ(listing(user), before);
    EXPECT_EQ(count_set_aside(), set_aside);
  }
}

}  // namespace
}  // namespace vorn::app
