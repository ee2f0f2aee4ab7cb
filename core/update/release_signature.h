#pragma once
// Authenticity of a release: the manifest's SHA-256 comes from the same host as the archive and
// proves only that the download is complete. A release is trusted only when an Ed25519
// signature over the build's version, platform key, size and digest checks out against the
// public key built into this program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::update {

inline constexpr std::string_view kSignatureInvalidMessage = "update signature invalid";

// The bytes that the release signature covers, one "key=value" line each.
std::string release_signing_text(std::string_view version, std::string_view platform_key,
                                 std::uint64_t size, std::string_view sha256_hex);

// Whether `signature_base64` is a valid Ed25519 signature of `message` under the 32-byte public
// key `public_key_base64`. Anything malformed (bad base64, wrong lengths) is simply not valid.
bool verify_ed25519_signature(std::string_view public_key_base64, std::string_view message,
                              std::string_view signature_base64);

// The public key this build trusts (base64), empty when the build carries none: such a copy
// cannot update itself and points the user at the manual download.
std::string_view built_in_update_public_key();

// Standard base64 with padding; nothing when the text is not base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace vorn::update
