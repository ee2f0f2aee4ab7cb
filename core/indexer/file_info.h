#pragma once
// The file information pass: title, author and creation time of indexed files whose document
// information has not been read yet, one batch of files per call through the background worker.
#include "core/indexer/handle.h"

namespace vorn::indexer {

inline constexpr std::int64_t kFileInfoBatch = 64;

// True when a batch was handled, false when there was nothing to do. Never fails.
bool read_pending_file_info(IndexerHandle& handle);

// Whether a failed worker call failed only because the application is quitting.
bool is_quitting(IndexerHandle& handle, const Result<protocol::WorkerResponse>& answer);
// Whether a worker call of `pass` says nothing about its files: the application is quitting, or
// no worker could be started (the program's fault), which lowers the pass's pending flag until
// the run loop's retry.
bool is_no_answer(IndexerHandle& handle, const Result<protocol::WorkerResponse>& answer, Pass pass);

}  // namespace vorn::indexer
