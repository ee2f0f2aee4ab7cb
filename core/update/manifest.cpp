#include "core/update/manifest.h"

#include <span>
#include <vector>

#include "core/config/json_file.h"
#include "core/config/json_record.h"

namespace vorn::update {

using config::Json;
using config::member_field;
using config::RecordField;

namespace {

Result<std::optional<std::string>> read_optional_text(const Json& value, std::string_view key) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = config::read_string(value, key);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<std::uint64_t> read_size(const Json& value, std::string_view key) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) return 0u;
  return std::unexpected(config::invalid_value(value, "an unsigned 64-bit integer", key));
}

const std::vector<RecordField<Artifact>>& artifact_fields() {
  static const std::vector<RecordField<Artifact>> fields = {
      member_field("size", true, &Artifact::size, read_size),
      member_field("sha256", true, &Artifact::sha256, config::read_string),
      member_field("name", false, &Artifact::name, read_optional_text),
      member_field("version", false, &Artifact::version, read_optional_text)};
  return fields;
}

Result<std::map<std::string, Artifact>> read_files(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::unexpected(config::invalid_value(value, "a map", key));
  std::map<std::string, Artifact> files;
  for (const auto& [platform, entry] : value.items()) {
    auto artifact =
        config::read_record<Artifact>(entry, artifact_fields(), Artifact{}, "struct Artifact");
    if (!artifact) return std::unexpected(artifact.error());
    files[platform] = std::move(*artifact);
  }
  return files;
}

const std::vector<RecordField<Latest>>& latest_fields() {
  static const std::vector<RecordField<Latest>> fields = {
      member_field("version", true, &Latest::version, config::read_string),
      member_field("files", false, &Latest::files, read_files),
      member_field("signature", false, &Latest::signature, read_optional_text)};
  return fields;
}

}  // namespace

Result<Latest> parse_update_manifest(std::string_view json) {
  // Only the platform map may repeat a key (the later build wins); every record refuses it.
  auto value = config::parse_json_text(json, [](const std::vector<std::string>& path) {
    return path.size() == 1 && path[0] == "files";
  });
  if (!value) return std::unexpected(value.error());
  return config::read_record<Latest>(*value, latest_fields(), Latest{}, "struct Latest");
}

}  // namespace vorn::update
