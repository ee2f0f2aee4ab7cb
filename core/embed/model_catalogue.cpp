#include "core/embed/model_catalogue.h"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "core/log/log.h"
#include "core/unicode/unicode.h"

namespace vorn::embed {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnglishId = "mdbr-leaf-ir-q8";
constexpr std::string_view kMultilingualId = "granite-97m-multilingual-r2-q8";

// Paths on the model host at pinned revisions.
constexpr std::string_view kLeafIr =
    "/MongoDB/mdbr-leaf-ir/resolve/4262131b32c3182bd06e67e92ae69d7bd66e0c5c";
constexpr std::string_view kEttin =
    "/cross-encoder/ettin-reranker-17m-v1/resolve/9e4aa35321a6dd1a43ca313f500c4b4f7cfb5cc6";
constexpr std::string_view kGranite =
    "/ibm-granite/granite-embedding-97m-multilingual-r2/resolve/"
    "835ad14087e140460703cf0fae09f97d469d65c2";
constexpr std::string_view kMmarco =
    "/SugoLabs/mmarco-mMiniLMv2-L12-H384-v1/resolve/6772eee1ea62dc82e1fcaaf3ed90c269fdcb1fcf";

// No digest is pinned yet: the published files could not be fetched when the catalogue was
// written. The model download records the digest of the first verified copy instead.
ModelFile entry(std::string_view name, std::string_view revision_path, std::string_view path,
                std::uint64_t size) {
  return ModelFile{std::string(name), fmt::format("{}{}{}", kModelHost, revision_path, path), "",
                   size};
}

const std::vector<ModelFile>& english_model_files() {
  static const std::vector<ModelFile> files = {
      entry("model.onnx", kLeafIr, "/onnx/model_quantized.onnx", 220597),
      entry("model_quantized.onnx_data", kLeafIr, "/onnx/model_quantized.onnx_data", 22954752),
      entry("tokenizer.json", kLeafIr, "/tokenizer.json", 711661),
  };
  return files;
}

const std::vector<ModelFile>& english_reranker_files() {
  static const std::vector<ModelFile> files = {
      entry("reranker.onnx", kEttin, "/onnx/model_quint8_avx2.onnx", 17127703),
      entry("reranker_tokenizer.json", kEttin, "/tokenizer.json", 3583327),
      entry("reranker_head_dense.safetensors", kEttin, "/2_Dense/model.safetensors", 262232),
      entry("reranker_head_norm.safetensors", kEttin, "/3_LayerNorm/model.safetensors", 2200),
      entry("reranker_head_out.safetensors", kEttin, "/4_Dense/model.safetensors", 1172),
  };
  return files;
}

const std::vector<ModelFile>& multilingual_model_files() {
  static const std::vector<ModelFile> files = {
      entry("model.onnx", kGranite, "/onnx/model_quint8_avx2.onnx", 98247878),
      entry("tokenizer.json", kGranite, "/tokenizer.json", 25301672),
  };
  return files;
}

const std::vector<ModelFile>& multilingual_reranker_files() {
  static const std::vector<ModelFile> files = {
      entry("reranker.onnx", kMmarco, "/onnx/model_quantized.onnx", 118235028),
      entry("reranker_tokenizer.json", kMmarco, "/tokenizer.json", 17082734),
  };
  return files;
}

bool files_present(std::span<const ModelFile> files, const fs::path& folder) {
  for (const ModelFile& file : files) {
    std::error_code ec;
    const fs::path path = folder / file.name;
    // Links are followed: a model folder may hold links to files kept elsewhere. A file of the
    // wrong size is an interrupted or damaged copy and must be fetched again.
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    if (ec || size != file.size) return false;
  }
  return true;
}

bool is_catalogue_name(EmbeddingModel model, std::string_view name) {
  for (auto files : {model_files(model), reranker_files(model)}) {
    for (const ModelFile& file : files) {
      if (file.name == name) return true;
    }
  }
  return false;
}

bool keep_in_model_folder(EmbeddingModel model, std::string_view name) {
  // Part files and ".tmp" files belong to a download that may be running right now.
  return is_catalogue_name(model, name) || name == kRecordedDigestsName ||
         (name.size() >= 4 && name.starts_with(".tmp")) ||
         (name.size() >= 5 && name.ends_with(".part"));
}

std::vector<fs::path> list_folder(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  ec.clear();
  return entries;
}

}  // namespace

std::string_view model_id(EmbeddingModel model) {
  return model == EmbeddingModel::EnglishLeafIr ? kEnglishId : kMultilingualId;
}

std::span<const ModelFile> model_files(EmbeddingModel model) {
  return model == EmbeddingModel::EnglishLeafIr ? english_model_files()
                                                : multilingual_model_files();
}

std::span<const ModelFile> reranker_files(EmbeddingModel model) {
  return model == EmbeddingModel::EnglishLeafIr ? english_reranker_files()
                                                : multilingual_reranker_files();
}

std::optional<EmbeddingModel> parse_embedding_model_id(std::string_view text) {
  if (text == kEnglishId) return EmbeddingModel::EnglishLeafIr;
  if (text == kMultilingualId) return EmbeddingModel::MultilingualGranite;
  return std::nullopt;
}

fs::path build_model_dir_path(EmbeddingModel model, const fs::path& models_folder) {
  return models_folder / model_id(model);
}

bool check_embedding_model_files(EmbeddingModel model, const fs::path& models_folder) {
  return files_present(model_files(model), build_model_dir_path(model, models_folder));
}

bool check_reranker_model_files(EmbeddingModel model, const fs::path& models_folder) {
  return files_present(reranker_files(model), build_model_dir_path(model, models_folder));
}

std::vector<std::string> build_model_download_urls(EmbeddingModel model, const ModelFile& file) {
  std::vector<std::string> urls;
  const std::string variable(kModelMirrorVariable);
  if (const char* value = std::getenv(variable.c_str());
      value != nullptr && unicode::is_valid_utf8(value)) {
    std::string_view base = unicode::trim(value);
    if (!base.empty()) {
      while (base.ends_with('/')) base.remove_suffix(1);
      urls.push_back(fmt::format("{}/{}/{}", base, model_id(model), file.name));
    }
  }
  urls.push_back(file.url);
  return urls;
}

void remove_obsolete_model_entry(const fs::path& path) {
  auto logger = log::get("vornpdf::embed");
  std::error_code ec;
  // The entry's own kind, links not followed: a link to a folder elsewhere is removed as a link
  // and never emptied, so the clean-up cannot reach outside the models folder.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!ec && fs::is_directory(status)) {
    fs::remove_all(path, ec);
  } else {
    ec.clear();
    fs::remove(path, ec);
  }
  if (ec) {
    logger->warn("could not remove {}: {}", path.string(), ec.message());
  } else {
    logger->info("removed obsolete model data {}", path.string());
  }
}

void remove_obsolete_model_files(const fs::path& models_folder) {
  std::error_code ec;
  const auto top = list_folder(models_folder, ec);
  if (ec) return;
  for (const fs::path& entry : top) {
    const std::string name = entry.filename().string();
    const auto model = parse_embedding_model_id(name);
    if (!model) {
      remove_obsolete_model_entry(entry);
      continue;
    }
    // A model folder that is a link (or not a folder) is left alone: its contents are not ours
    // to sort out.
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec || !fs::is_directory(status)) continue;
    const auto inner = list_folder(entry, ec);
    if (ec) continue;
    for (const fs::path& file : inner) {
      if (!keep_in_model_folder(*model, file.filename().string())) {
        remove_obsolete_model_entry(file);
      }
    }
  }
}

}  // namespace vorn::embed
