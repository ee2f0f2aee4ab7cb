// The library notice of a start: an index holding files an older extractor read tells the user
// that they are being read again.
#include <gtest/gtest.h>

#include "app/controller/qt/window_state_gen.h"
#include "core/config/app_folders.h"
#include "core/db/connection.h"
#include "core/engine/engine.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class StartNotice : public testing::WindowHarness {};

TEST_F(StartNotice, AnIndexReadByAnOlderExtractorShowsTheLibraryNotice) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  {
    engine::EngineOptions options;
    options.worker_exe = VORN_EXE_PATH;
    options.settings = settings();
    auto engine = engine::Engine::open(options);
    ASSERT_TRUE(engine) << engine.error().message;
    ASSERT_TRUE((*engine)->start());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto counts = (*engine)->read_index_counts();
          return counts && counts->indexed_files == 1;
        },
        120'000));
    (*engine)->stop();
    auto conn = db::open_index_db((*engine)->index_path());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute("UPDATE files SET extract_version = 1"));
  }
  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().notice_visible(); }, 30'000));
  EXPECT_EQ(state().notice_kind(), QStringLiteral("reindex"));
  EXPECT_EQ(state().notice_title(), QStringLiteral("Updating your library"));
}

}  // namespace
}  // namespace vorn::app
