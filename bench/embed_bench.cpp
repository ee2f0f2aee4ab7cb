// Chunks per second embedded on 4 intra-op threads by a generated model of the real shape:
// every chunk fills the 384 tokens, every token carries 384 values through six feed-forward
// blocks (384 -> 1536 -> 384), and the pooled sentence vector has 384 values. The model and its
// tokenizer come from tests/fixtures/embed/make_models.py (Debian's python3-onnx); the runtime
// library from the resource folder (VORNPDF_RESOURCE_DIR).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/embed/text_embedder.h"
#include "core/ort/runtime_folder.h"
#include "core/ort/session.h"
#include "core/worker/resources.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunksPerCall = 64;

vorn::Result<fs::path> make_bench_model() {
  std::string folder = (fs::temp_directory_path() / "vorn-embed-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return vorn::make_error("mkdtemp failed");
  const fs::path script =
      fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/embed/make_models.py";
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + script.string() + " " + folder + " --bench";
  if (std::system(command.c_str()) != 0) return vorn::make_error("make_models.py failed");
  return fs::path(folder) / "embed_bench";
}

// Page-like chunks of 400 vocabulary words: each word is one token, so every chunk is cut to 384.
std::vector<std::string> make_chunks() {
  static const char* const kWords[] = {"the",  "quick", "brown", "fox",   "jumps", "over",
                                       "lazy", "dog",   "alpha", "beta",  "gamma", "delta",
                                       "page", "text",  "model", "vector"};
  std::vector<std::string> chunks;
  for (std::size_t c = 0; c < kChunksPerCall; ++c) {
    std::string chunk;
    for (std::size_t w = 0; w < 400; ++w) {
      if (w) chunk += ' ';
      chunk += kWords[(c * 7 + w * 3) % std::size(kWords)];
    }
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

void BM_EmbedChunks384Tokens4Threads(benchmark::State& state) {
  const auto resources = vorn::ort::locate_runtime_resources();
  if (auto ok = vorn::ort::init_runtime(resources / vorn::ort::kOnnxRuntimeFile); !ok) {
    state.SkipWithError(ok.error().message.c_str());
    return;
  }
  const auto folder = make_bench_model();
  if (!folder) {
    state.SkipWithError(folder.error().message.c_str());
    return;
  }
  auto embedder =
      vorn::embed::load_embedding_model(vorn::embed::EmbeddingModel::EnglishLeafIr, *folder, 4);
  if (!embedder) {
    state.SkipWithError(embedder.error().message.c_str());
    return;
  }
  const std::vector<std::string> chunks = make_chunks();
  for (auto _ : state) {
    auto vectors = vorn::embed::embed_texts(*embedder, chunks, false);
    if (!vectors) {
      state.SkipWithError(vectors.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(vectors);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chunks.size()));
  std::error_code ec;
  fs::remove_all(folder->parent_path(), ec);
}
BENCHMARK(BM_EmbedChunks384Tokens4Threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
