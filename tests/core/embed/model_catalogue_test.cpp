#include "core/embed/model_catalogue.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <cstdlib>
#include <numeric>
#include <sstream>

#include "core/log/log.h"
#include "support/child_processes.h"
#include "support/loopback_server.h"

namespace vorn::embed {
namespace {

namespace fs = std::filesystem;
using vorn::testing::make_sized_file;
using vorn::testing::make_temp_folder;
using vorn::testing::write_file;

constexpr auto kEnglish = EmbeddingModel::EnglishLeafIr;
constexpr auto kMultilingual = EmbeddingModel::MultilingualGranite;

// A file of the given size without writing its bytes.
void fill_model_folder(const fs::path& models, EmbeddingModel model) {
  for (auto files : {model_files(model), reranker_files(model)}) {
    for (const ModelFile& f : files)
      make_sized_file(build_model_dir_path(model, models) / f.name, f.size);
  }
}

std::uint64_t total_size(EmbeddingModel model) {
  std::uint64_t total = 0;
  for (auto files : {model_files(model), reranker_files(model)}) {
    for (const ModelFile& f : files) total += f.size;
  }
  return total;
}

TEST(ModelCatalogue, ModelIdsParseExactly) {
  EXPECT_EQ(parse_embedding_model_id("mdbr-leaf-ir-q8"), kEnglish);
  EXPECT_EQ(parse_embedding_model_id("granite-97m-multilingual-r2-q8"), kMultilingual);
  for (const char* other :
       {"MDBR-LEAF-IR-Q8", " mdbr-leaf-ir-q8", "mdbr-leaf-ir-q8 ", "", "models"}) {
    EXPECT_EQ(parse_embedding_model_id(other), std::nullopt) << other;
  }
  EXPECT_EQ(model_id(kEnglish), "mdbr-leaf-ir-q8");
  EXPECT_EQ(static_cast<int>(kMultilingual), 1);
  EXPECT_EQ(build_model_dir_path(kEnglish, "/data/models"),
            fs::path("/data/models/mdbr-leaf-ir-q8"));
}

TEST(ModelCatalogue, TablesHoldTheFilesOfEachModelOverHttps) {
  EXPECT_EQ(model_files(kEnglish).size(), 3u);
  EXPECT_EQ(reranker_files(kEnglish).size(), 5u);
  EXPECT_EQ(model_files(kMultilingual).size(), 2u);
  EXPECT_EQ(reranker_files(kMultilingual).size(), 2u);
  EXPECT_EQ(total_size(kEnglish), 44863644u);
  EXPECT_EQ(total_size(kMultilingual), 258867312u);
  EXPECT_EQ(model_files(kEnglish)[0].name, "model.onnx");
  EXPECT_TRUE(model_files(kEnglish)[0].url.ends_with("/onnx/model_quantized.onnx"));
  EXPECT_EQ(reranker_files(kEnglish)[4].name, "reranker_head_out.safetensors");
  for (auto model : {kEnglish, kMultilingual}) {
    for (auto files : {model_files(model), reranker_files(model)}) {
      for (const ModelFile& f : files) {
        EXPECT_TRUE(f.url.starts_with("https://")) << f.url;
        EXPECT_TRUE(f.sha256.empty() || f.sha256.size() == 64) << f.name;
      }
    }
  }
}

class ModelFolders : public ::testing::Test {
 protected:
  void SetUp() override { models_ = make_temp_folder("models"); }
  void TearDown() override {
    fs::permissions(models_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(models_);
  }
  fs::path english() const { return build_model_dir_path(kEnglish, models_); }
  fs::path models_;
};

TEST_F(ModelFolders, PresenceNeedsEveryFileAsARegularFileOfItsSize) {
  EXPECT_FALSE(check_embedding_model_files(kEnglish, models_));
  fill_model_folder(models_, kEnglish);
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
  EXPECT_TRUE(check_reranker_model_files(kEnglish, models_));
  EXPECT_FALSE(check_embedding_model_files(kMultilingual, models_));

  fs::remove(english() / "reranker_head_out.safetensors");
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
  EXPECT_FALSE(check_reranker_model_files(kEnglish, models_));

  // A truncated copy does not count as present.
  fs::resize_file(english() / "model.onnx", 1000);
  EXPECT_FALSE(check_embedding_model_files(kEnglish, models_));
  fs::resize_file(english() / "model.onnx", 220597);
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));

  fs::remove(english() / "tokenizer.json");
  fs::create_directory(english() / "tokenizer.json");
  EXPECT_FALSE(check_embedding_model_files(kEnglish, models_));
}

TEST_F(ModelFolders, LinkedFilesCountAsPresent) {
  fill_model_folder(models_, kEnglish);
  const fs::path elsewhere = models_.parent_path() / (models_.filename().string() + "-tok");
  fs::rename(english() / "tokenizer.json", elsewhere);
  fs::create_symlink(elsewhere, english() / "tokenizer.json");
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
  fs::remove(elsewhere);
  EXPECT_FALSE(check_embedding_model_files(kEnglish, models_));
}

class MirrorVariable : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("VORNPDF_MODEL_MIRROR"); }
};

TEST_F(MirrorVariable, MirrorComesFirstThenThePinnedAddress) {
  const ModelFile& first = model_files(kEnglish)[0];
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {first.url}},
      {"", {first.url}},
      {" \t\u3000 ", {first.url}},
      {"  https://mirror.example/m/// ",
       {"https://mirror.example/m/mdbr-leaf-ir-q8/model.onnx", first.url}},
      {"http://127.0.0.1:8080", {"http://127.0.0.1:8080/mdbr-leaf-ir-q8/model.onnx", first.url}},
      {"///", {"/mdbr-leaf-ir-q8/model.onnx", first.url}},
      {"http://x/\xff", {first.url}},  // not valid UTF-8: no mirror
  };
  for (const auto& c : cases) {
    if (c.value) {
      setenv("VORNPDF_MODEL_MIRROR", c.value->c_str(), 1);
    } else {
      unsetenv("VORNPDF_MODEL_MIRROR");
    }
    EXPECT_EQ(build_model_download_urls(kEnglish, first), c.expected)
        << c.value.value_or("(unset)");
  }
  setenv("VORNPDF_MODEL_MIRROR", "https://m", 1);
  EXPECT_EQ(build_model_download_urls(kMultilingual, reranker_files(kMultilingual)[1])[0],
            "https://m/granite-97m-multilingual-r2-q8/reranker_tokenizer.json");
}

class ObsoleteModelFiles : public ModelFolders {
 protected:
  void SetUp() override {
    ModelFolders::SetUp();
    logger_ = log::get("vornpdf::embed");
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::info);
  }
  void TearDown() override {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    ModelFolders::TearDown();
  }
  std::string logged() const { return log_.str(); }

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::ostringstream log_;
};

TEST_F(ObsoleteModelFiles, TopLevelEntriesOtherThanModelFoldersAreRemoved) {
  write_file(models_ / "old-model-id" / "model.onnx", "x");
  write_file(models_ / "notes.txt", "x");
  write_file(models_ / "model.onnx.part", "x");
  write_file(models_ / ".tmp1234", "x");
  fill_model_folder(models_, kEnglish);
  write_file(build_model_dir_path(kMultilingual, models_) / "model.onnx", "x");

  remove_obsolete_model_files(models_);

  for (const char* gone : {"old-model-id", "notes.txt", "model.onnx.part", ".tmp1234"}) {
    EXPECT_FALSE(fs::exists(models_ / gone)) << gone;
    EXPECT_NE(logged().find("info removed obsolete model data " + (models_ / gone).string() + "\n"),
              std::string::npos)
        << gone;
  }
  EXPECT_TRUE(check_embedding_model_files(kEnglish, models_));
  EXPECT_TRUE(check_reranker_model_files(kEnglish, models_));
  EXPECT_TRUE(fs::exists(build_model_dir_path(kMultilingual, models_) / "model.onnx"));
}

TEST_F(ObsoleteModelFiles, ModelFolderKeepsCatalogueFilesPartsTemporariesAndDigests) {
  const fs::path dir = english();
  const std::vector<std::string> kept = {
      "model.onnx", "model.onnx.part", ".tmp8F2A", "reranker.onnx",
      ".tmp",       "x.part",          ".part",    "SHA256SUMS"};
  const std::vector<std::string> removed = {
      "Model.onnx", "onnx", ".par", "tokenizer.json.bak", "reranker_head_dense.safetensors.old",
      "\xff.onnx"};
  for (const auto& name : kept) write_file(dir / name, "x");
  for (const auto& name : removed) write_file(dir / name, "x");
  fs::remove(dir / "onnx");
  write_file(dir / "onnx" / "inner" / "model.onnx", "x");
  // A file of the other model's reranker set is obsolete here.
  const fs::path granite = build_model_dir_path(kMultilingual, models_);
  write_file(granite / "reranker_head_dense.safetensors", "x");
  write_file(granite / "reranker_tokenizer.json", "x");

  remove_obsolete_model_files(models_);

  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(fs::exists(granite / "reranker_head_dense.safetensors"));
  EXPECT_TRUE(fs::exists(granite / "reranker_tokenizer.json"));
}

TEST_F(ObsoleteModelFiles, LinksAreRemovedWithoutTouchingWhatTheyPointTo) {
  const fs::path outside = make_temp_folder("outside");
  write_file(outside / "keep.txt", "precious");
  // A link in the models folder and one inside a model folder, both to a folder elsewhere,
  // and a model folder that is itself a link.
  fs::create_directory_symlink(outside, models_ / "old-model-id");
  write_file(english() / "model.onnx", "x");
  fs::create_directory_symlink(outside, english() / "onnx");
  fs::create_directory_symlink(outside, build_model_dir_path(kMultilingual, models_));

  remove_obsolete_model_files(models_);

  EXPECT_FALSE(fs::exists(fs::symlink_status(models_ / "old-model-id")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(english() / "onnx")));
  EXPECT_TRUE(fs::is_symlink(build_model_dir_path(kMultilingual, models_)));
  EXPECT_EQ(vorn::testing::read_file(outside / "keep.txt"), "precious");
  fs::remove_all(outside);
}

TEST_F(ObsoleteModelFiles, FailedRemovalIsLoggedAndTheCleanUpGoesOn) {
  write_file(english() / "stale.bin", "x");
  write_file(models_ / "notes.txt", "x");
  const auto scenario = [&] {
    // Permissions do not stop the superuser: run as an ordinary account that owns the folder.
    if (::geteuid() == 0 && !testing::become_ordinary_user(models_)) std::_Exit(3);
    fs::permissions(english(), fs::perms::owner_write, fs::perm_options::remove);
    remove_obsolete_model_files(models_);
    fs::permissions(english(), fs::perms::owner_write, fs::perm_options::add);
    if (!fs::exists(english() / "stale.bin")) std::_Exit(4);
    if (fs::exists(models_ / "notes.txt")) std::_Exit(5);
    if (logged().find("warning could not remove " + (english() / "stale.bin").string() + ": ") ==
        std::string::npos) {
      std::_Exit(6);
    }
    std::_Exit(0);
  };
  ASSERT_NO_FATAL_FAILURE(testing::expect_child_succeeds(scenario));
}

TEST_F(ObsoleteModelFiles, FolderThatCannotBeListedIsLeftAlone) {
  remove_obsolete_model_files(models_ / "missing");
  write_file(models_ / "mdbr-leaf-ir-q8", "a file where a model folder belongs");
  remove_obsolete_model_files(models_);
  EXPECT_TRUE(fs::is_regular_file(models_ / "mdbr-leaf-ir-q8"));
  EXPECT_EQ(logged(), "");
}

}  // namespace
}  // namespace vorn::embed
