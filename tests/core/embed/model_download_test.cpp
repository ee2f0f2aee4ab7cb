#include "core/embed/model_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stop_token>

#include "core/hash/sha256.h"
#include "support/loopback_server.h"

namespace vorn::embed {
namespace {

namespace fs = std::filesystem;
using vorn::testing::LoopbackServer;
using vorn::testing::make_sized_file;
using vorn::testing::read_file;
using vorn::testing::write_file;

constexpr auto kEnglish = EmbeddingModel::EnglishLeafIr;
constexpr std::uint64_t kEnglishTotal = 44863644;
constexpr std::uint64_t kMiB = 1048576;

std::vector<const ModelFile*> all_files(EmbeddingModel model) {
  std::vector<const ModelFile*> out;
  for (auto files : {model_files(model), reranker_files(model)}) {
    for (const ModelFile& f : files) out.push_back(&f);
  }
  return out;
}

std::string zeros_digest(std::uint64_t size) {
  hash::Sha256 sha;
  const std::string block(65536, '\0');
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    sha.update(block.data(), n);
    left -= n;
  }
  return hash::to_hex(sha.finish());
}

// The mirror on 127.0.0.1 serves the model files; the pinned https addresses lead nowhere.
class ModelDownloadJob : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("model-job");
    fs::create_directories(dir_ / "www");
    server_.emplace(dir_ / "www", dir_ / "requests.log");
    models_ = dir_ / "data" / "models";
    set_mirror("-");
  }
  void TearDown() override {
    unsetenv("VORNPDF_MODEL_MIRROR");
    server_.reset();
    fs::remove_all(dir_);
  }

  void set_mirror(const char* rules) {
    setenv("VORNPDF_MODEL_MIRROR", server_->base(rules).c_str(), 1);
  }
  fs::path folder() const { return build_model_dir_path(kEnglish, models_); }
  // The mirror serves the file as zero bytes of `size`.
  void serve(const ModelFile& f, std::optional<std::uint64_t> size = std::nullopt) {
    make_sized_file(dir_ / "www" / std::string(model_id(kEnglish)) / f.name, size.value_or(f.size));
  }
  void place(const ModelFile& f) { make_sized_file(folder() / f.name, f.size); }

  void run() {
    download_model_files(
        models_, kEnglish,
        [this](const ModelDownloadEvent& e) {
          events_.push_back(e);
          if (on_event_) on_event_(e);
        },
        [this] { ++wakes_; }, failed_, in_progress_, vorn::testing::loopback_download_timeouts(),
        stop_.get_token());
  }

  std::vector<std::string> requested_names() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r.path.substr(r.path.rfind('/') + 1));
    return out;
  }
  std::vector<ModelDownloadProgress> progress() const {
    std::vector<ModelDownloadProgress> out;
    for (const auto& e : events_) {
      if (auto* p = std::get_if<ModelDownloadProgress>(&e)) out.push_back(*p);
    }
    return out;
  }
  void expect_success_tail() const {
    ASSERT_GE(events_.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ModelStateChanged>(events_.back()));
    const auto* last = std::get_if<ModelDownloadProgress>(&events_[events_.size() - 2]);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->done, kEnglishTotal);
    EXPECT_EQ(last->total, kEnglishTotal);
    EXPECT_EQ(wakes_, 1);
    EXPECT_FALSE(in_progress_.load());
    EXPECT_EQ(failed_.model, std::nullopt);
    EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
    EXPECT_TRUE(check_reranker_model_files(kEnglish, models_));
    for (const auto& entry : fs::directory_iterator(folder())) {
      EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }
  }
  std::string failure() const {
    for (const auto& e : events_) {
      if (auto* f = std::get_if<ModelDownloadFailed>(&e)) return f->message;
    }
    return "";
  }

  fs::path dir_;
  fs::path models_;
  std::optional<LoopbackServer> server_;
  std::vector<ModelDownloadEvent> events_;
  int wakes_ = 0;
  FailedModelRecord failed_;
  std::atomic<bool> in_progress_{true};
  std::stop_source stop_;
  std::function<void(const ModelDownloadEvent&)> on_event_;
};

TEST_F(ModelDownloadJob, FreshDownloadFetchesEveryFileRecordsDigestsAndReportsRisingProgress) {
  for (const ModelFile* f : all_files(kEnglish)) serve(*f);
  run();
  expect_success_tail();
  EXPECT_EQ(requested_names().size(), 8u);
  for (const auto& r : server_->requests()) EXPECT_EQ(r.range, "-");

  const auto p = progress();
  EXPECT_LE(p.size(), kEnglishTotal / kMiB + 8 + 2);
  for (std::size_t i = 1; i < p.size(); ++i) {
    EXPECT_GE(p[i].done, p[i - 1].done);
    EXPECT_EQ(p[i].total, kEnglishTotal);
  }
  // The digest of each first copy is recorded for the files the catalogue does not pin.
  std::string expected;
  std::vector<std::string> lines;
  for (const ModelFile* f : all_files(kEnglish)) {
    lines.push_back(zeros_digest(f->size) + "  " + f->name + "\n");
  }
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(66) < b.substr(66); });
  for (const auto& l : lines) expected += l;
  EXPECT_EQ(read_file(folder() / "SHA256SUMS"), expected);
}

TEST_F(ModelDownloadJob, AllFilesPresentMakesNoRequest) {
  for (const ModelFile* f : all_files(kEnglish)) place(*f);
  run();
  EXPECT_TRUE(server_->requests().empty());
  ASSERT_EQ(events_.size(), 2u);
  expect_success_tail();
}

TEST_F(ModelDownloadJob, OnlyTheMissingLastFileIsFetched) {
  const auto files = all_files(kEnglish);
  for (std::size_t i = 0; i + 1 < files.size(); ++i) place(*files[i]);
  serve(*files.back());
  run();
  EXPECT_EQ(requested_names(), std::vector<std::string>{"reranker_head_out.safetensors"});
  ASSERT_EQ(events_.size(), 3u);
  const auto p = progress();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].done, kEnglishTotal);
  EXPECT_EQ(p[1].done, kEnglishTotal);
  expect_success_tail();
}

TEST_F(ModelDownloadJob, TruncatedFileInPlaceIsFetchedAgain) {
  for (const ModelFile* f : all_files(kEnglish)) place(*f);
  const ModelFile& model = model_files(kEnglish)[0];
  fs::resize_file(folder() / model.name, 1000);
  serve(model);
  ASSERT_FALSE(check_embedding_model_files(kEnglish, models_));
  run();
  EXPECT_EQ(requested_names(), std::vector<std::string>{"model.onnx"});
  EXPECT_EQ(fs::file_size(folder() / "model.onnx"), model.size);
  expect_success_tail();
}

TEST_F(ModelDownloadJob, LeftoverTemporaryFileIsDeletedAndPartFileResumed) {
  for (const ModelFile* f : all_files(kEnglish)) place(*f);
  const ModelFile& tokenizer = model_files(kEnglish)[2];
  fs::remove(folder() / tokenizer.name);
  serve(tokenizer);
  make_sized_file(folder() / "tokenizer.json.part", 300000);
  write_file(folder() / ".tmp8F2A", "leftover");
  run();
  EXPECT_FALSE(fs::exists(folder() / ".tmp8F2A"));
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].range, "bytes=300000-");
  expect_success_tail();
}

TEST_F(ModelDownloadJob, CompletePartFileIsMovedIntoPlaceWithoutARequest) {
  for (const ModelFile* f : all_files(kEnglish)) place(*f);
  const ModelFile& dense = reranker_files(kEnglish)[2];
  fs::rename(folder() / dense.name, folder() / (dense.name + ".part"));
  run();
  EXPECT_TRUE(server_->requests().empty());
  expect_success_tail();
}

TEST_F(ModelDownloadJob, FailureStopsTheJobAndRecordsTheModel) {
  // The mirror has the embedding model but no reranker; the pinned address cannot be reached.
  for (const ModelFile& f : model_files(kEnglish)) serve(f);
  run();
  EXPECT_TRUE(failure().starts_with("reranker.onnx: ")) << failure();
  EXPECT_EQ(failed_.model, kEnglish);
  EXPECT_FALSE(in_progress_.load());
  EXPECT_EQ(wakes_, 0);
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
  EXPECT_FALSE(fs::exists(folder() / "reranker_tokenizer.json"));
  const auto names = requested_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "reranker_tokenizer.json"), 0);
  EXPECT_FALSE(std::holds_alternative<ModelStateChanged>(events_.back()));
}

TEST_F(ModelDownloadJob, StoppedJobReportsNothingAndTheNextJobResumesItsPartFile) {
  for (const ModelFile* f : all_files(kEnglish)) serve(*f);
  // Stopped in the middle of a file: at the first progress report while a part file is open.
  on_event_ = [this](const ModelDownloadEvent&) {
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().string().ends_with(".part")) stop_.request_stop();
    }
  };
  run();
  ASSERT_FALSE(events_.empty());
  for (const auto& e : events_) {
    EXPECT_TRUE(std::holds_alternative<ModelDownloadProgress>(e)) << "no failure, no completion";
  }
  EXPECT_EQ(failed_.model, std::nullopt);
  EXPECT_FALSE(in_progress_.load());
  EXPECT_EQ(wakes_, 0);
  EXPECT_FALSE(check_embedding_model_files(kEnglish, models_));
  // The file on its way stays a part file; nothing unverified takes a model file's name.
  std::vector<std::string> parts;
  for (const auto& entry : fs::directory_iterator(folder())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".part")) parts.push_back(name);
  }
  ASSERT_EQ(parts.size(), 1u);
  const std::string file = parts.front().substr(0, parts.front().size() - 5);
  EXPECT_FALSE(fs::exists(folder() / file));

  events_.clear();
  on_event_ = nullptr;
  stop_ = std::stop_source{};
  in_progress_ = true;
  run();
  expect_success_tail();
  bool resumed = false;
  for (const auto& r : server_->requests()) {
    resumed |= r.path.ends_with("/" + file) && r.range != "-";
  }
  EXPECT_TRUE(resumed) << file << " was fetched again from its start";
}

TEST_F(ModelDownloadJob, LongerFileOnTheMirrorFailsAtOnce) {
  const auto files = all_files(kEnglish);
  for (std::size_t i = 0; i + 1 < files.size(); ++i) place(*files[i]);
  serve(*files.back(), 1200);
  run();
  EXPECT_EQ(failure(), "reranker_head_out.safetensors: the download is larger than expected");
  EXPECT_EQ(server_->requests().size(), 1u);
  EXPECT_FALSE(fs::exists(folder() / "reranker_head_out.safetensors.part"));
}

TEST_F(ModelDownloadJob, RecordedDigestIsRequiredOfLaterCopies) {
  const auto files = all_files(kEnglish);
  const ModelFile& last = *files.back();
  for (std::size_t i = 0; i + 1 < files.size(); ++i) place(*files[i]);
  serve(last);
  const std::string good = zeros_digest(last.size);
  const std::string other = hash::to_hex(hash::sha256("something else"));

  write_file(folder() / "SHA256SUMS", other + "  " + last.name + "\n");
  run();
  EXPECT_TRUE(failure().starts_with(last.name + ": ")) << failure();
  EXPECT_FALSE(fs::exists(folder() / last.name));
  EXPECT_FALSE(fs::exists(folder() / (last.name + ".part")));

  events_.clear();
  failed_.model.reset();
  write_file(folder() / "SHA256SUMS", good + "  " + last.name + "\n");
  run();
  expect_success_tail();
  EXPECT_EQ(read_file(folder() / "SHA256SUMS"), good + "  " + last.name + "\n");
}

TEST_F(ModelDownloadJob, ModelFolderThatCannotBeCreatedFailsWithItsPath) {
  write_file(models_, "a file where the models folder belongs");
  run();
  EXPECT_TRUE(failure().starts_with(folder().string() + ": ")) << failure();
  EXPECT_EQ(failed_.model, kEnglish);
  EXPECT_FALSE(in_progress_.load());
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace vorn::embed
