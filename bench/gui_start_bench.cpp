// Start-up of the real program with a real index: from starting the `vornpdf` process to its first
// frame on screen, and the GUI process's resident memory (RSS) then, with an index of 20,000
// pages (the window benchmarks' shared index, built by the engine first when missing) and
// default settings naming its folder (meaning search off, so that no model download starts; no
// release check). Each run is a fresh process over the same home; the program writes its figures
// to the file VORNPDF_START_REPORT names after the first frame and quits. The display is what
// the environment gives (run under xvfb-run, or QT_QPA_PLATFORM=offscreen).
//
//   gui_start_bench [RUNS]     (default 7; the first run is reported but not counted)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gui_bench_index.h"
#include "core/config/app_folders.h"
#include "core/config/settings.h"

extern char** environ;

namespace {

using namespace vorn;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double spawn_to_frame_ms = 0;    // measured by this program: spawn to the frame's swap
  double process_to_frame_ms = 0;  // reported by the program: its start time to the frame
  long long rss_kib = 0;
};

std::map<std::string, std::string> read_report(const fs::path& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    if (key == "first_frame_steady_ns" || key == "first_frame_ms" || key == "rss_kib") {
      out[key] = line.substr(tab + 1);
    }
  }
  return out;
}

Run run_once(const fs::path& home, const fs::path& report) {
  fs::remove(report);
  const std::string report_env = "VORNPDF_START_REPORT=" + report.string();
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_") ||
        entry.starts_with("VORNPDF_START_REPORT=")) {
      continue;
    }
    env_text.push_back(entry);
  }
  env_text.push_back("HOME=" + home.string());
  env_text.push_back(report_env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = VORN_EXE_PATH;
  char* argv[] = {program.data(), nullptr};

  const auto started = Clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the program ended with status %d\n", status);
    std::exit(1);
  }
  const auto figures = read_report(report);
  if (!figures.contains("first_frame_steady_ns")) {
    std::fprintf(stderr, "no start report (no frame shown?)\n");
    std::exit(1);
  }
  Run run;
  const auto frame =
      Clock::time_point(std::chrono::nanoseconds(std::stoll(figures.at("first_frame_steady_ns"))));
  run.spawn_to_frame_ms = std::chrono::duration<double, std::milli>(frame - started).count();
  if (figures.contains("first_frame_ms"))
    run.process_to_frame_ms = std::stod(figures.at("first_frame_ms"));
  if (figures.contains("rss_kib")) run.rss_kib = std::stoll(figures.at("rss_kib"));
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 7;
  std::int64_t pages = 0;
  {
    auto engine = bench::open_bench_engine();
    auto counts = engine->read_index_counts();
    pages = counts ? counts->pages : 0;
  }

  // A home of its own whose index is a copy of the shared one.
  const fs::path home = fs::temp_directory_path() / "vorn-gui-start-bench";
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  const auto folders = config::get_project_dirs();
  if (!folders) {
    std::fprintf(stderr, "no per-user folders\n");
    return 1;
  }
  fs::create_directories(config::get_index_db_path(*folders).parent_path());
  fs::copy_file(bench::bench_index_folder() / "index.db", config::get_index_db_path(*folders));
  config::AppSettings settings;
  settings.roots = {bench::bench_pdf_folder()};
  settings.first_run_completed = true;
  settings.semantic_enabled = false;
  settings.semantic_default_applied = true;
  settings.check_updates = false;
  settings.last_version = VORN_APP_VERSION;
  if (!config::save_settings(*folders, settings)) {
    std::fprintf(stderr, "cannot write the settings\n");
    return 1;
  }

  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::printf("gui_start: %lld pages indexed, platform %s\n", static_cast<long long>(pages),
              platform ? platform : "(default)");
  std::vector<double> spawn_ms, process_ms, rss_mib;
  for (int i = 0; i < runs; ++i) {
    const Run run = run_once(home, home / "start-report.tsv");
    std::printf(
        "  run %d: start to first frame %.1f ms (process start time to frame %.1f ms), "
        "RSS %.1f MiB%s\n",
        i + 1, run.spawn_to_frame_ms, run.process_to_frame_ms, run.rss_kib / 1024.0,
        i == 0 ? "  (warm-up, not counted)" : "");
    if (i == 0) continue;
    spawn_ms.push_back(run.spawn_to_frame_ms);
    process_ms.push_back(run.process_to_frame_ms);
    rss_mib.push_back(run.rss_kib / 1024.0);
  }
  std::printf("start to first frame: median %.1f ms, min %.1f ms, max %.1f ms (target < 600 ms)\n",
              median(spawn_ms), *std::min_element(spawn_ms.begin(), spawn_ms.end()),
              *std::max_element(spawn_ms.begin(), spawn_ms.end()));
  std::printf("RSS at the first frame: median %.1f MiB\n", median(rss_mib));
  fs::remove_all(home);
  return 0;
}
