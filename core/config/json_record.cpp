#include "core/config/json_record.h"

#include <algorithm>
#include <limits>

#include "core/platform/path_text.h"
#include "core/unicode/unicode.h"

namespace vorn::config {

namespace {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

Error invalid_value(const Json& found, std::string_view expected, std::string_view key) {
  std::string message = "invalid type: " + describe(found) + ", expected " + std::string(expected);
  if (!key.empty()) message += " for `" + std::string(key) + "`";
  return Error{std::move(message)};
}

Result<bool> read_bool(const Json& value, std::string_view key) {
  if (!value.is_boolean()) return std::unexpected(invalid_value(value, "a boolean", key));
  return value.get<bool>();
}

// Integers only: a fraction or an exponent form ("500.0", "5e2") is a floating point number
// to the reader and is refused like any other wrong type.
Result<std::uint32_t> read_u32(const Json& value, std::string_view key) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(number);
    }
  } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return 0u;  // "-0"
  }
  return std::unexpected(invalid_value(value, "an integer from 0 to 4294967295", key));
}

Result<std::int64_t> read_i64(const Json& value, std::string_view key) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
  } else if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::unexpected(invalid_value(value, "a signed 64-bit integer", key));
}

Result<std::string> read_string(const Json& value, std::string_view key) {
  if (!value.is_string()) return std::unexpected(invalid_value(value, "a string", key));
  return value.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const Json& value, std::string_view key) {
  if (!value.is_array()) return std::unexpected(invalid_value(value, "a sequence", key));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return std::unexpected(invalid_value(item, "a string", key));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::vector<std::filesystem::path>> read_path_list(const Json& value, std::string_view key) {
  auto texts = read_string_list(value, key);
  if (!texts) return std::unexpected(texts.error());
  return std::vector<std::filesystem::path>(texts->begin(), texts->end());
}

Json write_path_list(const std::vector<std::filesystem::path>& paths) {
  Json list = Json::array();
  for (const auto& path : paths) list.push_back(write_path(path));
  return list;
}

Json write_path(const std::filesystem::path& path) { return write_text(path.native()); }

Json write_text(const std::string& text) { return Json(unicode::to_valid_utf8(text)); }

Json write_text_list(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(write_text(text));
  return list;
}

namespace {

std::string raw_key(std::string_view key) { return std::string(key) + "_raw"; }

bool is_text(const std::filesystem::path& path) { return unicode::is_valid_utf8(path.native()); }

// The path `raw` names, when it is the one whose text was read as `path`.
void take_raw_path(const Json& raw, std::filesystem::path& path) {
  if (!raw.is_string()) return;
  auto bytes = platform::unescape_path_bytes(raw.get_ref<const std::string&>());
  if (bytes && unicode::to_valid_utf8(bytes->native()) == path.native()) path = std::move(*bytes);
}

}  // namespace

void write_raw_paths(Json& object, std::string_view key,
                     const std::vector<std::filesystem::path>& paths) {
  if (std::all_of(paths.begin(), paths.end(), is_text)) return;
  Json raw = Json::array();
  for (const auto& path : paths) {
    raw.push_back(is_text(path) ? Json() : Json(platform::escape_path_bytes(path)));
  }
  object[raw_key(key)] = std::move(raw);
}

void read_raw_paths(const Json& object, std::string_view key,
                    std::vector<std::filesystem::path>& paths) {
  if (!object.is_object()) return;
  const auto found = object.find(raw_key(key));
  if (found == object.end() || !found->is_array()) return;
  // Entry by entry: a list edited by hand (an entry more or less on either side) loses the bytes
  // of the entries that no longer match, not those of all.
  const std::size_t both = std::min(found->size(), paths.size());
  for (std::size_t i = 0; i < both; ++i) take_raw_path((*found)[i], paths[i]);
}

void write_raw_path(Json& object, std::string_view key, const std::filesystem::path& path) {
  if (!is_text(path)) object[raw_key(key)] = platform::escape_path_bytes(path);
}

void read_raw_path(const Json& object, std::string_view key, std::filesystem::path& path) {
  if (!object.is_object()) return;
  const auto found = object.find(raw_key(key));
  if (found != object.end()) take_raw_path(*found, path);
}

}  // namespace vorn::config
