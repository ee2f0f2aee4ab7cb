#include "core/embed/safetensors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/loopback_server.h"

namespace vorn::embed {
namespace {

namespace fs = std::filesystem;

// A safetensors file: the header length, the header, then the data bytes.
std::string safetensors_bytes(const std::string& header, const std::string& data,
                              std::uint64_t header_len) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &header_len, 8);
  return out + header + data;
}

std::string floats(std::initializer_list<float> values) {
  std::string out(values.size() * 4, '\0');
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

class Safetensors : public ::testing::Test {
 protected:
  fs::path write(const std::string& bytes) {
    const fs::path path = folder_ / ("t" + std::to_string(++count_) + ".safetensors");
    vorn::testing::write_file(path, bytes);
    return path;
  }
  fs::path write(const std::string& header, const std::string& data) {
    return write(safetensors_bytes(header, data, header.size()));
  }
  std::string error_of(const fs::path& path) {
    auto r = read_safetensors(path);
    return r ? "(no error)" : r.error().message;
  }

  fs::path folder_ = vorn::testing::make_temp_folder("safetensors");
  int count_ = 0;
};

TEST_F(Safetensors, ReadsF32TensorsByNameSkippingMetadataAndPadding) {
  const std::string header =
      R"({"__metadata__":{"format":"pt"},"b":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
      R"("a":{"dtype":"F32","shape":[1],"data_offsets":[4,8]},"e":{"dtype":"F32","data_offsets":[8,8]}})"
      "   \n\t\r";
  auto tensors = read_safetensors(write(header, floats({1.5f, -2.0f})));
  ASSERT_TRUE(tensors) << tensors.error().message;
  EXPECT_EQ(tensors->size(), 3u);
  EXPECT_EQ(tensors->at("b"), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(tensors->at("a"), (std::vector<float>{-2.0f}));  // overlapping ranges are fine
  EXPECT_TRUE(tensors->at("e").empty());

  auto only_metadata = read_safetensors(write(R"({"__metadata__":{}})", ""));
  ASSERT_TRUE(only_metadata);
  EXPECT_TRUE(only_metadata->empty());
}

TEST_F(Safetensors, MalformedFilesFailWithTheirMessage) {
  const std::string data = floats({1, 2, 3});
  struct Case {
    std::string bytes;
    std::string message;  // after "<path>: ", or whole for "bad offset"
  };
  auto file = [&](const std::string& header) {
    return safetensors_bytes(header, data, header.size());
  };
  const Case cases[] = {
      {std::string(7, '\0'), "truncated safetensors"},
      {safetensors_bytes("{}", std::string(490, ' '), 1000), "invalid safetensors header"},
      {safetensors_bytes("{}", "", ~std::uint64_t{0}), "invalid safetensors header"},
      {safetensors_bytes("{}", "", ~std::uint64_t{0} - 7), "invalid safetensors header"},
      {file("[1,2]"), "expected JSON object"},
      {file(
           R"({"a":{"dtype":"F32","data_offsets":[0,4]},"b":{"dtype":"F16","data_offsets":[0,4]}})"),
       "tensor b is not F32"},
      {file(R"({"a":[]})"), "tensor a is not F32"},
      {file(R"({"a":{"dtype":"F32","data_offsets":[0]}})"), "missing data_offsets for a"},
      {file(R"({"a":{"dtype":"F32"}})"), "missing data_offsets for a"},
      {file(R"({"a":{"dtype":"F32","data_offsets":[0,6]}})"), "bad data slice for a"},
      {file(R"({"a":{"dtype":"F32","data_offsets":[8,4]}})"), "bad data slice for a"},
      {file(R"({"a":{"dtype":"F32","data_offsets":[0,16]}})"), "bad data slice for a"},
      // The entry whose name sorts first decides.
      {file(R"({"z":{"dtype":"F16"},"m":{"dtype":"F32","data_offsets":[0,6]}})"),
       "bad data slice for m"},
  };
  for (const Case& c : cases) {
    const fs::path path = write(c.bytes);
    EXPECT_EQ(error_of(path), path.string() + ": " + c.message) << c.message;
  }
  for (const char* offsets : {"[-4,8]", "[0.0,8]", "[0,\"8\"]"}) {
    const fs::path path =
        write(file(std::string(R"({"a":{"dtype":"F32","data_offsets":)") + offsets + "}}"));
    EXPECT_EQ(error_of(path), "bad offset") << offsets;
  }
  const fs::path trailing = write(file(R"({"a":{"dtype":"F32","data_offsets":[0,4]}} x)"));
  EXPECT_TRUE(error_of(trailing).starts_with(trailing.string() + ": [json.exception.parse_error"));
  const fs::path missing = folder_ / "missing.safetensors";
  EXPECT_EQ(error_of(missing), missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace vorn::embed
