#include "core/update/update_install.h"

#include <fmt/format.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <system_error>

#include "core/net/download.h"
#include "core/platform/files.h"
#include "core/platform/instance_lock.h"
#include "core/update/release_archive.h"
#include "core/update/release_signature.h"

namespace vorn::update {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSpaceFactor = 4;
constexpr std::uint64_t kSpaceMargin = 33554432;
constexpr std::uint64_t kMebibyte = 1048576;

std::mutex pending_mutex;
std::optional<PendingUpdate> pending_slot;
std::atomic<bool> install_running{false};
std::mutex folder_lock_mutex;
std::optional<platform::InstanceLock> folder_lock;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

bool is_version_text(std::string_view version) {
  if (version.empty()) return false;
  for (char c : version) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

bool is_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// The staging folder as a real folder: anything else at its name (a link above all) is removed
// first, so nothing the install writes or deletes can land outside the install folder.
Result<fs::path> prepare_staging_folder(const fs::path& install_folder) {
  const fs::path staging = install_folder / kStagingFolderName;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(staging, ec);
  if (!ec && !fs::is_directory(status)) remove_without_following(staging);
  fs::create_directories(staging, ec);
  if (ec) {
    return make_error(fmt::format("cannot write to {}: {}", install_folder.string(), ec.message()));
  }
  return staging;
}

// Everything of earlier attempts goes, except the partial download of this very archive.
void clear_staging_folder(const fs::path& staging, std::string_view keep) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  fs::directory_iterator it(staging, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string() != keep) doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) remove_without_following(path);
}

Result<PendingUpdate> download_and_unpack_update(const fs::path& staging,
                                                 const std::string& archive_name,
                                                 const Artifact& build,
                                                 const InstallLocation& location,
                                                 const InstallRequest& request) {
  const fs::path partial = staging / (archive_name + ".part");
  const fs::path archive = staging / archive_name;
  const fs::path unpacked = staging / kUnpackedFolderName;
  const std::string address = fmt::format("{}/dl/{}", request.endpoint.base, archive_name);
  const net::DownloadClient client = net::build_download_client(request.download_timeouts);
  const std::uint64_t size = build.size;
  auto progress = [&](std::uint64_t done) {
    if (request.on_progress) request.on_progress(done, size);
  };
  auto digest = net::download_file_resumable(client, std::span(&address, 1), partial, size,
                                             build.sha256, progress);
  if (!digest) return std::unexpected(digest.error());

  std::error_code ec;
  fs::rename(partial, archive, ec);
  if (ec) return make_error(ec.message());
  if (auto extracted = extract_update_archive(archive, unpacked); !extracted) {
    return make_error(fmt::format("cannot unpack {}: {}", archive_name, extracted.error().message));
  }
  fs::remove(archive, ec);
  auto root = find_unpacked_release_root(unpacked, location.executable);
  if (!root) return make_error(fmt::format("{} does not have the expected layout", archive_name));
  return PendingUpdate{location.folder, *root, location.folder / location.executable};
}

}  // namespace

void store_pending_update(PendingUpdate plan) {
  std::lock_guard lock(pending_mutex);
  pending_slot = std::move(plan);
}

bool has_pending_update() {
  std::lock_guard lock(pending_mutex);
  return pending_slot.has_value();
}

std::optional<PendingUpdate> take_pending_update() {
  std::lock_guard lock(pending_mutex);
  return std::exchange(pending_slot, std::nullopt);
}

InstallTicket::InstallTicket(InstallTicket&& other) noexcept
    : owned_(std::exchange(other.owned_, false)) {}

InstallTicket::~InstallTicket() {
  if (owned_) install_running.store(false);
}

Result<InstallTicket> begin_update_install() {
  bool expected = false;
  if (!install_running.compare_exchange_strong(expected, true)) {
    return make_error(std::string(kInstallBusyMessage));
  }
  return InstallTicket();
}

void remove_without_following(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    // remove_all removes links found inside as links; it never descends through them.
    fs::remove_all(path, ec);
  } else {
    fs::remove(path, ec);
  }
}

Result<void> hold_update_folder_lock(const fs::path& install_folder) {
  std::lock_guard lock(folder_lock_mutex);
  if (folder_lock) return {};
  auto acquired = platform::InstanceLock::acquire(install_folder / kUpdateLockName, false, false);
  if (!acquired) {
    return make_error(
        fmt::format("cannot write to {}: {}", install_folder.string(), acquired.error().message));
  }
  if (!*acquired) return make_error(std::string(kInstallBusyMessage));
  folder_lock = std::move(*acquired);
  return {};
}

void release_update_folder_lock() {
  std::lock_guard lock(folder_lock_mutex);
  folder_lock.reset();
}

Result<void> check_free_disk_space(const fs::path& folder, std::uint64_t needed) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (ec) return {};  // a folder whose room cannot be read is not refused for it
  const std::uint64_t available = space.available;
  if (available >= needed) return {};
  const std::uint64_t need_mb = needed / kMebibyte + (needed % kMebibyte != 0 ? 1 : 0);
  return make_error(fmt::format("not enough free disk space in {} (need {} MB, {} MB available)",
                                folder.string(), need_mb, available / kMebibyte));
}

std::string choose_archive_name(const Artifact& build, std::string_view version) {
  if (build.name && is_plain_name(*build.name)) return *build.name;
  return fmt::format("VornPdf-{}-{}.{}", version, kPlatformKey, kArchiveKind);
}

Result<PendingUpdate> run_update_install(const InstallRequest& request, const InstallTicket&) {
  auto location = locate_install_folder(request.executable);
  if (!location) return std::unexpected(location.error());
  if (!platform::can_create_files_in(location->folder)) {
    return make_error(fmt::format("cannot write to {}", location->folder.string()));
  }

  if (auto held = hold_update_folder_lock(location->folder); !held)
    return std::unexpected(held.error());

  auto outcome = fetch_release_manifest(request.endpoint, request.running_version, request.trust);
  if (const auto* failed = std::get_if<CheckFailed>(&outcome)) return make_error(failed->message);
  if (std::holds_alternative<NoNewerRelease>(outcome)) return make_error("already up to date");
  const Latest& latest = std::get<NewerRelease>(outcome).latest;

  const std::string version = offered_version(latest);
  if (!is_version_text(version)) return make_error(fmt::format("unexpected version {}", version));
  const auto build_it = latest.files.find(std::string(kPlatformKey));
  if (build_it == latest.files.end() || !is_hex_digest(build_it->second.sha256)) {
    return make_error("the website lists no checksum for this build");
  }
  const Artifact& build = build_it->second;
  // Nothing is downloaded before the release is known to come from its maker.
  if (auto verified = verify_release_signature(latest, request.trust.public_key); !verified) {
    return std::unexpected(verified.error());
  }

  const std::uint64_t needed =
      saturating_add(saturating_mul(build.size, kSpaceFactor), kSpaceMargin);
  if (auto space = check_free_disk_space(location->folder, needed); !space) {
    return std::unexpected(space.error());
  }

  const std::string archive_name = choose_archive_name(build, version);
  auto staging = prepare_staging_folder(location->folder);
  if (!staging) return std::unexpected(staging.error());
  clear_staging_folder(*staging, archive_name + ".part");

  auto plan = download_and_unpack_update(*staging, archive_name, build, *location, request);
  if (!plan) remove_without_following(*staging / kUnpackedFolderName);
  return plan;
}

}  // namespace vorn::update
