#include "core/embed/safetensors.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vorn::embed {

namespace {

static_assert(std::endian::native == std::endian::little, "tensor data is little-endian");

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(std::strerror(errno));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return make_error(std::strerror(errno));
  return bytes;
}

// A non-negative integer offset; JSON floats such as 0.0 are not offsets.
bool read_offset(const nlohmann::json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return true;
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return true;
  }
  return false;
}

}  // namespace

Result<TensorMap> read_safetensors(const std::filesystem::path& path) {
  const std::string prefix = path.string() + ": ";
  auto fail = [&](std::string_view message) { return make_error(prefix + std::string(message)); };

  Result<std::string> file = read_whole_file(path);
  if (!file) return fail(file.error().message);
  const std::string& bytes = *file;
  if (bytes.size() < 8) return fail("truncated safetensors");
  std::uint64_t header_len = 0;
  std::memcpy(&header_len, bytes.data(), 8);
  // Compared against what is left after the length field, so a huge N cannot wrap.
  if (header_len > bytes.size() - 8) return fail("invalid safetensors header");
  const std::string_view header(bytes.data() + 8, header_len);
  const std::string_view data(bytes.data() + 8 + header_len, bytes.size() - 8 - header_len);

  nlohmann::json json;
  try {
    // The JSON reader itself allows trailing white space (space, tab, line feed, return) only.
    json = nlohmann::json::parse(header);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!json.is_object()) return fail("expected JSON object");

  // nlohmann's object keeps its keys in ascending byte order, so the first failing entry by
  // name decides the message.
  TensorMap tensors;
  for (const auto& [name, entry] : json.items()) {
    if (name == "__metadata__") continue;
    const auto dtype = entry.is_object() ? entry.find("dtype") : entry.end();
    if (!entry.is_object() || dtype == entry.end() || !dtype->is_string() ||
        dtype->get<std::string>() != "F32") {
      return fail("tensor " + name + " is not F32");
    }
    const auto offsets = entry.find("data_offsets");
    if (offsets == entry.end() || !offsets->is_array() || offsets->size() != 2) {
      return fail("missing data_offsets for " + name);
    }
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    if (!read_offset((*offsets)[0], begin) || !read_offset((*offsets)[1], end)) {
      return make_error("bad offset");
    }
    if (begin > end || end > data.size() || (end - begin) % 4 != 0) {
      return fail("bad data slice for " + name);
    }
    std::vector<float> values((end - begin) / 4);
    if (!values.empty()) std::memcpy(values.data(), data.data() + begin, end - begin);
    tensors.emplace(name, std::move(values));
  }
  return tensors;
}

}  // namespace vorn::embed
