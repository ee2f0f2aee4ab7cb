#pragma once
// Downloading and preparing a newer release while the program keeps running, so that the
// restart only has to move files. The result, a PendingUpdate, waits in a process-wide slot for
// the swap at exit.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/net/http_client.h"
#include "core/update/manifest.h"
#include "core/update/release_check.h"

namespace vorn::update {

inline constexpr std::string_view kStagingFolderName = ".update";
inline constexpr std::string_view kUnpackedFolderName = "unpacked";
inline constexpr std::string_view kArchiveKind = "tar.gz";
inline constexpr std::string_view kInstallBusyMessage = "another update is already being installed";
inline constexpr std::string_view kUpdateLockName = ".update-lock";

// The plan of one prepared update.
struct PendingUpdate {
  std::filesystem::path install_folder;
  std::filesystem::path release_root;  // the unpacked release, inside the staging folder
  std::filesystem::path executable;    // started again after the swap
  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

// The process-wide slot of the prepared update.
void store_pending_update(PendingUpdate plan);
bool has_pending_update();
std::optional<PendingUpdate> take_pending_update();

// Proof that this thread runs the one install of the process; the next install may start once
// it is gone.
class InstallTicket {
 public:
  InstallTicket(InstallTicket&& other) noexcept;
  InstallTicket& operator=(InstallTicket&&) = delete;
  InstallTicket(const InstallTicket&) = delete;
  ~InstallTicket();

 private:
  friend Result<InstallTicket> begin_update_install();
  InstallTicket() = default;
  bool owned_ = true;
};

// One install at a time: a second request while one runs is refused with kInstallBusyMessage.
Result<InstallTicket> begin_update_install();

// The install folder's update lock (a lock on ".update-lock"): the process that prepares an
// update keeps it until it exits or swaps, so another copy of the program started meanwhile
// never clears the staging folder under it. Idempotent within the process; refused with
// kInstallBusyMessage while another process holds it.
Result<void> hold_update_folder_lock(const std::filesystem::path& install_folder);
void release_update_folder_lock();

// Fails with "not enough free disk space in <folder> (need <n> MB, <m> MB available)"; succeeds
// when the figure cannot be read.
Result<void> check_free_disk_space(const std::filesystem::path& folder, std::uint64_t needed);

// The archive's file name: the build's own name when it is a plain name, else the default
// "VornPdf-<version>-linux-x86_64.tar.gz".
std::string choose_archive_name(const Artifact& build, std::string_view version);

struct InstallRequest {
  ReleaseEndpoint endpoint;
  std::string running_version;
  std::filesystem::path executable;  // the running executable
  ReleaseTrust trust;
  net::DownloadTimeouts download_timeouts;  // of the archive download
  // Bytes in the partial file and the expected size, now and then while downloading.
  std::function<void(std::uint64_t done, std::uint64_t total)> on_progress;
};

// Downloads, verifies and unpacks the offered release beside the installation and returns the
// plan of the swap (the caller stores it). The ticket keeps a second install out meanwhile.
Result<PendingUpdate> run_update_install(const InstallRequest& request,
                                         const InstallTicket& ticket);

// Removes `path`: a folder with everything inside it, anything else as itself. Links are
// removed, never followed.
void remove_without_following(const std::filesystem::path& path);

}  // namespace vorn::update
