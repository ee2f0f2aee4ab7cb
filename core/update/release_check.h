#pragma once
// The release check: is a newer release offered at the release endpoint, and can this copy of
// the program replace itself with it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/net/http_client.h"
#include "core/update/manifest.h"

namespace vorn::update {

inline constexpr std::string_view kRunningVersion = VORN_APP_VERSION;
// The build of this program in the release manifest.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
inline constexpr std::string_view kManifestPath = "/latest.json";
inline constexpr std::size_t kManifestBodyLimit = 16384;

// Where releases are published: an https base address ("https://host[:port]"). Plain http is
// accepted only for a loopback address, which only tests serve.
struct ReleaseEndpoint {
  std::string base;
};

// The endpoint built into this program.
ReleaseEndpoint built_in_release_endpoint();

// Whether the endpoint may be used: https, or http on 127.0.0.1 / [::1] / localhost.
bool is_acceptable_endpoint(std::string_view base);

struct NoNewerRelease {};
struct NewerRelease {
  Latest latest;
};
struct CheckFailed {
  std::string message;
};
using ReleaseCheckOutcome = std::variant<CheckFailed, NoNewerRelease, NewerRelease>;

// The time limits of the manifest request: ten seconds for the whole exchange.
net::DownloadTimeouts manifest_timeouts();

// How a check or an install trusts the endpoint: the public key the release signature must
// match (base64; empty: this copy cannot update itself) and the manifest request's time limits.
struct ReleaseTrust {
  std::string public_key;
  net::DownloadTimeouts timeouts = manifest_timeouts();
};

// One manifest request. Blocking; never on the UI thread. A newer release whose build for this
// platform carries no valid signature is a failure ("update signature invalid") when `trust`
// holds a key.
ReleaseCheckOutcome fetch_release_manifest(const ReleaseEndpoint& endpoint,
                                           std::string_view running_version,
                                           const ReleaseTrust& trust);

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text);
bool is_newer_version(std::string_view offered, std::string_view running);

// The version a manifest offers for this platform: the build's own version when it has one,
// else the manifest's.
std::string offered_version(const Latest& latest);

// Checks the release signature over this platform's build: Ok, or "update signature invalid".
Result<void> verify_release_signature(const Latest& latest, std::string_view public_key);

struct InstallLocation {
  std::filesystem::path folder;      // absolute, links resolved
  std::filesystem::path executable;  // the executable's name inside the folder
};

// The folder of `executable` when it was unpacked from a release archive (it holds a "models"
// folder). The no-argument form asks the system for the running executable.
Result<InstallLocation> locate_install_folder(const std::filesystem::path& executable);
Result<InstallLocation> locate_install_folder();

// Whether this copy can replace itself: unpacked from a release archive, in a folder the user
// may write to, and built with a release key to check the release signature against.
bool check_self_update_supported(const std::filesystem::path& executable,
                                 std::string_view public_key);
bool check_self_update_supported();

}  // namespace vorn::update
