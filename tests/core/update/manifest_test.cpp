#include "core/update/manifest.h"

#include <gtest/gtest.h>

namespace vorn::update {
namespace {

TEST(UpdateManifest, ReadsAFullManifestWithKeysInAnyOrder) {
  auto latest = parse_update_manifest(R"({
    "signature": "c2ln",
    "files": {
      "linux-x64": {"sha256": "ab12", "size": 1048576, "name": "vornpdf.zip", "version": "0.7.0"},
      "windows-x64": {"size": 5, "sha256": "cd34", "name": null}
    },
    "version": "0.7.0"
  })");
  ASSERT_TRUE(latest) << latest.error().message;
  EXPECT_EQ(latest->version, "0.7.0");
  EXPECT_EQ(latest->signature, "c2ln");
  ASSERT_EQ(latest->files.size(), 2u);
  EXPECT_EQ(latest->files.at("linux-x64"), (Artifact{"vornpdf.zip", "0.7.0", 1048576, "ab12"}));
  EXPECT_EQ(latest->files.at("windows-x64"), (Artifact{std::nullopt, std::nullopt, 5, "cd34"}));
}

TEST(UpdateManifest, OnlyVersionIsRequiredAndUnknownKeysAreSkippedWhateverTheirValue) {
  auto latest = parse_update_manifest(R"({"version": "1.0", "signature": null,
      "extra": {"deep": [1, {"x": null}]}, "files": {"linux-x64":
      {"size": 0, "sha256": "", "mirror": [true], "notes": {"a": 1}}}})");
  ASSERT_TRUE(latest) << latest.error().message;
  EXPECT_EQ(latest->signature, std::nullopt);
  EXPECT_EQ(latest->files.at("linux-x64").size, 0u);

  auto minimal = parse_update_manifest(R"({"version": "1.0"})");
  ASSERT_TRUE(minimal);
  EXPECT_TRUE(minimal->files.empty());
  EXPECT_EQ(minimal->signature, std::nullopt);
}

TEST(UpdateManifest, ALaterBuildForTheSamePlatformReplacesTheEarlierOne) {
  auto latest = parse_update_manifest(R"({"version": "1", "files": {
      "linux-x64": {"size": 1, "sha256": "old"}, "linux-x64": {"size": 2, "sha256": "new"}}})");
  ASSERT_TRUE(latest) << latest.error().message;
  ASSERT_EQ(latest->files.size(), 1u);
  EXPECT_EQ(latest->files.at("linux-x64").sha256, "new");
}

TEST(UpdateManifest, ErrorsNameTheKey) {
  struct Case {
    const char* json;
    const char* error_part;
  };
  const Case cases[] = {
      {R"({"files": {}})", "missing field `version`"},
      {R"({"version": "1", "files": {"k": {"size": 1}}})", "missing field `sha256`"},
      {R"({"version": "1", "files": {"k": {"size": 1, "size": 2, "sha256": ""}}})",
       "duplicate field `size`"},
      {R"({"version": "1", "version": "2"})", "duplicate field `version`"},
      {R"({"version": "1", "files": {"k": {"size": -1, "sha256": ""}}})", "`size`"},
      {R"({"version": "1", "files": {"k": {"size": 1.5, "sha256": ""}}})", "`size`"},
      {R"({"version": null})", "`version`"},
      {R"({"version": 1})", "`version`"},
      {R"({"version": "1", "files": {"k": {"size": 1, "sha256": null}}})", "`sha256`"},
      {R"({"version": "1", "files": []})", "`files`"},
      {R"({"version": "1", "files": null})", "`files`"},
      {R"({"version": "1", "signature": 5})", "`signature`"},
      {R"({"version": "1"} x)", "parse error"},
  };
  for (const Case& c : cases) {
    auto latest = parse_update_manifest(c.json);
    ASSERT_FALSE(latest) << c.json;
    EXPECT_NE(latest.error().message.find(c.error_part), std::string::npos)
        << c.json << " -> " << latest.error().message;
  }
}

}  // namespace
}  // namespace vorn::update
