#pragma once
// The download job that brings every file of one meaning model and of its reranker set into
// the model folder, each verified, and reports progress, success and failure as events.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "core/embed/model_catalogue.h"
#include "core/net/http_client.h"

namespace vorn::embed {

// Bytes finished so far against the bytes of every file of the model.
struct ModelDownloadProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
// Every file of the model is in place.
struct ModelStateChanged {};
struct ModelDownloadFailed {
  std::string message;
};
using ModelDownloadEvent =
    std::variant<ModelDownloadProgress, ModelStateChanged, ModelDownloadFailed>;

// The model whose download failed last. The job only ever sets it; its owner clears it.
struct FailedModelRecord {
  std::mutex mutex;
  std::optional<EmbeddingModel> model;
};

// Runs the whole job on the calling thread. `send_event` must not block. `wake` is called once
// after the model is complete. `in_progress` is cleared as the job's last step, whatever the
// outcome. `models_folder` is the folder that holds one folder per model id (normally "models"
// in the local data folder). A stop request ends the job soon, as neither success nor failure:
// no event, no failed model; the part files stay and the next job resumes them.
void download_model_files(const std::filesystem::path& models_folder, EmbeddingModel model,
                          const std::function<void(const ModelDownloadEvent&)>& send_event,
                          const std::function<void()>& wake, FailedModelRecord& failed_model,
                          std::atomic<bool>& in_progress,
                          const net::DownloadTimeouts& timeouts = {}, std::stop_token stop = {});

}  // namespace vorn::embed
