#pragma once
// The release manifest that the release check reads: the latest version and one downloadable
// build per platform key.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::update {

struct Artifact {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::uint64_t size = 0;
  std::string sha256;
  friend bool operator==(const Artifact&, const Artifact&) = default;
};

struct Latest {
  std::string version;
  std::map<std::string, Artifact> files;  // by platform key
  std::optional<std::string> signature;
  friend bool operator==(const Latest&, const Latest&) = default;
};

// Reads the manifest text. Unknown keys are skipped; a missing required key, a key given twice
// in a record, or a value of the wrong type is an error that names the key. A platform key
// given twice in "files" keeps its later entry.
Result<Latest> parse_update_manifest(std::string_view json);

}  // namespace vorn::update
