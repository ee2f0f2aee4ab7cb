#include "core/update/release_check.h"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

#include "core/platform/files.h"
#include "core/platform/temp_folder.h"
#include "core/unicode/unicode.h"
#include "core/update/release_signature.h"

#ifndef VORN_RELEASE_ENDPOINT
#define VORN_RELEASE_ENDPOINT "https://releases.vornpdf.org"
#endif

namespace vorn::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kQueryVersionLimit = 24;

std::string query_version(std::string_view running) {
  std::string out;
  for (char c : running) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
    if (!kept) continue;
    out.push_back(c);
    if (out.size() == kQueryVersionLimit) break;
  }
  return out;
}

Result<std::string> read_limited_body(net::HttpBody& body) {
  std::string text(kManifestBodyLimit, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    auto n = body.read(text.data() + filled, text.size() - filled);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    filled += *n;
  }
  text.resize(filled);
  return text;
}

}  // namespace

ReleaseEndpoint built_in_release_endpoint() { return {VORN_RELEASE_ENDPOINT}; }

bool is_acceptable_endpoint(std::string_view base) {
  if (base.starts_with("https://")) return base.size() > 8;
  for (std::string_view loopback : {"http://127.0.0.1", "http://[::1]", "http://localhost"}) {
    if (!base.starts_with(loopback)) continue;
    const std::string_view rest = base.substr(loopback.size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

net::DownloadTimeouts manifest_timeouts() {
  net::DownloadTimeouts t;
  // The head may use the whole ten seconds; the body gets no time of its own, so the exchange
  // as a whole ends after ten seconds.
  t.resolve = t.connect = t.send = std::chrono::milliseconds(0);
  t.head = std::chrono::seconds(10);
  t.body = std::chrono::milliseconds(0);
  t.stall = std::chrono::seconds(10);
  return t;
}

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text) {
  std::string trimmed(unicode::trim(text));
  std::string_view rest = trimmed;
  while (rest.starts_with('v')) rest.remove_prefix(1);
  if (const auto cut = rest.find_first_of("-+"); cut != std::string_view::npos) {
    rest = rest.substr(0, cut);
  }
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const auto dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view offered, std::string_view running) {
  auto a = parse_version_numbers(offered);
  auto b = parse_version_numbers(running);
  if (!a || !b) return false;
  const std::size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

std::string offered_version(const Latest& latest) {
  if (const auto it = latest.files.find(std::string(kPlatformKey));
      it != latest.files.end() && it->second.version) {
    return *it->second.version;
  }
  return latest.version;
}

Result<void> verify_release_signature(const Latest& latest, std::string_view public_key) {
  const auto it = latest.files.find(std::string(kPlatformKey));
  if (public_key.empty() || it == latest.files.end() || !latest.signature) {
    return make_error(std::string(kSignatureInvalidMessage));
  }
  const Artifact& build = it->second;
  const std::string message =
      release_signing_text(offered_version(latest), kPlatformKey, build.size, build.sha256);
  if (!verify_ed25519_signature(public_key, message, *latest.signature)) {
    return make_error(std::string(kSignatureInvalidMessage));
  }
  return {};
}

ReleaseCheckOutcome fetch_release_manifest(const ReleaseEndpoint& endpoint,
                                           std::string_view running_version,
                                           const ReleaseTrust& trust) {
  if (!is_acceptable_endpoint(endpoint.base)) {
    return CheckFailed{"the release address is not an https address"};
  }
  const std::string url = fmt::format("{}{}?v={}&p={}", endpoint.base, kManifestPath,
                                      query_version(running_version), kPlatformKey);
  const net::DownloadClient client = net::build_download_client(trust.timeouts);
  auto response = client.get(url, {});
  if (!response) return CheckFailed{response.error().message};
  if (response->status >= 400 && response->status <= 599) {
    return CheckFailed{fmt::format("HTTP {}", response->status)};
  }
  auto text = read_limited_body(*response->body);
  if (!text) return CheckFailed{text.error().message};
  if (!unicode::is_valid_utf8(*text)) return CheckFailed{"the release manifest is not UTF-8 text"};
  auto latest = parse_update_manifest(*text);
  if (!latest) return CheckFailed{latest.error().message};
  if (!is_newer_version(offered_version(*latest), running_version)) return NoNewerRelease{};
  // A copy that can update itself trusts an offer only with a valid signature over its build.
  if (!trust.public_key.empty() && latest->files.contains(std::string(kPlatformKey))) {
    if (auto verified = verify_release_signature(*latest, trust.public_key); !verified) {
      return CheckFailed{verified.error().message};
    }
  }
  return NewerRelease{std::move(*latest)};
}

Result<InstallLocation> locate_install_folder(const fs::path& executable) {
  std::error_code ec;
  fs::path exe = fs::canonical(executable, ec);
  if (ec) exe = executable;
  if (!exe.has_parent_path() || exe.parent_path() == exe) {
    return make_error("unexpected install location");
  }
  const fs::path folder = exe.parent_path();
  if (!fs::is_directory(folder / "models", ec)) {
    return make_error("this copy was not installed from a release archive");
  }
  return InstallLocation{folder, exe.filename()};
}

Result<InstallLocation> locate_install_folder() {
  auto exe = platform::current_executable_path();
  if (!exe) return std::unexpected(exe.error());
  return locate_install_folder(*exe);
}

bool check_self_update_supported(const fs::path& executable, std::string_view public_key) {
  if (public_key.empty()) return false;
  auto location = locate_install_folder(executable);
  return location && platform::can_create_files_in(location->folder);
}

bool check_self_update_supported() {
  auto exe = platform::current_executable_path();
  return exe && check_self_update_supported(*exe, built_in_update_public_key());
}

}  // namespace vorn::update
