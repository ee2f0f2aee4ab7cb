// Every odd, broken or hostile PDF of the shared test data goes through the extraction, the
// words and the rendering without bringing the process down: each ends as a result or an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>

#include "core/worker/extract.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "tests/support/required_setup.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;

TEST(OddPdfs, EveryFileEndsAsAResultOrAnError) {
  const fs::path dir = VORN_ODD_PDFS_DIR;
  if (!fs::is_directory(dir)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);
  WorkerEngines engines;
  int extracted = 0, refused = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    protocol::WorkerResponse r = handle_extract(engines, file);
    if (std::holds_alternative<protocol::response::Extracted>(r)) {
      ++extracted;
      const auto& out = std::get<protocol::response::Extracted>(r);
      EXPECT_EQ(out.pages.size(), out.page_count);
    } else {
      ++refused;
      EXPECT_FALSE(std::get<protocol::response::Error>(r).message.empty());
    }
    // The viewer's requests on the first page of the same file.
    handle_read_words(engines, protocol::request::ReadWords{file, 1});
    handle_read_outline(engines, protocol::request::ReadOutline{file});
    handle_render(engines, protocol::request::Render{file, 1, 36, 300, {"the"}, false, false});
  }
  RecordProperty("extracted", extracted);
  RecordProperty("refused", refused);
  EXPECT_GT(extracted, 0);
}

}  // namespace
}  // namespace vorn::worker
