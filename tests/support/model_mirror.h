#pragma once
// A model mirror folder for tests: "<root>/<model id>/<file name>" for every file of the English
// meaning model and its reranker set, each exactly as large as the catalogue says, so that the
// real model download accepts it. The meaning model itself is the small bag-of-concepts model
// of tests/fixtures/embed/make_models.py ("--meaning"): its files are padded to the catalogue
// sizes in ways the loaders ignore.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/embed/model_catalogue.h"
#include "tests/support/files.h"
#include "tests/support/fixture_script.h"

namespace vorn::testing {

namespace model_mirror_detail {

inline std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

// A serialised ONNX ModelProto grown to `size` bytes by one more length-delimited field of a
// number ModelProto does not use. Protobuf readers skip fields they do not know, so the model
// loads as before.
inline std::string pad_onnx_model(std::string model, std::uint64_t size) {
  constexpr std::uint64_t kUnusedField = 1000;
  const std::string tag = varint((kUnusedField << 3) | 2);
  if (model.size() + tag.size() + 1 > size) throw std::runtime_error("model larger than its size");
  std::uint64_t payload = size - model.size() - tag.size() - 1;
  // The length's own size depends on the length: shrink the payload until the sum fits.
  while (model.size() + tag.size() + varint(payload).size() + payload > size) --payload;
  std::string length = varint(payload);
  if (model.size() + tag.size() + length.size() + payload != size) {
    throw std::runtime_error("no padding reaches the model's size");
  }
  model += tag;
  model += length;
  model.append(payload, '\0');
  return model;
}

// JSON grown to `size` bytes by trailing white space, which every JSON reader ignores.
inline std::string pad_json(std::string text, std::uint64_t size) {
  if (text.size() > size) throw std::runtime_error("tokenizer larger than its size");
  text.append(size - text.size(), '\n');
  return text;
}

// The generated meaning model, written once per test program and removed at its end.
inline const std::filesystem::path& meaning_model_folder() {
  struct Folder {
    std::filesystem::path root = make_temp_folder("meaning-model");
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  };
  static const Folder folder;
  static const std::filesystem::path model = [] {
    if (!run_fixture_script("embed/make_models.py", {folder.root.string(), "--meaning"})) {
      throw std::runtime_error("make_models.py failed");
    }
    return folder.root / "meaning";
  }();
  return model;
}

}  // namespace model_mirror_detail

// Writes the English model's files under `root` as a mirror serves them.
inline void write_english_model_mirror(const std::filesystem::path& root) {
  using namespace model_mirror_detail;
  const auto model = embed::EmbeddingModel::EnglishLeafIr;
  const std::filesystem::path source = meaning_model_folder();
  const std::filesystem::path folder = root / std::string(embed::model_id(model));
  for (auto files : {embed::model_files(model), embed::reranker_files(model)}) {
    for (const embed::ModelFile& file : files) {
      const std::filesystem::path path = folder / file.name;
      if (file.name == "model.onnx") {
        write_file(path, pad_onnx_model(read_file(source / "model.onnx"), file.size));
      } else if (file.name == "tokenizer.json") {
        write_file(path, pad_json(read_file(source / "tokenizer.json"), file.size));
      } else {
        // The external weights of the published model (the generated one keeps its weights
        // inside) and the reranker set: placeholders of the right size that the tests never load.
        make_sized_file(path, file.size);
      }
    }
  }
}

}  // namespace vorn::testing
