#include "core/indexer/embed_pass.h"

#include <unordered_set>

#include "core/db/doc_info.h"
#include "core/db/stats.h"
#include "core/db/vectors.h"
#include "core/embed/chunk_spans.h"
#include "core/embed/model_catalogue.h"
#include "core/embed/model_download.h"
#include "core/embed/vector_blob.h"
#include "core/indexer/file_info.h"
#include "core/log/log.h"
#include "core/unicode/unicode.h"

namespace vorn::indexer {
namespace {

constexpr auto kEnglish = embed::EmbeddingModel::EnglishLeafIr;
constexpr auto kMultilingual = embed::EmbeddingModel::MultilingualGranite;

std::string strip_zero_width_spaces(std::string_view text) {
  static constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kZeroWidthSpace.size()) == kZeroWidthSpace) {
      i += kZeroWidthSpace.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

struct ChunkText {
  std::size_t page = 0;  // position of the page in the batch
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string text;
};

enum class CallOutcome { Embedded, Failed, Quitting };

// One embed request for `texts`; the vectors when the worker gave exactly one per text.
CallOutcome call_embed(IndexerHandle& handle, embed::EmbeddingModel model,
                       std::vector<std::string> texts, std::vector<std::vector<float>>& vectors,
                       std::string& failure) {
  protocol::request::Embed request;
  request.model = model;
  request.model_dir = embed::build_model_dir_path(model, handle.models_dir());
  const std::size_t count = texts.size();
  request.texts = std::move(texts);
  request.is_query = false;
  auto answer = handle.call_background_worker(request);
  if (is_no_answer(handle, answer, Pass::Embed)) return CallOutcome::Quitting;
  if (!answer) {
    failure = answer.error().message;
    return CallOutcome::Failed;
  }
  if (auto* embedded = std::get_if<protocol::response::Embedded>(&*answer);
      embedded && embedded->vectors.size() == count) {
    vectors = std::move(embedded->vectors);
    return CallOutcome::Embedded;
  }
  if (const auto* error = std::get_if<protocol::response::Error>(&*answer)) {
    failure = error->message;
  } else {
    failure.clear();  // an unexpected answer
  }
  return CallOutcome::Failed;
}

// Adds one failed attempt per page; pages that reach the retirement count are logged.
void count_page_failures(IndexerHandle& handle, const std::vector<std::int64_t>& rowids) {
  auto logger = log::get("vornpdf::indexer");
  for (auto rowid : rowids) {
    const auto count = handle.count_page_failure(rowid);
    if (count >= kEmbedPageRetirement) {
      logger->warn("retiring poison page {} from embedding after {} failed attempts", rowid, count);
    }
  }
}

void forget_page_failures(IndexerHandle& handle, const std::vector<db::PageVectors>& pages) {
  for (const auto& p : pages) handle.forget_page_failure(p.page_rowid);
}

// The batch after the cursor, wrapping around once; pages retired for repeated failures are
// passed over. Empty when nothing is left to embed. Through the caller's hold of the writer.
std::vector<db::PageToEmbed> select_batch(IndexerHandle& handle, const IndexDb::Guard& writer,
                                          std::uint64_t saved_cursor) {
  auto& conn = writer.conn();
  std::int64_t after = static_cast<std::int64_t>(saved_cursor);
  bool from_start = after == 0;
  std::unordered_set<std::int64_t> skipped;
  for (;;) {
    auto loaded = db::load_pages_to_embed(conn, after, kEmbedBatchPages);
    std::vector<db::PageToEmbed> pages =
        loaded ? std::move(*loaded) : std::vector<db::PageToEmbed>{};
    if (pages.empty() && !from_start) {
      after = 0;
      from_start = true;
      loaded = db::load_pages_to_embed(conn, after, kEmbedBatchPages);
      pages = loaded ? std::move(*loaded) : std::vector<db::PageToEmbed>{};
    }
    if (pages.empty()) {
      handle.set_embed_cursor(static_cast<std::uint64_t>(after));
      return {};
    }
    const std::int64_t last = pages.back().rowid;
    std::erase_if(pages, [&](const db::PageToEmbed& p) {
      if (handle.page_failures(p.rowid) < kEmbedPageRetirement) return false;
      skipped.insert(p.rowid);
      return true;
    });
    if (!pages.empty()) {
      handle.set_embed_cursor(static_cast<std::uint64_t>(last));
      return pages;
    }
    if (from_start && !skipped.empty()) {
      auto next = db::load_pages_to_embed(conn, last, 1);
      if (!next || next->empty() || skipped.contains(next->front().rowid)) return {};
    }
    after = last;
  }
}

}  // namespace

void start_model_download_once(IndexerHandle& handle, embed::EmbeddingModel model,
                               bool setup_answered) {
  if (handle.download_failed_for() == model) return;
  // The setup offers search by meaning and says its models are downloaded on first use: until
  // it is answered nothing is fetched (the answer's settings change wakes the loop again).
  if (handle.downloads_wait_for_setup() && !setup_answered) return;

  // The handle joins its download thread before it goes away, so the job may refer to it.
  handle.start_model_download([&handle, dir = handle.models_dir(), model](std::stop_token stop) {
    embed::FailedModelRecord failed;
    std::atomic<bool> in_progress{true};
    const EventSender events = handle.events();
    embed::download_model_files(
        dir, model,
        [&events](const embed::ModelDownloadEvent& e) {
          if (const auto* p = std::get_if<embed::ModelDownloadProgress>(&e)) {
            events.send(event::ModelDownloadProgress{p->done, p->total});
          } else if (std::holds_alternative<embed::ModelStateChanged>(e)) {
            events.send(event::EmbeddingStatusChanged{});
          } else if (const auto* f = std::get_if<embed::ModelDownloadFailed>(&e)) {
            events.send(event::ModelDownloadFailed{f->message});
          }
        },
        [] {}, failed, in_progress, {}, std::move(stop));
    std::lock_guard lock(failed.mutex);
    if (failed.model) {
      handle.set_download_failed_for(failed.model);
    }
  });
}

namespace {

// The pass's one reading of the settings.
struct PassSettings {
  bool semantic_enabled = false;
  bool setup_answered = false;
};

PassSettings read_pass_settings(IndexerHandle& handle) {
  const auto settings = handle.config()->read();
  return {settings->semantic_enabled, settings->first_run_completed};
}

// The model the languages of the indexed files call for, the model the stored vectors were made
// with, and whether language detection classified a full round of files (more may wait).
struct ModelChoice {
  embed::EmbeddingModel model = kEnglish;
  std::optional<std::string> stored_id;
  bool more_detection = false;
};

ModelChoice choose_model(IndexerHandle& handle) {
  ModelChoice choice;
  std::int64_t classified = 0;
  std::pair<std::int64_t, std::int64_t> languages{0, 0};
  {
    auto writer = handle.db()->lock();
    classified =
        db::detect_english_files(writer.conn(), kLanguageFilesPerCall, handle.text_services())
            .value_or(0);
    languages = db::count_english_files(writer.conn()).value_or(std::pair{0, 0});
    if (auto id = db::read_index_embedding_model(writer.conn())) choice.stored_id = std::move(*id);
  }
  choice.more_detection = classified == kLanguageFilesPerCall;
  const std::optional<embed::EmbeddingModel> stored_model =
      choice.stored_id ? embed::parse_embedding_model_id(*choice.stored_id) : std::nullopt;

  const auto [english_files, other_files] = languages;
  if (english_files + other_files > 0) {
    const double share =
        static_cast<double>(other_files) / static_cast<double>(english_files + other_files);
    const double threshold = stored_model == kMultilingual ? 0.02 : 0.05;
    choice.model = share >= threshold ? kMultilingual : kEnglish;
  } else if (stored_model == kMultilingual) {
    choice.model = kMultilingual;
  }
  return choice;
}

// Starts the download of the model's missing files; false while the embedding model itself is
// missing (a missing reranker does not hold the pass up).
bool model_files_ready(IndexerHandle& handle, embed::EmbeddingModel model, bool setup_answered) {
  if (!embed::check_embedding_model_files(model, handle.models_dir())) {
    start_model_download_once(handle, model, setup_answered);
    return false;
  }
  if (!embed::check_reranker_model_files(model, handle.models_dir())) {
    start_model_download_once(handle, model, setup_answered);
  }
  return true;
}

// The vectors of another model than `model_id` go, and the pass starts over from the first page;
// false when they could not be cleared.
bool clear_other_models_vectors(IndexerHandle& handle, const std::optional<std::string>& stored_id,
                                const std::string& model_id) {
  if (!stored_id || *stored_id == model_id) return true;
  auto writer = handle.db()->lock();
  if (auto cleared = db::clear_embeddings(writer.conn()); !cleared) {
    log::get("vornpdf::indexer")->warn("clearing embeddings failed: {}", cleared.error().message);
    return false;
  }
  handle.set_embed_cursor(0);
  handle.clear_page_failures();
  handle.reset_failure_streak();
  return true;
}

void send_coverage(IndexerHandle& handle, const std::pair<std::int64_t, std::int64_t>& coverage) {
  handle.events().send(event::EmbeddingProgress{static_cast<std::uint64_t>(coverage.first),
                                                static_cast<std::uint64_t>(coverage.second)});
}

// The pages of a batch cut into chunks, each chunk's text after its page's header; one vector
// record per page, to be filled with the chunks' vectors.
struct BatchChunks {
  std::vector<ChunkText> chunks;
  std::vector<std::size_t> first_chunk;  // per page, and one past the last page's chunks
  std::vector<db::PageVectors> results;
};

BatchChunks cut_into_chunks(const std::vector<db::PageToEmbed>& batch) {
  BatchChunks cut;
  cut.results.resize(batch.size());
  cut.first_chunk.assign(batch.size() + 1, 0);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    cut.results[i].page_rowid = batch[i].rowid;
    cut.first_chunk[i] = cut.chunks.size();
    const auto& page = batch[i];
    for (const auto& span : embed::split_chunk_spans(page.body)) {
      std::string text = strip_zero_width_spaces(
          std::string_view(page.body).substr(span.start, span.end - span.start));
      if (!page.header.empty()) text = page.header + "\n" + text;
      cut.chunks.push_back(ChunkText{i, static_cast<std::int64_t>(span.start),
                                     static_cast<std::int64_t>(span.end), std::move(text)});
    }
  }
  cut.first_chunk[batch.size()] = cut.chunks.size();
  return cut;
}

// Page `page`'s chunks `from` to `to`, given their vectors in order.
void fill_page(BatchChunks& cut, std::size_t page, std::size_t from, std::size_t to,
               std::vector<std::vector<float>>& vectors) {
  for (std::size_t c = from; c < to; ++c) {
    cut.results[page].chunks.push_back(db::ChunkVector{
        cut.chunks[c].start, cut.chunks[c].end, embed::pack_chunk_vector(vectors[c - from])});
  }
}

// After the batch's call failed: each page embedded on its own, so that a page the model cannot
// take is told from a model that takes none. The pages to store; none when no page was embedded
// or the worker is going away, with the cursor back where the pass found it.
std::optional<std::vector<db::PageVectors>> embed_pages_apart(
    IndexerHandle& handle, embed::EmbeddingModel model, const std::vector<db::PageToEmbed>& batch,
    BatchChunks& cut, std::uint64_t saved_cursor) {
  auto logger = log::get("vornpdf::indexer");
  std::vector<db::PageVectors> to_store;
  std::vector<std::int64_t> failed;
  std::size_t successes = 0;
  if (batch.size() == 1) {
    failed.push_back(batch[0].rowid);
  } else {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::size_t from = cut.first_chunk[i];
      const std::size_t to = cut.first_chunk[i + 1];
      if (from == to) {
        to_store.push_back(std::move(cut.results[i]));
        continue;
      }
      std::vector<std::string> own;
      for (std::size_t c = from; c < to; ++c) own.push_back(cut.chunks[c].text);
      std::vector<std::vector<float>> own_vectors;
      std::string own_failure;
      const auto outcome = call_embed(handle, model, std::move(own), own_vectors, own_failure);
      if (outcome == CallOutcome::Quitting) {
        handle.set_embed_cursor(saved_cursor);
        return std::nullopt;
      }
      if (outcome == CallOutcome::Embedded) {
        ++successes;
        fill_page(cut, i, from, to, own_vectors);
        handle.forget_page_failure(batch[i].rowid);
        to_store.push_back(std::move(cut.results[i]));
      } else {
        if (own_failure.empty()) {
          logger->warn("embedding page {} returned unexpected worker response", batch[i].rowid);
        } else {
          logger->warn("embedding page {} failed during isolation: {}", batch[i].rowid,
                       own_failure);
        }
        failed.push_back(batch[i].rowid);
      }
    }
  }
  count_page_failures(handle, failed);
  if (successes == 0) {
    handle.set_embed_cursor(saved_cursor);
    // A batch of one page cannot tell a bad page from a broken model: the page is counted and
    // retired in time, but embedding as a whole stays on for the other pages.
    if (batch.size() > 1 || failed.empty()) {
      const auto streak = handle.count_systemic_failure();
      if (streak >= kEmbedFailureStreakLimit) {
        logger->warn("disabling embedding retries after {} consecutive systemic failures", streak);
        handle.set_pending(Pass::Embed, false);
      }
    }
    return std::nullopt;
  }
  handle.reset_failure_streak();
  return to_store;
}

// The batch's vectors, in one call or, when it fails, page by page. None when nothing is to be
// stored (the cursor is then back where the pass found it).
std::optional<std::vector<db::PageVectors>> embed_batch(IndexerHandle& handle,
                                                        embed::EmbeddingModel model,
                                                        const std::vector<db::PageToEmbed>& batch,
                                                        std::uint64_t saved_cursor) {
  BatchChunks cut = cut_into_chunks(batch);
  if (cut.chunks.empty()) return std::move(cut.results);
  std::vector<std::string> texts;
  texts.reserve(cut.chunks.size());
  for (const auto& c : cut.chunks) texts.push_back(c.text);
  std::vector<std::vector<float>> vectors;
  std::string failure;
  switch (call_embed(handle, model, std::move(texts), vectors, failure)) {
    case CallOutcome::Quitting:
      // Nothing was tried: the cursor goes back and no page counts as failed.
      handle.set_embed_cursor(saved_cursor);
      return std::nullopt;
    case CallOutcome::Embedded:
      handle.reset_failure_streak();
      for (std::size_t i = 0; i < batch.size(); ++i) {
        for (std::size_t c = cut.first_chunk[i]; c < cut.first_chunk[i + 1]; ++c) {
          cut.results[i].chunks.push_back(db::ChunkVector{cut.chunks[c].start, cut.chunks[c].end,
                                                          embed::pack_chunk_vector(vectors[c])});
        }
      }
      forget_page_failures(handle, cut.results);
      return std::move(cut.results);
    case CallOutcome::Failed:
      break;
  }
  auto logger = log::get("vornpdf::indexer");
  if (failure.empty()) {
    logger->warn("embedding batch failed: unexpected worker response");
  } else {
    logger->warn("embedding batch failed: {}", failure);
  }
  return embed_pages_apart(handle, model, batch, cut, saved_cursor);
}

// Stores the vectors; a failed write puts the cursor back and counts against the pages.
bool store_batch(IndexerHandle& handle, const std::string& model_id,
                 const std::vector<db::PageVectors>& to_store, std::uint64_t saved_cursor) {
  std::optional<std::pair<std::int64_t, std::int64_t>> coverage;
  {
    auto writer = handle.db()->lock();
    auto stored = db::store_page_vectors(writer.conn(), model_id, to_store);
    if (!stored) {
      log::get("vornpdf::indexer")->warn("storing embeddings failed: {}", stored.error().message);
      handle.set_embed_cursor(saved_cursor);
      // A write that keeps failing must not offer the same pages forever.
      std::vector<std::int64_t> rowids;
      for (const auto& p : to_store) rowids.push_back(p.page_rowid);
      count_page_failures(handle, rowids);
      return false;
    }
    if (auto c = db::read_embedding_coverage(writer.conn())) coverage = *c;
  }
  if (handle.embed_progress_due()) {
    if (coverage) send_coverage(handle, *coverage);
    handle.events().send(event::IndexChanged{});
  }
  return true;
}

}  // namespace

bool embed_pending_pages(IndexerHandle& handle) {
  // One reading of the settings decides the whole pass: the setup's answer turns search by
  // meaning off and marks the setup answered in one change, and a pass that saw meaning on
  // before it must not see the setup answered after it (a download nobody wants).
  const PassSettings settings = read_pass_settings(handle);
  if (!settings.semantic_enabled) return false;
  if (!handle.is_pending(Pass::Embed)) return false;
  if (handle.failure_streak() >= kEmbedFailureStreakLimit) {
    handle.set_pending(Pass::Embed, false);
    return false;
  }

  const ModelChoice choice = choose_model(handle);
  if (!model_files_ready(handle, choice.model, settings.setup_answered)) return false;
  const std::string model_id(embed::model_id(choice.model));
  if (!clear_other_models_vectors(handle, choice.stored_id, model_id)) return false;
  if (handle.set_embedding_model(choice.model)) {
    handle.events().send(event::EmbeddingStatusChanged{});
  }

  const std::uint64_t saved_cursor = handle.embed_cursor();
  handle.set_pending(Pass::Embed, false);
  if (choice.more_detection) handle.set_pending(Pass::Embed, true);

  std::vector<db::PageToEmbed> batch;
  {
    auto writer = handle.db()->lock();
    batch = select_batch(handle, writer, saved_cursor);
  }
  if (batch.empty()) {
    auto writer = handle.db()->lock();
    if (auto coverage = db::read_embedding_coverage(writer.conn()))
      send_coverage(handle, *coverage);
    return choice.more_detection;
  }
  handle.set_pending(Pass::Embed, true);

  const auto to_store = embed_batch(handle, choice.model, batch, saved_cursor);
  return to_store && store_batch(handle, model_id, *to_store, saved_cursor);
}

}  // namespace vorn::indexer
