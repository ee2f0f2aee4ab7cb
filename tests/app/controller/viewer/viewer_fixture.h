#pragma once
// The viewer against real worker processes: PDFs written by the test, the product's worker
// pool, a window stand-in that records what the controller writes, and a GUI queue the test
// drains itself, so every hand-off between threads is real and every wait is on a condition.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/viewer/library.h"
#include "app/controller/viewer/pins.h"
#include "app/controller/viewer/viewer.h"
#include "core/cli/pdf_writer.h"
#include "core/engine/page_service.h"
#include "core/worker_pool/pool.h"
#include "tests/support/files.h"

namespace vorn::app::testing {

inline std::string fmt_num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Helvetica text at x, y (points, y up).
inline std::string text_at(float x, float y, float size, const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "BT /F1 " + fmt_num(size) + " Tf " + fmt_num(x) + " " + fmt_num(y) + " Td (" + escaped +
         ") Tj ET\n";
}

struct TestPage {
  std::string content;
  float width = 612;
  float height = 792;
};

struct TestBookmark {
  std::string title;
  int page = 0;  // 0-based
};

inline std::string build_test_pdf(const std::vector<TestPage>& pages,
                                  const std::vector<TestBookmark>& outline = {}) {
  std::vector<std::string> objects(3);
  auto add = [&](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  };
  auto ref = [](int id) { return std::to_string(id) + " 0 R"; };
  objects[2] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >>";
  std::vector<int> page_ids;
  for (const TestPage& page : pages) {
    const int contents = add("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" +
                             page.content + "\nendstream");
    page_ids.push_back(add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + fmt_num(page.width) +
                           " " + fmt_num(page.height) +
                           "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + ref(contents) +
                           " >>"));
  }
  std::string kids;
  for (int id : page_ids) kids += ref(id) + " ";
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_ids.size()) + " >>";
  std::string outline_entry;
  if (!outline.empty()) {
    const int root = add("");
    const int first = static_cast<int>(objects.size()) + 1;
    const int last = first + static_cast<int>(outline.size()) - 1;
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const int id = first + static_cast<int>(i);
      std::string body = "<< /Title (" + outline[i].title + ") /Parent " + ref(root) + " /Dest [" +
                         ref(page_ids[outline[i].page]) + " /Fit]";
      if (i > 0) body += " /Prev " + ref(id - 1);
      if (i + 1 < outline.size()) body += " /Next " + ref(id + 1);
      add(body + " >>");
    }
    objects[root - 1] = "<< /Type /Outlines /First " + ref(first) + " /Last " + ref(last) +
                        " /Count " + std::to_string(outline.size()) + " >>";
    outline_entry = " /Outlines " + ref(root);
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R" + outline_entry + " >>";
  cli::pdf::Document document;
  for (std::string& object : objects) document.add(std::move(object));
  document.set_root(1);
  return document.save();
}

// A window that keeps what the controller writes.
class RecordingWindow final : public StageWindow {
 public:
  RecordingWindow() { panes_ = {PaneViewState{}, PaneViewState{}}; }
  PaneViewState read_pane(int pane) const override { return panes_[pane == 1 ? 1 : 0]; }
  void write_pane(int pane, const PaneViewState& state) override {
    panes_[pane == 1 ? 1 : 0] = state;
    ++writes;
  }
  bool compare_open() const override { return compare_open_; }
  void set_compare_open(bool open) override { compare_open_ = open; }
  int active_pane() const override { return active_pane_; }
  void set_active_pane(int pane) override { active_pane_ = pane; }
  double device_scale() const override { return 1.0; }
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void set_pin_rows(const std::vector<PinnedRowData>& rows) override { pin_rows = rows; }
  void set_library_rows(const std::vector<LibraryRowData>& history,
                        const LibraryRowList& favourites) override {
    history_rows = history;
    favourite_rows = favourites.all();
  }
  void show_copy_choices(const std::vector<LibraryRowData>& copies, int page,
                         bool reveal) override {
    copy_choices = copies;
    copy_page = page;
    copy_reveal = reveal;
  }
  std::optional<std::string> copy_text(const std::string& text) override {
    if (clipboard_error) return clipboard_error;
    clipboard_text = text;
    clipboard_html.clear();
    return std::nullopt;
  }
  std::optional<std::string> copy_html(const std::string& html, const std::string& plain) override {
    if (clipboard_error) return clipboard_error;
    clipboard_html = html;
    clipboard_text = plain;
    return std::nullopt;
  }
  std::optional<std::string> copy_image(const QImage& image) override {
    if (clipboard_error) return clipboard_error;
    clipboard_image = image.copy();
    return std::nullopt;
  }

  PaneViewState& pane(int index) { return panes_[index]; }

  std::vector<std::string> toasts;
  std::vector<PinnedRowData> pin_rows;
  std::vector<LibraryRowData> history_rows, favourite_rows, copy_choices;
  int copy_page = 0;
  bool copy_reveal = false;
  std::string clipboard_text;
  std::string clipboard_html;
  QImage clipboard_image;
  std::optional<std::string> clipboard_error;
  int writes = 0;

 private:
  std::array<PaneViewState, 2> panes_;
  bool compare_open_ = false;
  int active_pane_ = 0;
};

// The GUI queue and the worker threads of a test. Threads are joined at the end.
class TestLoop {
 public:
  ~TestLoop() { join(); }

  void spawn(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(job));
  }
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    ready_.notify_all();
  }
  // Runs posted closures until `done` holds; false after 30 s without it.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return false;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
    }
    return true;
  }
  // Waits for every thread started so far, then runs what they posted.
  void settle() {
    for (;;) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
      }
      if (threads.empty()) {
        std::deque<std::function<void()>> queue;
        {
          std::lock_guard lock(mutex_);
          queue.swap(queue_);
        }
        if (queue.empty()) return;
        for (auto& fn : queue) fn();
        continue;
      }
      for (auto& thread : threads) thread.join();
    }
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
};

// Counts renders and can hold them until the test lets them go.
class CountingPages final : public PageSource {
 public:
  explicit CountingPages(std::shared_ptr<PageSource> inner) : inner_(std::move(inner)) {}

  Result<RenderedPage> render(const RenderCall& call) override {
    {
      std::unique_lock lock(mutex_);
      ++renders;
      dpis.push_back(call.dpi);
      if (hold_page && *hold_page == call.page) {
        ++held;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_page; });
      }
    }
    return inner_->render(call);
  }
  Result<std::vector<OcrWordBox>> words(const std::filesystem::path& path,
                                        std::uint32_t page) override {
    return inner_->words(path, page);
  }
  Result<std::vector<OutlineEntry>> outline(const std::filesystem::path& path) override {
    return inner_->outline(path);
  }

  void hold(std::uint32_t page) {
    std::lock_guard lock(mutex_);
    hold_page = page;
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_page.reset();
    changed_.notify_all();
  }
  int render_count() {
    std::lock_guard lock(mutex_);
    return renders;
  }

  std::vector<float> dpis;

 private:
  std::shared_ptr<PageSource> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::uint32_t> hold_page;
  int held = 0;
  int renders = 0;
};

// Index lookups that know no file and no page; a test's own lookups answer what it needs.
class EmptyIndex : public IndexLookups {
 public:
  Result<std::optional<StoredWords>> stored_words(std::int64_t, std::uint32_t) override {
    return std::optional<StoredWords>();
  }
  Result<std::optional<std::string>> page_text(std::int64_t, std::uint32_t) override {
    return std::optional<std::string>();
  }
  Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path&) override {
    return std::optional<std::pair<std::int64_t, std::string>>();
  }
  Result<std::vector<std::string>> duplicates(const std::filesystem::path&) override {
    return std::vector<std::string>{};
  }
  std::string citation(std::int64_t, const std::filesystem::path&, std::uint32_t page,
                       std::string_view) override {
    return "p. " + std::to_string(page);
  }
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("viewer");
    auto pool = worker::start_worker_pool(VORN_EXE_PATH, std::nullopt);
    ASSERT_TRUE(pool) << pool.error().message;
    pool_ = *pool;
    page_service_ = std::make_unique<engine::PageService>(pool_);
    pages_ = std::make_shared<CountingPages>(make_engine_page_source(*page_service_));
    spawn_ = [this](std::function<void()> job) { loop_.spawn(std::move(job)); };
    pins_ = std::make_unique<PinBook>(std::vector<PinEntry>{}, nullptr, spawn_);
    library_ = std::make_unique<LibraryBook>(config::Library{}, nullptr, spawn_);
    make_viewer(nullptr);
  }

  void TearDown() override {
    loop_.settle();
    viewer_.reset();
    loop_.join();
    page_service_.reset();
    worker::shut_down_worker_pool(*pool_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A viewer over `pages`, the worker pool's pages when none is given.
  void make_viewer(std::shared_ptr<IndexLookups> index, std::shared_ptr<PageSource> pages = {}) {
    ViewerRuntime runtime;
    runtime.spawn = spawn_;
    runtime.post = [this](std::function<void()> fn) { loop_.post(std::move(fn)); };
    runtime.highlight_terms = [this](const PreviewRequest&) { return terms_; };
    viewer_ = std::make_unique<Viewer>(window_, runtime, pages ? std::move(pages) : pages_,
                                       std::move(index), *pins_, *library_);
  }

  std::filesystem::path write_pdf(const std::string& name, const std::vector<TestPage>& pages,
                                  const std::vector<TestBookmark>& outline = {}) {
    const auto path = dir_ / name;
    vorn::testing::write_file(path, build_test_pdf(pages, outline));
    return path;
  }

  PreviewRequest request_for(const std::filesystem::path& path, std::uint32_t page,
                             std::int64_t file_id) {
    return request_for_file(path, path.filename().string(), file_id, page);
  }

  // Opens and waits until the pane shows that page's image.
  void open_and_wait(int pane, const PreviewRequest& request) {
    viewer_->open_page_preview(pane, request);
    wait_for_page(pane, static_cast<int>(request.page));
  }
  void wait_for_page(int pane, int page) {
    ASSERT_TRUE(loop_.pump_until([&] {
      const PaneViewState& state = window_.pane(pane);
      return state.has_image && state.page == page && !pending(pane);
    })) << "page "
        << page << " never arrived";
  }
  bool pending(int pane) {
    std::lock_guard lock(viewer_->stage().mutex);
    return viewer_->stage().panes[pane].render_pending_dpi.has_value();
  }

  std::filesystem::path dir_;
  std::shared_ptr<worker::WorkerPool> pool_;
  std::unique_ptr<engine::PageService> page_service_;
  std::shared_ptr<CountingPages> pages_;
  std::function<void(std::function<void()>)> spawn_;
  TestLoop loop_;
  RecordingWindow window_;
  HighlightTerms terms_;
  std::unique_ptr<PinBook> pins_;
  std::unique_ptr<LibraryBook> library_;
  std::unique_ptr<Viewer> viewer_;
};

}  // namespace vorn::app::testing
