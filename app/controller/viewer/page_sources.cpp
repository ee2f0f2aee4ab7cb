// What the viewer runs on: the engine's page calls and the index's small reads.
#include <atomic>
#include <utility>

#include "app/controller/viewer/viewer.h"
#include "core/db/connection.h"
#include "core/engine/page_service.h"
#include "core/platform/path_key.h"
#include "core/query/file_details.h"
#include "core/query/highlight.h"

namespace vorn::app {

namespace {

// A call that a newer one of the same pane took over reports the stale request's own error,
// which the preview drops like any result of an older request.
std::string pane_key(int pane) {
  if (pane == kLookingPane) return "look";
  return pane < 0 ? "area" : "pane" + std::to_string(pane);
}

class EnginePageSource final : public PageSource {
 public:
  explicit EnginePageSource(engine::PageService& pages) : pages_(pages) {}

  Result<RenderedPage> render(const RenderCall& call) override {
    auto rendered = pages_.render(pane_key(call.pane),
                                  {call.path, call.page, call.dpi, call.max_side, call.terms,
                                   call.match_case, call.exact, call.pane >= 0});
    if (!rendered) return std::unexpected(rendered.error());
    RenderedPage page;
    page.width = rendered->width;
    page.height = rendered->height;
    page.page_width_pts = rendered->page_width_pts;
    page.page_height_pts = rendered->page_height_pts;
    page.rgba = std::move(rendered->rgba);
    page.native_boxes = std::move(rendered->native_boxes);
    page.page_count = rendered->page_count;
    return page;
  }

  Result<std::vector<OcrWordBox>> words(const std::filesystem::path& path,
                                        std::uint32_t page) override {
    // Words and outlines are never superseded: each caller needs its own answer.
    return pages_.page_words(unique_key("words"), path, page);
  }

  Result<std::vector<OutlineEntry>> outline(const std::filesystem::path& path) override {
    return pages_.outline(unique_key("outline"), path);
  }

 private:
  std::string unique_key(std::string_view kind) {
    return std::string(kind) + ":" + std::to_string(next_key_.fetch_add(1));
  }

  engine::PageService& pages_;
  std::atomic<std::uint64_t> next_key_{0};
};

class DbIndexLookups final : public IndexLookups {
 public:
  explicit DbIndexLookups(std::function<Result<db::Connection*>()> connection)
      : connection_(std::move(connection)) {}

  Result<std::optional<StoredWords>> stored_words(std::int64_t file_id,
                                                  std::uint32_t page) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto boxes = query::load_page_ocr_boxes(**conn, file_id, page);
    if (!boxes) return make_error(boxes.error().message);
    if (!*boxes) return std::optional<StoredWords>();
    return std::optional<StoredWords>(
        StoredWords{std::move((*boxes)->boxes), (*boxes)->text_layer});
  }

  Result<std::optional<std::string>> page_text(std::int64_t file_id, std::uint32_t page) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto text = query::load_page_text(**conn, file_id, page);
    if (!text) return make_error(text.error().message);
    return std::move(*text);
  }

  Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path& path) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto found = query::find_file_by_path_key(**conn, platform::make_path_key(path).key);
    if (!found) return make_error(found.error().message);
    return *found;
  }

  Result<std::vector<std::string>> duplicates(const std::filesystem::path& path) override {
    auto conn = connection_();
    if (!conn) return std::unexpected(conn.error());
    auto copies = query::find_duplicates_of_file(**conn, path);
    if (!copies) return make_error(copies.error().message);
    return *copies;
  }

  std::string citation(std::int64_t file_id, const std::filesystem::path& path, std::uint32_t page,
                       std::string_view section) override {
    if (auto conn = connection_()) {
      return query::make_page_citation(**conn, file_id, path, page, section);
    }
    return path.stem().string() + ", p. " + std::to_string(page);
  }

 private:
  std::function<Result<db::Connection*>()> connection_;
};

}  // namespace

std::shared_ptr<PageSource> make_engine_page_source(engine::PageService& pages) {
  return std::make_shared<EnginePageSource>(pages);
}

std::shared_ptr<IndexLookups> make_index_lookups(
    std::function<Result<db::Connection*>()> connection) {
  return std::make_shared<DbIndexLookups>(std::move(connection));
}

}  // namespace vorn::app
