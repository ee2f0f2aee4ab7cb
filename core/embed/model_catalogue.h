#pragma once
// The two downloadable meaning models, the files each one needs, where they live on disk and
// where they are fetched from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::embed {

// The one model identity: the catalogue, the index, the search and the worker requests (where it
// travels as its number, 0 or 1) all name a model set by this type.
using EmbeddingModel = protocol::EmbeddingModel;

struct ModelFile {
  std::string name;  // file name inside the model folder
  std::string url;   // pinned default address on the model host
  // Expected SHA-256 as lower-case hex. Empty while the digest is not pinned in the catalogue:
  // such a file is checked against the digest recorded at its first download instead.
  std::string sha256;
  std::uint64_t size = 0;
};

// The model host serves the published files at fixed revisions ("resolve/<revision>").
inline constexpr std::string_view kModelHost = "https://huggingface.co";
inline constexpr std::string_view kModelMirrorVariable = "VORNPDF_MODEL_MIRROR";
// Digests of files whose catalogue digest is not pinned, in `sha256sum` format, written by the
// model download beside the files it verified.
inline constexpr std::string_view kRecordedDigestsName = "SHA256SUMS";

std::string_view model_id(EmbeddingModel model);
std::span<const ModelFile> model_files(EmbeddingModel model);
std::span<const ModelFile> reranker_files(EmbeddingModel model);

std::optional<EmbeddingModel> parse_embedding_model_id(std::string_view text);
std::filesystem::path build_model_dir_path(EmbeddingModel model,
                                           const std::filesystem::path& models_folder);

// Whether every file of the set lies in the model folder as a regular file of its catalogue size.
bool check_embedding_model_files(EmbeddingModel model, const std::filesystem::path& models_folder);
bool check_reranker_model_files(EmbeddingModel model, const std::filesystem::path& models_folder);

// The addresses to try for one file, in order: the mirror of VORNPDF_MODEL_MIRROR when set, then
// the pinned default address.
std::vector<std::string> build_model_download_urls(EmbeddingModel model, const ModelFile& file);

// Removes everything in the models folder that no catalogue model uses, logging each removal.
void remove_obsolete_model_files(const std::filesystem::path& models_folder);
void remove_obsolete_model_entry(const std::filesystem::path& path);

}  // namespace vorn::embed
