#pragma once
// One page of a PDF made by a test, read as the worker reads it: the text the index stores, the
// words the viewer selects and copies, and the marks it draws for a term.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/pdf/engine.h"
#include "core/viewer/text_selection.h"
#include "core/worker/engines.h"
#include "core/worker/page_words.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "core/worker/stored_text.h"
#include "tests/core/pdf/pdf_fixtures.h"

namespace vorn::pdf::testing {

using protocol::NormRect;
using protocol::OcrWordBox;

// One page of a PDF made by the test, read as the worker reads it.
class ReadPage {
 public:
  explicit ReadPage(const std::string& pdf, const std::string& name = "page.pdf")
      : path_(vorn::testing::write_temp_file(name, pdf)) {
    engine_ = *Engine::create();
    auto doc = engine_->open_memory(std::make_shared<const std::string>(pdf));
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
    if (doc) document_ = std::move(*doc);
  }

  // The text the index stores.
  std::string text() const {
    auto page = document_->load_page(0);
    auto text = worker::read_stored_page_text(*page);
    EXPECT_TRUE(text);
    return text ? *text : std::string();
  }

  // The words the viewer selects, marks and copies.
  std::vector<OcrWordBox> words() {
    protocol::WorkerResponse reply =
        worker::handle_read_words(engines_, protocol::request::ReadWords{path_, 1});
    auto* words = std::get_if<protocol::response::Words>(&reply);
    EXPECT_TRUE(words);
    return words ? words->words : std::vector<OcrWordBox>{};
  }

  // The marks the viewer draws for `term` on the page.
  std::vector<NormRect> marks(const std::string& term) {
    protocol::request::Render r;
    r.path = path_;
    r.page = 1;
    r.dpi = 72;
    r.max_side_px = 2000;
    r.terms = {term};
    protocol::WorkerResponse reply = worker::handle_render(engines_, r);
    auto* rendered = std::get_if<protocol::response::Rendered>(&reply);
    EXPECT_TRUE(rendered);
    return rendered ? rendered->native_boxes : std::vector<NormRect>{};
  }

 private:
  std::filesystem::path path_;
  std::shared_ptr<Engine> engine_;
  std::optional<Document> document_;
  worker::WorkerEngines engines_;
};

inline std::vector<std::string> texts(const std::vector<OcrWordBox>& words) {
  std::vector<std::string> out;
  for (const OcrWordBox& w : words) out.push_back(w.text);
  return out;
}

// The copy of a drag between two points on the page (fractions of its width and height).
inline std::string copy_of_drag(const std::vector<OcrWordBox>& words, float x0, float y0, float x1,
                                float y1) {
  const viewer::TextSelection s = viewer::select_text_between(words, x0, y0, x1, y1);
  return viewer::selection_text(words, s.words);
}

inline NormRect box_of(const std::vector<OcrWordBox>& words, const std::string& text) {
  for (const OcrWordBox& w : words) {
    if (w.text == text) return w.rect;
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

inline bool inside(const NormRect& inner, const NormRect& outer, float slack = 0.002f) {
  return inner.x0 >= outer.x0 - slack && inner.x1 <= outer.x1 + slack &&
         inner.y0 >= outer.y0 - slack && inner.y1 <= outer.y1 + slack;
}

}  // namespace vorn::pdf::testing
