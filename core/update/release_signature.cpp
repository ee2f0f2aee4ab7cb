#include "core/update/release_signature.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#ifndef VORN_UPDATE_PUBLIC_KEY
#define VORN_UPDATE_PUBLIC_KEY ""
#endif

namespace vorn::update {

namespace {

constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '/';
    // Padding only in the last two places, and nothing after it.
    const bool padding = c == '=' && i + 2 >= text.size() &&
                         text.find_first_not_of('=', i) == std::string_view::npos;
    if (!digit && !padding) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts the padding as zero bytes.
  const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  out.resize(static_cast<std::size_t>(n) -
             std::min<std::size_t>(padding, static_cast<std::size_t>(n)));
  return out;
}

std::string release_signing_text(std::string_view version, std::string_view platform_key,
                                 std::uint64_t size, std::string_view sha256_hex) {
  std::string digest(sha256_hex);
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return fmt::format("VornPdf release\nversion={}\nplatform={}\nsize={}\nsha256={}\n", version,
                     platform_key, size, digest);
}

bool verify_ed25519_signature(std::string_view public_key_base64, std::string_view message,
                              std::string_view signature_base64) {
  const auto key = decode_base64(public_key_base64);
  const auto signature = decode_base64(signature_base64);
  if (!key || key->size() != kPublicKeySize) return false;
  if (!signature || signature->size() != kSignatureSize) return false;

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(key->data()), key->size()),
      &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::string_view built_in_update_public_key() { return VORN_UPDATE_PUBLIC_KEY; }

}  // namespace vorn::update
