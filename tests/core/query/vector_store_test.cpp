#include "core/query/vector_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/core/db/db_fixture.h"

namespace vorn::query {
namespace {

using db::Bytes;
using db::testing::add_file;
using db::testing::add_page;
using db::testing::must;

constexpr char kModel[] = "mdbr-leaf-ir-q8";
constexpr char kOther[] = "granite-97m-multilingual-r2-q8";

Bytes blob_with_scale(float scale, std::int8_t fill, std::size_t bytes = kStoreDimension) {
  Bytes b(4 + bytes, static_cast<std::uint8_t>(fill));
  std::memcpy(b.data(), &scale, 4);
  return b;
}

class VectorStoreTest : public db::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    file_ = add_file(conn_, "/d/a.pdf", "indexed");
  }

  // A page with the given model mark and one chunk per blob; returns the chunk ids.
  std::vector<std::int64_t> add_page_vectors(const std::vector<Bytes>& blobs,
                                             const std::string& model = kModel) {
    const auto page = add_page(conn_, file_, ++pages_, "native", "body text");
    must(conn_.execute("INSERT INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)", page,
                       model));
    std::vector<std::int64_t> ids;
    for (const auto& b : blobs) {
      must(conn_.execute(
          "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 9, ?2)",
          page, db::blob(b)));
      ids.push_back(conn_.last_insert_rowid());
    }
    last_page_ = page;
    return ids;
  }

  void refresh(const std::string& model = kModel) {
    must(refresh_vector_store(store_, conn_, model));
    ASSERT_EQ(store_.page_rowids.size(), store_.size());
    ASSERT_EQ(store_.file_ids.size(), store_.size());
    ASSERT_EQ(store_.byte_ranges.size(), store_.size());
    ASSERT_EQ(store_.scales.size(), store_.size());
    ASSERT_EQ(store_.values.size(), store_.size() * kStoreDimension);
  }

  // Marks every held row in memory only: a refresh that reads a row again (a rebuild) clears it.
  void mark_held_rows() {
    for (std::size_t i = 0; i < store_.size(); ++i) store_.values[i * kStoreDimension] = 99;
  }
  bool held_rows_marked() const {
    for (std::size_t i = 0; i < store_.size(); ++i) {
      if (store_.values[i * kStoreDimension] != 99) return false;
    }
    return true;
  }

  std::int64_t file_ = 0;
  std::int64_t pages_ = 0;
  std::int64_t last_page_ = 0;
  VectorStore store_;
};

TEST_F(VectorStoreTest, EmptyTableLoadsNothingAndStaysInStep) {
  refresh();
  EXPECT_EQ(store_.model_id, kModel);
  EXPECT_EQ(store_.size(), 0u);
  EXPECT_EQ(store_.last_id, 0);
  refresh();
  EXPECT_EQ(store_.size(), 0u);
}

TEST_F(VectorStoreTest, LoadsRowsWithTheirPageFileRangeAndScale) {
  const auto ids = add_page_vectors({blob_with_scale(0.5f, 3), blob_with_scale(0.25f, -7)});
  refresh();
  ASSERT_EQ(store_.size(), 2u);
  EXPECT_EQ(store_.chunk_ids, ids);
  EXPECT_EQ(store_.page_rowids, (std::vector<std::int64_t>{last_page_, last_page_}));
  EXPECT_EQ(store_.file_ids, (std::vector<std::int64_t>{file_, file_}));
  EXPECT_EQ(store_.byte_ranges[1], (std::pair<std::uint32_t, std::uint32_t>{0, 9}));
  EXPECT_EQ(store_.scales, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(store_.row(0)[0], 3);
  EXPECT_EQ(store_.row(1)[kStoreDimension - 1], -7);
  EXPECT_EQ(store_.last_id, ids.back());
}

TEST_F(VectorStoreTest, AppendsNewRowsWithoutReadingHeldOnesAgain) {
  add_page_vectors({blob_with_scale(1, 1), blob_with_scale(1, 2)});
  refresh();
  mark_held_rows();
  const auto added = add_page_vectors({blob_with_scale(1, 5)});
  refresh();
  ASSERT_EQ(store_.size(), 3u);
  EXPECT_EQ(store_.values[0], 99);
  EXPECT_EQ(store_.values[kStoreDimension], 99);
  EXPECT_EQ(store_.row(2)[0], 5);
  EXPECT_EQ(store_.last_id, added.back());
}

TEST_F(VectorStoreTest, PrunesVanishedRowsAndMovesLastIdBack) {
  const auto first = add_page_vectors({blob_with_scale(1, 1), blob_with_scale(1, 2)});
  const auto page_one = last_page_;
  const auto second = add_page_vectors({blob_with_scale(1, 3)});
  refresh();
  ASSERT_EQ(store_.size(), 3u);

  // Deleting the page removes its vectors by cascade.
  must(conn_.execute("DELETE FROM pages_meta WHERE rowid = ?1", last_page_));
  refresh();
  EXPECT_EQ(store_.chunk_ids, first);
  EXPECT_EQ(store_.last_id, first.back());
  EXPECT_EQ(store_.row(1)[0], 2);

  must(conn_.execute("DELETE FROM pages_meta WHERE rowid = ?1", page_one));
  refresh();
  EXPECT_EQ(store_.size(), 0u);
  EXPECT_EQ(store_.last_id, 0);
  (void)second;
}

TEST_F(VectorStoreTest, AppendsThenPrunesWhenRowsWereAddedAndDeleted) {
  add_page_vectors({blob_with_scale(1, 1)});
  const auto gone_page = last_page_;
  const auto kept = add_page_vectors({blob_with_scale(1, 2)});
  refresh();
  mark_held_rows();
  must(conn_.execute("DELETE FROM pages_meta WHERE rowid = ?1", gone_page));
  const auto added = add_page_vectors({blob_with_scale(1, 3), blob_with_scale(1, 4)});
  refresh();
  EXPECT_EQ(store_.chunk_ids, (std::vector<std::int64_t>{kept[0], added[0], added[1]}));
  EXPECT_EQ(store_.values[0], 99);  // the kept row was not read again
  EXPECT_EQ(store_.row(2)[0], 4);
}

TEST_F(VectorStoreTest, AcceptsTheTwoBlobFormsAndSkipsUnusableOnes) {
  struct Case {
    const char* name;
    Bytes blob;
    bool loads;
    float scale;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"unscaled 384 bytes", Bytes(kStoreDimension, 4), true, 1.0f / 127.0f},
      {"scale zero", blob_with_scale(0.0f, 4), true, 0.0f},
      {"negative zero", blob_with_scale(-0.0f, 4), true, 0.0f},
      {"negative scale", blob_with_scale(-0.5f, 4), false, 0},
      {"infinite scale", blob_with_scale(inf, 4), false, 0},
      {"NaN scale", blob_with_scale(std::nanf(""), 4), false, 0},
      {"one byte short", blob_with_scale(1.0f, 4, kStoreDimension - 1), false, 0},
      {"empty", Bytes{}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = VectorStore{};
    must(conn_.execute("DELETE FROM chunk_vectors"));
    const auto ids = add_page_vectors({c.blob});
    refresh();
    ASSERT_EQ(store_.size(), c.loads ? 1u : 0u);
    EXPECT_EQ(store_.last_id, ids[0]);
    if (c.loads) {
      EXPECT_EQ(store_.scales[0], c.scale);
      EXPECT_EQ(store_.row(0)[0], 4);
    }
  }
}

// Rows the store cannot hold (another model's, unusable blobs) are noted once; they must not
// make every later refresh rebuild the whole store.
TEST_F(VectorStoreTest, RowsOfAnotherModelOrUnusableBlobsAreSkippedOnceAndRemembered) {
  add_page_vectors({blob_with_scale(1, 1)});
  const auto foreign = add_page_vectors({blob_with_scale(1, 2), blob_with_scale(1, 2)}, kOther);
  const auto foreign_page = last_page_;
  const auto bad = add_page_vectors({Bytes(10, 0)});
  add_page_vectors({blob_with_scale(1, 3)});
  refresh();
  ASSERT_EQ(store_.size(), 2u);
  EXPECT_EQ(store_.skipped_ids.size(), 3u);

  mark_held_rows();
  refresh();
  EXPECT_TRUE(held_rows_marked()) << "an unchanged table rebuilt the store";

  // Foreign rows above the last loaded one are noted too, and new rows still append.
  add_page_vectors({blob_with_scale(1, 4)});
  add_page_vectors({blob_with_scale(1, 5)}, kOther);
  refresh();
  EXPECT_EQ(store_.size(), 3u);
  EXPECT_TRUE(store_.values[0] == 99 && store_.values[kStoreDimension] == 99);
  mark_held_rows();
  refresh();
  EXPECT_TRUE(held_rows_marked());

  // Deleting skipped rows prunes them from the notes without reading the held rows again.
  must(conn_.execute("DELETE FROM pages_meta WHERE rowid = ?1", foreign_page));
  refresh();
  EXPECT_TRUE(held_rows_marked());
  EXPECT_EQ(store_.size(), 3u);
  EXPECT_EQ(store_.skipped_ids.size(), 2u);
  refresh();
  EXPECT_TRUE(held_rows_marked());
  (void)foreign;
  (void)bad;
}

TEST_F(VectorStoreTest, SwitchingTheModelRebuildsEachTime) {
  add_page_vectors({blob_with_scale(1, 1)});
  add_page_vectors({blob_with_scale(1, 2), blob_with_scale(1, 2)}, kOther);
  refresh(kModel);
  EXPECT_EQ(store_.size(), 1u);
  refresh(kOther);
  EXPECT_EQ(store_.model_id, kOther);
  ASSERT_EQ(store_.size(), 2u);
  EXPECT_EQ(store_.row(0)[0], 2);
  refresh(kModel);
  ASSERT_EQ(store_.size(), 1u);
  EXPECT_EQ(store_.row(0)[0], 1);
}

TEST_F(VectorStoreTest, ByteOffsetOutOfRangeEndsTheLoadKeepingEarlierRows) {
  const auto good = add_page_vectors({blob_with_scale(1, 1)});
  const auto broken = add_page_vectors({blob_with_scale(1, 2)});
  must(conn_.execute("UPDATE chunk_vectors SET end_byte = 4294967296 WHERE id = ?1", broken[0]));
  add_page_vectors({blob_with_scale(1, 3)});
  EXPECT_FALSE(refresh_vector_store(store_, conn_, kModel));
  EXPECT_EQ(store_.chunk_ids, good);
  EXPECT_EQ(store_.values.size(), kStoreDimension);
  EXPECT_EQ(store_.byte_ranges.size(), 1u);
  EXPECT_EQ(store_.last_id, broken[0]);

  must(conn_.execute("UPDATE chunk_vectors SET vec = 'text' WHERE id = ?1", broken[0]));
  store_ = VectorStore{};
  EXPECT_FALSE(refresh_vector_store(store_, conn_, kModel));
}

TEST_F(VectorStoreTest, RefreshInsideAReadTransactionSeesOneSnapshot) {
  add_page_vectors({blob_with_scale(1, 1)});
  auto reader = must(db::open_read_only_index_db(db_path()));
  {
    auto tx = must(db::Transaction::begin(reader));
    must(refresh_vector_store(store_, reader, kModel));
    add_page_vectors({blob_with_scale(1, 2)});  // the writer goes on meanwhile
    must(refresh_vector_store(store_, reader, kModel));
    EXPECT_EQ(store_.size(), 1u);
  }
  must(refresh_vector_store(store_, reader, kModel));
  EXPECT_EQ(store_.size(), 2u);
}

}  // namespace
}  // namespace vorn::query
