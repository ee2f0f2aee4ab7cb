#pragma once
// A small real index for the search area's tests: four PDFs written by the test, indexed by the
// engine's own indexer and worker processes, one index per test program.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/engine/engine.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/engine_events.h"

namespace vorn::app::testing {

namespace fs = std::filesystem;

// One index for the whole suite, built through the real engine and its workers.
class SearchIndex {
 public:
  SearchIndex() : SearchIndex(write_four_pdfs, 4) {}
  // The PDFs that `write_files` puts into the root, `files` of them.
  SearchIndex(const std::function<void(const fs::path& root)>& write_files, int files) {
    root_ = tree_.path() / "pdfs";
    write_files(root_);
    auto opened = engine::Engine::open(vorn::testing::engine_options(tree_.path(), root_));
    if (!opened) throw std::runtime_error(opened.error().message);
    engine_ = std::move(*opened);
    if (!engine_->start()) throw std::runtime_error("the indexer did not start");
    // Every file read and stored, not only found.
    for (;;) {
      auto counts = engine_->read_index_counts();
      if (counts && counts->indexed_files >= files) break;
      if (!vorn::testing::wait_readable(engine_->event_fd()))
        throw std::runtime_error("no indexer event");
      (void)engine_->take_events();
    }
    engine_->stop_indexing();
  }
  static void write_four_pdfs(const fs::path& root) {
    using indexer::testing::make_pdf;
    using indexer::testing::write_file;
    write_file(root / "photonics.pdf",
               make_pdf({"photonic detector basics", "photonic detector noise figures",
                         "resistor network and photonic gain"}));
    write_file(root / "sub" / "valves.pdf",
               make_pdf({"valve flow rate table", "photonic valve sensor"}));
    write_file(root / "subway" / "tunnels.pdf", make_pdf({"photonic tunnel lighting"}));
    write_file(root / "excluded" / "old.pdf", make_pdf({"resistor archive"}));
  }

  engine::Engine& engine() { return *engine_; }
  engine::SearchService& search() { return engine_->search(); }
  const fs::path& root() const { return root_; }
  const fs::path& dir() const { return tree_.path(); }

 private:
  indexer::testing::TempTree tree_;
  fs::path root_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace vorn::app::testing
