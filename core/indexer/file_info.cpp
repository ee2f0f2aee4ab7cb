#include "core/indexer/file_info.h"

#include "core/db/doc_info.h"
#include "core/worker_pool/pool.h"

namespace vorn::indexer {

bool is_quitting(IndexerHandle& handle, const Result<protocol::WorkerResponse>& answer) {
  if (answer) return false;
  return worker::is_pool_shutting_down(answer.error()) || handle.stop_requested() ||
         handle.cancel_requested();
}

bool is_no_answer(IndexerHandle& handle, const Result<protocol::WorkerResponse>& answer,
                  Pass pass) {
  if (is_quitting(handle, answer)) return true;
  if (answer || !worker::is_worker_unstartable(answer.error())) return false;
  handle.set_pending(pass, false);
  handle.note_worker_unstartable();
  return true;
}

bool read_pending_file_info(IndexerHandle& handle) {
  if (!handle.is_pending(Pass::FileInfo)) return false;
  handle.set_pending(Pass::FileInfo, false);

  std::vector<std::pair<std::int64_t, std::filesystem::path>> batch;
  {
    auto writer = handle.db()->lock();
    if (auto listed = db::list_files_missing_info(writer.conn(), kFileInfoBatch)) {
      batch = std::move(*listed);
    }
  }
  if (batch.empty()) return false;
  handle.set_pending(Pass::FileInfo, true);

  protocol::request::ReadInfo request;
  for (const auto& [id, path] : batch) request.paths.push_back(path);
  auto answer = handle.call_background_worker(request);
  // No answer about the files: nothing is stored, so a later pass reads them.
  if (is_no_answer(handle, answer, Pass::FileInfo)) return false;

  std::vector<db::DocumentInfoItem> items;
  items.reserve(batch.size());
  const auto* info = answer ? std::get_if<protocol::response::Info>(&*answer) : nullptr;
  if (info != nullptr && info->infos.size() == batch.size()) {
    for (std::size_t i = 0; i < batch.size(); ++i)
      items.push_back({batch[i].first, info->infos[i]});
  } else {
    for (const auto& [id, path] : batch) {
      auto one = handle.call_background_worker(protocol::request::ReadInfo{{path}});
      if (is_no_answer(handle, one, Pass::FileInfo)) return false;
      const auto* got = one ? std::get_if<protocol::response::Info>(&*one) : nullptr;
      if (got != nullptr && !got->infos.empty()) {
        items.push_back({id, got->infos.back()});
      } else {
        // Read as far as it goes: the file leaves the pending list without information.
        items.push_back({id, std::nullopt});
      }
    }
  }
  auto writer = handle.db()->lock();
  (void)db::store_document_info(writer.conn(), items, handle.text_services());
  return true;
}

}  // namespace vorn::indexer
