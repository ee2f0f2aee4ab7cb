#include "core/update/update_swap.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/log/log.h"
#include "core/platform/detached_process.h"
#include "core/platform/dir_list.h"
#include "core/platform/files.h"
#include "core/platform/instance_lock.h"
#include "core/platform/process.h"
#include "core/unicode/unicode.h"
#include "core/update/release_check.h"

namespace vorn::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalHeader = "vornpdf swap journal 1";

// A move keeps the file at its old name until the replacement arrives ("keep": a hard link in
// the old folder, then a rename over the target), so the executable's path never stands empty;
// every other step is a plain rename.
enum class StepKind { Keep, Move };

struct Step {
  StepKind kind;
  fs::path from;  // relative to the install folder
  fs::path to;
};

bool exists_here(const fs::path& path) { return platform::read_entry_facts(path).has_value(); }

bool is_plain_file(const fs::path& path) {
  auto facts = platform::read_entry_facts(path);
  return facts && facts->type == platform::DirEntryType::File;
}

// Journal fields are paths: '%', tab and line breaks are written as %XX.
std::string escape_field(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> unescape_field(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t j = 1; j <= 2; ++j) {
      const char c = text[i + j];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    out.push_back(static_cast<char>(value));
    i += 2;
  }
  return out;
}

// A journal path must stay inside the install folder.
bool is_inside_relative(const fs::path& path) {
  if (path.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::string render_journal(const std::vector<Step>& steps) {
  std::string text(kJournalHeader);
  text.push_back('\n');
  for (const Step& step : steps) {
    text += fmt::format("{}\t{}\t{}\n", step.kind == StepKind::Keep ? "keep" : "move",
                        escape_field(step.from.string()), escape_field(step.to.string()));
  }
  return text;
}

std::optional<std::vector<Step>> parse_journal(std::string_view text) {
  std::vector<Step> steps;
  bool header = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short: not a whole journal
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (header) {
      if (line != kJournalHeader) return std::nullopt;
      header = false;
      continue;
    }
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    const std::string_view kind = line.substr(0, tab1);
    auto from = unescape_field(line.substr(tab1 + 1, tab2 - tab1 - 1));
    auto to = unescape_field(line.substr(tab2 + 1));
    if (!from || !to || (kind != "keep" && kind != "move")) return std::nullopt;
    Step step{kind == "keep" ? StepKind::Keep : StepKind::Move, fs::path(*from), fs::path(*to)};
    if (!is_inside_relative(step.from) || !is_inside_relative(step.to)) return std::nullopt;
    steps.push_back(std::move(step));
  }
  if (header) return std::nullopt;
  return steps;
}

void make_parent(const fs::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
}

Result<void> run_step(const fs::path& install, const Step& step) {
  const fs::path from = install / step.from;
  const fs::path to = install / step.to;
  std::error_code ec;
  if (to.has_parent_path()) {
    fs::create_directories(to.parent_path(), ec);
    if (ec)
      return make_error(
          fmt::format("cannot create {}: {}", to.parent_path().string(), ec.message()));
  }
  if (step.kind == StepKind::Keep) {
    fs::create_hard_link(from, to, ec);
    if (!ec) return {};
    // Without hard links on this file system the file is moved aside as it stands.
  }
  fs::rename(from, to, ec);
  if (ec) {
    return make_error(
        fmt::format("cannot move {} to {}: {}", from.string(), to.string(), ec.message()));
  }
  return {};
}

// Undoes the journal's steps from the last to the first. Each step is undone only when the
// file system shows it was made, so this is right whether the swap stopped at a failure, was
// killed at any point, or was being undone already. False when something could not be put back.
bool roll_back(const fs::path& install, const std::vector<Step>& steps) {
  bool complete = true;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const fs::path from = install / it->from;
    const fs::path to = install / it->to;
    bool undo = false;
    if (it->kind == StepKind::Keep) {
      undo = !exists_here(from) && exists_here(to);
    } else {
      undo = exists_here(to) && !exists_here(from);
    }
    if (!undo) continue;
    make_parent(from);
    std::error_code ec;
    fs::rename(to, from, ec);
    if (ec) complete = false;
  }
  return complete;
}

// The names the update machinery keeps in the install folder; a release never overwrites them.
bool is_reserved_name(std::string_view first_component) {
  return first_component == kInstalledListName || first_component == kOldFolderName ||
         first_component == kStagingFolderName || first_component == kSwapJournalName ||
         first_component == kUpdateLockName;
}

fs::path journal_path(const fs::path& install) { return install / kSwapJournalName; }

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::vector<std::string> read_previous_entries(const fs::path& install) {
  std::vector<std::string> entries;
  auto text = platform::read_whole_file(install / kInstalledListName);
  if (!text || !unicode::is_valid_utf8(*text)) return entries;
  std::string_view rest = *text;
  while (true) {
    const auto end = rest.find('\n');
    if (auto entry = parse_manifest_line(rest.substr(0, end))) entries.push_back(std::move(*entry));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return entries;
}

// Removes the emptied folders of a stale file, up to but not including the install folder.
void remove_empty_parents(const fs::path& install, const fs::path& removed) {
  fs::path folder = removed.parent_path();
  std::error_code ec;
  while (!folder.empty() && folder != install && folder.has_parent_path() &&
         folder.parent_path() != folder) {
    // Only a real folder, and only when it is empty: removing it fails otherwise.
    if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::remove(folder, ec)) break;
    folder = folder.parent_path();
  }
}

void write_update_error(const std::optional<fs::path>& local_data_dir, std::string_view text) {
  if (!local_data_dir) return;
  (void)platform::write_file_atomically(*local_data_dir / kUpdateErrorFileName, text);
}

}  // namespace

std::optional<std::string> parse_manifest_line(std::string_view line) {
  const std::string_view trimmed = unicode::trim(line);
  if (trimmed.empty() || trimmed.front() == '/' || trimmed.front() == '\\') return std::nullopt;
  std::size_t start = 0;
  bool first = true;
  while (start <= trimmed.size()) {
    const std::size_t slash = std::min(trimmed.find('/', start), trimmed.size());
    const std::string_view part = trimmed.substr(start, slash - start);
    start = slash + 1;
    if (part == "..") return std::nullopt;
    if (first) {
      if (part.empty() || part == "." || is_reserved_name(part)) {
        return std::nullopt;
      }
      first = false;
    }
  }
  return std::string(trimmed);
}

Result<void> collect_files_recursive(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return make_error(ec.message());
    if (fs::is_directory(status)) {
      if (auto r = collect_files_recursive(it->path(), files); !r) return r;
    } else {
      files.push_back(it->path());
    }
  }
  if (ec) return make_error(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
  return {};
}

Result<void> apply_staged_update(const PendingUpdate& plan, const SwapObserver& after_move) {
  const fs::path& install = plan.install_folder;
  const fs::path old_folder(kOldFolderName);
  remove_without_following(install / old_folder);

  std::vector<fs::path> staged;
  if (auto listed = collect_files_recursive(plan.release_root, staged); !listed) return listed;
  const std::vector<std::string> previous = read_previous_entries(install);

  std::vector<Step> steps;
  std::set<std::string> installed;
  for (const fs::path& file : staged) {
    const fs::path rel = file.lexically_relative(plan.release_root);
    const fs::path staged_rel = file.lexically_relative(install);
    if (!is_inside_relative(rel) || !is_inside_relative(staged_rel)) {
      return make_error(fmt::format("{} lies outside the install folder", file.string()));
    }
    if (is_reserved_name(rel.begin()->string())) {
      return make_error(fmt::format("the release holds the reserved name {}", rel.string()));
    }
    installed.insert(rel.generic_string());
    const fs::path target = install / rel;
    if (exists_here(target)) {
      steps.push_back(
          {is_plain_file(target) ? StepKind::Keep : StepKind::Move, rel, old_folder / rel});
    }
    steps.push_back({StepKind::Move, staged_rel, rel});
  }
  std::vector<fs::path> removed;
  for (const std::string& entry : previous) {
    if (installed.contains(entry)) continue;
    const fs::path rel(entry);
    if (!exists_here(install / rel)) continue;
    steps.push_back({StepKind::Move, rel, old_folder / rel});
    removed.push_back(install / rel);
  }

  // The plan is on disk before the first move: whatever happens next can be undone.
  if (auto written = platform::write_file_atomically(journal_path(install), render_journal(steps));
      !written) {
    return make_error(fmt::format("cannot write the update journal: {}", written.error().message));
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (auto moved = run_step(install, steps[i]); !moved) {
      if (roll_back(install, steps)) remove_quietly(journal_path(install));
      return moved;
    }
    if (after_move) after_move(i + 1);
  }
  // The swap is complete once the journal is gone.
  std::error_code journal_error;
  fs::remove(journal_path(install), journal_error);
  if (journal_error) {
    if (roll_back(install, steps)) remove_quietly(journal_path(install));
    return make_error(fmt::format("cannot finish the update journal: {}", journal_error.message()));
  }

  std::string list;
  for (const std::string& entry : installed) {
    if (!list.empty()) list.push_back('\n');
    list += entry;
  }
  (void)platform::write_file_atomically(install / kInstalledListName, list);
  for (const fs::path& path : removed) remove_empty_parents(install, path);
  remove_without_following(install / kStagingFolderName);
  return {};
}

std::optional<fs::path> choose_relaunch(const PendingUpdate& plan, bool applied,
                                        std::optional<platform::FileIdentity> before_swap) {
  if (applied) return plan.executable;
  if (before_swap && platform::read_file_identity(plan.executable) == before_swap) {
    return plan.executable;
  }
  return std::nullopt;
}

bool run_update_exit_sequence(const std::optional<fs::path>& local_data_dir) {
  auto plan = take_pending_update();
  if (!plan) return false;
  auto logger = log::get("vornpdf::controller");
  const auto before = platform::read_file_identity(plan->executable);
  // Normally held since the install; taken here otherwise, so no other start clears the folder
  // while files move.
  (void)hold_update_folder_lock(plan->install_folder);
  auto applied = apply_staged_update(*plan);
  release_update_folder_lock();
  if (!applied) {
    logger->error("update not applied: {}", applied.error().message);
    write_update_error(local_data_dir, applied.error().message);
  }
  const auto relaunch = choose_relaunch(*plan, applied.has_value(), before);
  if (!relaunch) {
    logger->error("restart after update failed: {}",
                  "the previous program could not be put back in place");
    return true;
  }
  if (auto started = platform::start_detached_process(*relaunch, {std::string(kWaitForExitSwitch)});
      !started) {
    logger->error("restart after update failed: {}", started.error().message);
  }
  return true;
}

LeftoverReport remove_update_leftovers(const fs::path& install,
                                       const std::optional<fs::path>& local_data_dir) {
  LeftoverReport report;
  // A running copy that is preparing or swapping an update holds the folder's update lock: its
  // files are not leftovers.
  // A lock file that cannot be opened (a read-only folder) does not stop the clean-up.
  auto lock = platform::InstanceLock::acquire(install / kUpdateLockName, false, false);
  if (lock && !*lock) return report;
  auto journal = platform::read_whole_file(journal_path(install));
  if (journal) {
    auto steps = parse_journal(*journal);
    if (!steps) {
      // Without a readable plan nothing is moved or deleted: ".update-old" may hold the files.
      report.error = "the update journal cannot be read";
      return report;
    }
    if (!roll_back(install, *steps)) {
      report.error = "an interrupted update could not be undone completely";
      return report;
    }
    remove_quietly(journal_path(install));
    report.rolled_back = true;
    write_update_error(local_data_dir, kInterruptedSwapMessage);
  } else if (!journal.error().not_found) {
    report.error = journal.error().message;
    return report;
  }
  remove_without_following(install / kOldFolderName);
  remove_without_following(install / kStagingFolderName);
  return report;
}

void finish_update_at_start(const std::optional<fs::path>& local_data_dir,
                            const std::vector<std::string>& args) {
  auto location = locate_install_folder();
  if (!location) return;
  auto logger = log::get("vornpdf::controller");
  const LeftoverReport report = remove_update_leftovers(location->folder, local_data_dir);
  if (report.error) logger->error("update clean-up failed: {}", *report.error);
  if (!report.rolled_back) return;
  logger->warn("update not applied: {}", kInterruptedSwapMessage);
  const fs::path exe = location->folder / location->executable;
  // Undoing the swap may have put the previous program back at our path while this process runs
  // the new one: hand over to the program that now belongs to the installation.
  const auto running = platform::current_executable_identity();
  const auto installed = platform::read_target_identity(exe);
  if (!running || !installed || running == installed) return;
  std::vector<std::string> owned(args.begin(), args.end());
  if (owned.empty()) owned.push_back(exe.string());
  const Error failed = platform::replace_current_process(exe, owned);
  logger->error("cannot start {}: {}", exe.string(), failed.message);
}

}  // namespace vorn::update
