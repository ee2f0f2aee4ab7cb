#include "core/config/json_record.h"

#include <limits>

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
  for (const auto& path : paths) list.push_back(path.string());
  return list;
}

}  // namespace vorn::config
