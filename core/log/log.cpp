#include "core/log/log.h"

#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "core/log/capped_writer.h"

namespace vorn::log {
namespace {

namespace fs = std::filesystem;
using spdlog::level::level_enum;

// What install_logging set up; loggers made later by get() take the same.
struct Installed {
  std::mutex mutex;
  bool active = false;
  std::vector<spdlog::sink_ptr> sinks;
  LevelFilter filter{level_enum::info};
};

Installed& installed() {
  static Installed state;
  return state;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<level_enum> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "trace") return level_enum::trace;
  if (lower == "debug") return level_enum::debug;
  if (lower == "info") return level_enum::info;
  if (lower == "warn" || lower == "warning") return level_enum::warn;
  if (lower == "error" || lower == "err") return level_enum::err;
  if (lower == "critical") return level_enum::critical;
  if (lower == "off") return level_enum::off;
  return std::nullopt;
}

bool covers(std::string_view directive_target, std::string_view target) {
  if (!target.starts_with(directive_target)) return false;
  return target.size() == directive_target.size() ||
         target.substr(directive_target.size()).starts_with("::");
}

std::string_view level_label(level_enum level) {
  switch (level) {
    case level_enum::trace:
      return "TRACE";
    case level_enum::debug:
      return "DEBUG";
    case level_enum::info:
      return " INFO";
    case level_enum::warn:
      return " WARN";
    default:
      return "ERROR";
  }
}

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(msg.time);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    fmt::format_to(
        std::back_inserter(dest), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: {}\n",
        int(date.year()), unsigned(date.month()), unsigned(date.day()), time.hours().count(),
        time.minutes().count(), time.seconds().count(), time.subseconds().count(),
        level_label(msg.level), std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        std::string_view(msg.payload.data(), msg.payload.size()));
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

void adopt(spdlog::logger& logger, const Installed& state) {
  logger.sinks() = state.sinks;
  logger.set_level(state.filter.level_for(logger.name()));
}

// Renames `from` to `to` when `from` exists; failures leave things as they are.
void move_aside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return;
  fs::rename(from, to, ec);
}

bool create_logs_dir(const std::optional<fs::path>& logs_dir) {
  if (!logs_dir) return false;
  std::error_code ec;
  fs::create_directories(*logs_dir, ec);
  return !ec && fs::is_directory(*logs_dir, ec);
}

void install_file(CappedLogWriter writer, const LevelFilter& filter) {
  install_logging({std::make_shared<CappedLogSink>(std::move(writer))}, filter);
}

}  // namespace

std::optional<LevelFilter> LevelFilter::parse(std::string_view directives, level_enum fallback) {
  LevelFilter filter(fallback);
  bool any = false;
  while (true) {
    const auto comma = directives.find(',');
    const std::string_view item = trim(directives.substr(0, comma));
    if (!item.empty()) {
      const auto eq = item.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(item);
        if (!level) return std::nullopt;
        filter.global_ = *level;
      } else {
        const std::string_view target = trim(item.substr(0, eq));
        auto level = parse_level(trim(item.substr(eq + 1)));
        if (target.empty() || !level) return std::nullopt;
        filter.targets_.emplace_back(std::string(target), *level);
      }
      any = true;
    }
    if (comma == std::string_view::npos) break;
    directives.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  return filter;
}

level_enum LevelFilter::level_for(std::string_view target) const {
  level_enum level = global_;
  std::size_t best = 0;
  bool matched = false;
  for (const auto& [directive_target, directive_level] : targets_) {
    // The longest covering target wins; among equals the later directive.
    if (covers(directive_target, target) && (!matched || directive_target.size() >= best)) {
      level = directive_level;
      best = directive_target.size();
      matched = true;
    }
  }
  return level;
}

LevelFilter build_log_filter(level_enum fallback) {
  if (const char* value = std::getenv(kLevelEnvVar)) {
    if (auto parsed = LevelFilter::parse(value, fallback)) return *parsed;
  }
  return LevelFilter(fallback);
}

LevelFilter build_worker_log_filter() { return build_log_filter(level_enum::warn); }

LevelFilter build_gui_log_filter() { return build_log_filter(level_enum::info); }

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  return std::make_unique<LineFormatter>();
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  Installed& state = installed();
  std::lock_guard lock(state.mutex);
  if (auto existing = spdlog::get(name)) return existing;
  std::shared_ptr<spdlog::logger> made;
  if (state.active) {
    made = std::make_shared<spdlog::logger>(name);
    adopt(*made, state);
  } else {
    auto def = spdlog::default_logger();
    made = std::make_shared<spdlog::logger>(name, def->sinks().begin(), def->sinks().end());
    made->set_level(def->level());
    made->flush_on(def->flush_level());
  }
  // Code that registers loggers by itself may have taken the name meanwhile; keep the first one.
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

void install_logging(std::vector<spdlog::sink_ptr> sinks, const LevelFilter& filter) {
  for (auto& sink : sinks) sink->set_formatter(make_line_formatter());
  Installed& state = installed();
  {
    std::lock_guard lock(state.mutex);
    state.sinks = std::move(sinks);
    state.filter = filter;
    state.active = true;
    spdlog::apply_all(
        [&](const std::shared_ptr<spdlog::logger>& logger) { adopt(*logger, state); });
  }
  // Records of spdlog's free functions (spdlog::info ...) carry the program's own target.
  spdlog::set_default_logger(get("vornpdf"));
}

LogDestination setup_worker_logging(const std::optional<fs::path>& logs_dir) {
  const LevelFilter filter = build_worker_log_filter();
  if (create_logs_dir(logs_dir)) {
    if (auto writer = open_capped_log_writer(*logs_dir / kWorkerLogFile,
                                             *logs_dir / kWorkerOldLogFile, /*append=*/true)) {
      install_file(std::move(*writer), filter);
      return LogDestination::kFile;
    }
  }
  install_logging({std::make_shared<spdlog::sinks::stderr_sink_mt>()}, filter);
  return LogDestination::kStandardError;
}

LogDestination setup_gui_logging(const std::optional<fs::path>& logs_dir) {
  if (create_logs_dir(logs_dir)) {
    move_aside(*logs_dir / kMainLogFile, *logs_dir / kMainOldLogFile);
    move_aside(*logs_dir / kWorkerLogFile, *logs_dir / kWorkerOldLogFile);
    if (auto writer = open_capped_log_writer(*logs_dir / kMainLogFile, *logs_dir / kMainOldLogFile,
                                             /*append=*/false)) {
      install_file(std::move(*writer), build_gui_log_filter());
      return LogDestination::kFile;
    }
  }
  install_logging({std::make_shared<spdlog::sinks::stdout_sink_mt>()},
                  build_log_filter(level_enum::info));
  return LogDestination::kStandardOutput;
}

}  // namespace vorn::log
