#include "core/embed/model_download.h"

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "core/log/log.h"
#include "core/net/download.h"
#include "core/platform/output_file.h"

namespace vorn::embed {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kProgressStep = 1048576;

using DigestRecord = std::map<std::string, std::string, std::less<>>;

bool is_lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Reads "<64 hex digits>  <name>" lines; anything else in the file is ignored.
DigestRecord read_recorded_digests(const fs::path& model_folder) {
  DigestRecord record;
  std::ifstream in(model_folder / kRecordedDigestsName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) continue;
    const std::string_view hex(line.data(), 64);
    if (!is_lower_hex(hex)) continue;
    record[line.substr(66)] = std::string(hex);
  }
  return record;
}

// Replaces the record whole, so that a crash leaves either the old or the new one.
Result<void> write_recorded_digests(const fs::path& model_folder, const DigestRecord& record) {
  std::string text;
  for (const auto& [name, hex] : record) text += fmt::format("{}  {}\n", hex, name);
  // The ".tmp" prefix keeps the file safe from the clean-up and lets the next job remove it.
  const fs::path temp = model_folder / fmt::format(".tmp{}", kRecordedDigestsName);
  auto file = platform::OutputFile::open(temp, platform::OutputFile::Mode::Truncate);
  if (!file) return std::unexpected(file.error());
  if (auto r = file->write(text.data(), text.size()); !r) return r;
  if (auto r = file->sync(); !r) return r;
  file->close();
  std::error_code ec;
  fs::rename(temp, model_folder / kRecordedDigestsName, ec);
  if (ec) return make_error(ec.message());
  return {};
}

void remove_temporary_files(const fs::path& model_folder) {
  std::error_code ec;
  std::vector<fs::path> temporary;
  fs::directory_iterator it(model_folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.starts_with(".tmp")) temporary.push_back(it->path());
  }
  for (const fs::path& path : temporary) {
    if (fs::is_directory(fs::symlink_status(path, ec))) continue;  // removed as a file only
    fs::remove(path, ec);
  }
}

// A file already in place is trusted when it is a regular file of its catalogue size; anything
// else (a truncated copy above all) is fetched again.
bool in_place(const fs::path& path, std::uint64_t size) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto actual = fs::file_size(path, ec);
  return !ec && actual == size;
}

}  // namespace

void download_model_files(const fs::path& models_folder, EmbeddingModel model,
                          const std::function<void(const ModelDownloadEvent&)>& send_event,
                          const std::function<void()>& wake, FailedModelRecord& failed_model,
                          std::atomic<bool>& in_progress, const net::DownloadTimeouts& timeouts,
                          std::stop_token stop) {
  auto logger = log::get("vornpdf::embed");
  auto fail = [&](std::string message) {
    logger->warn("model download of {} failed: {}", model_id(model), message);
    {
      std::lock_guard lock(failed_model.mutex);
      failed_model.model = model;
    }
    send_event(ModelDownloadFailed{std::move(message)});
    in_progress.store(false);
  };
  auto stopped = [&] {
    logger->info("model download of {} stopped before it finished", model_id(model));
    in_progress.store(false);
  };

  const fs::path folder = build_model_dir_path(model, models_folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("{}: {}", folder.string(), ec.message()));

  const net::DownloadClient client = net::build_download_client(timeouts);
  remove_temporary_files(folder);

  std::vector<const ModelFile*> entries;
  std::uint64_t total = 0;
  for (auto files : {model_files(model), reranker_files(model)}) {
    for (const ModelFile& file : files) {
      entries.push_back(&file);
      total += file.size;
    }
  }
  std::uint64_t done = 0;
  std::uint64_t last_sent = 0;
  DigestRecord recorded = read_recorded_digests(folder);

  for (const ModelFile* entry : entries) {
    if (stop.stop_requested()) return stopped();
    const fs::path final_path = folder / entry->name;
    if (in_place(final_path, entry->size)) {
      done += entry->size;
      continue;
    }
    const fs::path part_path = folder / fmt::format("{}.part", entry->name);
    const auto urls = build_model_download_urls(model, *entry);
    std::string expected = entry->sha256;
    const bool pinned = !expected.empty();
    if (!pinned) {
      if (auto it = recorded.find(entry->name); it != recorded.end()) expected = it->second;
    }
    auto digest = net::download_file_resumable(
        client, urls, part_path, entry->size, expected,
        [&](std::uint64_t bytes) {
          const std::uint64_t overall = done + bytes;
          if (overall > last_sent && overall - last_sent >= kProgressStep) {
            last_sent = overall;
            send_event(ModelDownloadProgress{overall, total});
          }
        },
        stop);
    if (!digest && net::is_download_cancelled(digest.error())) return stopped();
    if (!digest) return fail(fmt::format("{}: {}", entry->name, digest.error().message));

    if (!pinned && expected.empty()) {
      // The first verified copy of a file without a pinned digest sets the digest that every
      // later copy must match.
      recorded[entry->name] = *digest;
      if (auto written = write_recorded_digests(folder, recorded); !written) {
        logger->warn("could not record the SHA-256 of {}: {}", entry->name,
                     written.error().message);
      }
    }
    fs::rename(part_path, final_path, ec);
    if (ec) return fail(fmt::format("{}: {}", entry->name, ec.message()));

    done += entry->size;
    if (done > last_sent) {
      last_sent = done;
      send_event(ModelDownloadProgress{done, total});
    }
  }

  send_event(ModelDownloadProgress{total, total});
  send_event(ModelStateChanged{});
  logger->info("model {} is complete", model_id(model));
  wake();
  in_progress.store(false);
}

}  // namespace vorn::embed
