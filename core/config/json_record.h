#pragma once
// Reading and writing a record as a JSON object through a table of its fields. One table gives
// the key order of the written file, the required keys, and the array form in which the values
// stand in key order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/json_file.h"
#include "core/error.h"

namespace vorn::config {

template <typename T>
struct RecordField {
  std::string_view key;
  bool required;
  // Stores the value into the record, or says why it does not fit.
  std::function<Result<void>(const Json& value, T& record)> read;
  std::function<Json(const T& record)> write;
};

// A field stored in `member`, read by `reader` and written by `writer`; without a writer the
// field writes null (records that are only ever read).
template <typename T, typename Value>
RecordField<T> member_field(std::string_view key, bool required, Value T::*member,
                            Result<Value> (*reader)(const Json&, std::string_view),
                            Json (*writer)(const Value&) = nullptr) {
  return RecordField<T>{
      key, required,
      [key, member, reader](const Json& value, T& record) -> Result<void> {
        auto parsed = reader(value, key);
        if (!parsed) return std::unexpected(parsed.error());
        record.*member = std::move(*parsed);
        return {};
      },
      [member, writer](const T& record) { return writer ? writer(record.*member) : Json(); }};
}

// "invalid type: <found>, expected <expected> for `key`"
Error invalid_value(const Json& found, std::string_view expected, std::string_view key);

Result<bool> read_bool(const Json& value, std::string_view key);
Result<std::uint32_t> read_u32(const Json& value, std::string_view key);
Result<std::int64_t> read_i64(const Json& value, std::string_view key);
Result<std::string> read_string(const Json& value, std::string_view key);
Result<std::vector<std::string>> read_string_list(const Json& value, std::string_view key);
Result<std::vector<std::filesystem::path>> read_path_list(const Json& value, std::string_view key);
// Paths are written as text, and so are the other texts of a record: a byte that is not part of
// valid UTF-8 (a Latin-1 file name from an old archive) is written as U+FFFD, so that one such
// entry never keeps a file from being saved. The path's own bytes go beside it (below).
Json write_path_list(const std::vector<std::filesystem::path>& paths);
Json write_path(const std::filesystem::path& path);
Json write_text(const std::string& text);
Json write_text_list(const std::vector<std::string>& texts);

// The exact bytes of the paths that are not valid UTF-8, under `key` + "_raw" beside the text
// under `key` (platform::escape_path_bytes): for a list of paths, a list as long as it with null
// for each path that is text; for one path, its escaped bytes. Written only when some path needs
// it, so files of paths that are text stay as they were, and builds that do not know the key skip
// it and read the texts. On reading, each entry stands for the text at its place in the list; one
// that is not of that form, that does not match that text or that has no text beside it (the list
// was changed without it) is passed over alone: the text stands.
void write_raw_paths(Json& object, std::string_view key,
                     const std::vector<std::filesystem::path>& paths);
void read_raw_paths(const Json& object, std::string_view key,
                    std::vector<std::filesystem::path>& paths);
void write_raw_path(Json& object, std::string_view key, const std::filesystem::path& path);
void read_raw_path(const Json& object, std::string_view key, std::filesystem::path& path);

// Reads `value` as an object (keys in any order, unknown keys skipped, the first missing
// required key in table order an error) or as an array of the values in key order that holds
// at least every required value. `record` starts with the values used for absent keys.
template <typename T>
Result<T> read_record(const Json& value, std::span<const RecordField<T>> fields, T record,
                      std::string_view record_name) {
  if (value.is_object()) {
    std::vector<bool> present(fields.size(), false);
    for (const auto& [key, item] : value.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (auto stored = fields[i].read(item, record); !stored) {
          return std::unexpected(stored.error());
        }
        present[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !present[i]) {
        return make_error("missing field `" + std::string(fields[i].key) + "`");
      }
    }
    return record;
  }
  if (value.is_array()) {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required) needed = i + 1;
    }
    if (value.size() < needed || value.size() > fields.size()) {
      return make_error("invalid length " + std::to_string(value.size()) + ", expected " +
                        std::string(record_name) + " with " + std::to_string(needed) +
                        (needed == fields.size() ? "" : " to " + std::to_string(fields.size())) +
                        " elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto stored = fields[i].read(value[i], record); !stored) {
        return std::unexpected(stored.error());
      }
    }
    return record;
  }
  return std::unexpected(invalid_value(value, record_name, {}));
}

// The record as an object with every field, in table order.
template <typename T>
Json write_record(const T& record, std::span<const RecordField<T>> fields) {
  Json object = Json::object();
  for (const RecordField<T>& field : fields) object[std::string(field.key)] = field.write(record);
  return object;
}

}  // namespace vorn::config
