#pragma once
// SHA-256 over bytes fed in pieces (downloads, whole files) or at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::hash {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Ends the hash; the object starts afresh afterwards.
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::string_view bytes);
// Lower-case hexadecimal text of `size` bytes of `digest` (all 32 by default).
std::string to_hex(const Sha256Digest& digest, std::size_t size = 32);

}  // namespace vorn::hash
