// Every odd, broken or hostile PDF of the shared test data goes through the extraction, the
// words, the outline and the rendering without bringing the process down: each ends as a result
// or an error, and a sound file read after each one still reads as it does on fresh engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/worker/extract.h"
#include "core/worker/pdf_handlers.h"
#include "core/worker/render.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/required_setup.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;

TEST(OddPdfs, EveryFileEndsAsAResultOrAnError) {
  const fs::path dir = VORN_ODD_PDFS_DIR;
  if (!fs::is_directory(dir)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << dir;
  const std::vector<fs::path> files = testing::pdf_files_in(dir);
  ASSERT_GT(files.size(), 100u);
  // A sound document asked for between the odd ones: whatever an odd file did to the engines
  // and their one-document cache, the next file still reads as it did on fresh engines.
  testing::FixtureDocument sound_doc = testing::plain_text_document();
  sound_doc.outline = {{"Diodes", 0, {{"Forward voltage", 1, {}}}}};
  const fs::path sound = testing::write_temp_file("sound.pdf", testing::build_pdf(sound_doc));
  struct Reading {
    protocol::response::Words words;
    protocol::response::Outline outline;
    protocol::response::Rendered image;
  };
  auto read_sound = [&](WorkerEngines& e) -> std::optional<Reading> {
    auto words = handle_read_words(e, protocol::request::ReadWords{sound, 1});
    auto outline = handle_read_outline(e, protocol::request::ReadOutline{sound});
    auto image =
        handle_render(e, protocol::request::Render{sound, 1, 36, 300, {"voltage"}, false, false});
    const auto* w = std::get_if<protocol::response::Words>(&words);
    const auto* o = std::get_if<protocol::response::Outline>(&outline);
    const auto* i = std::get_if<protocol::response::Rendered>(&image);
    if (!w || !o || !i) return std::nullopt;
    return Reading{*w, *o, *i};
  };
  std::optional<Reading> reference;
  {
    WorkerEngines fresh;
    reference = read_sound(fresh);
  }
  ASSERT_TRUE(reference);
  ASSERT_GE(reference->words.words.size(), 10u);
  ASSERT_EQ(reference->outline.entries.size(), 2u);
  ASSERT_FALSE(reference->image.native_boxes.empty());  // the highlight term was found

  // Each viewer request on an odd file ends as its own answer or as an error that says why.
  auto answered = [](const protocol::WorkerResponse& r, auto* expected) {
    using Expected = std::remove_pointer_t<decltype(expected)>;
    if (std::holds_alternative<Expected>(r)) return true;
    const auto* e = std::get_if<protocol::response::Error>(&r);
    return e != nullptr && !e->message.empty();
  };
  WorkerEngines engines;
  int extracted = 0, refused = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    protocol::WorkerResponse r = handle_extract(engines, file);
    const auto* out = std::get_if<protocol::response::Extracted>(&r);
    if (out) {
      ++extracted;
      EXPECT_EQ(out->pages.size(), out->page_count);
    } else {
      ++refused;
      EXPECT_FALSE(std::get<protocol::response::Error>(r).message.empty());
    }
    // The viewer's requests on the first page of the same file.
    const auto words = handle_read_words(engines, protocol::request::ReadWords{file, 1});
    const auto outline = handle_read_outline(engines, protocol::request::ReadOutline{file});
    const auto image =
        handle_render(engines, protocol::request::Render{file, 1, 36, 300, {"the"}, false, false});
    EXPECT_TRUE(answered(words, static_cast<protocol::response::Words*>(nullptr)));
    EXPECT_TRUE(answered(outline, static_cast<protocol::response::Outline*>(nullptr)));
    EXPECT_TRUE(answered(image, static_cast<protocol::response::Rendered*>(nullptr)));
    if (const auto* drawn = std::get_if<protocol::response::Rendered>(&image)) {
      EXPECT_GT(drawn->width, 0u);
      EXPECT_GT(drawn->height, 0u);
      EXPECT_EQ(drawn->rgba.size(), std::size_t{drawn->width} * drawn->height * 4);
    }

    const auto again = read_sound(engines);
    ASSERT_TRUE(again) << "a sound file no longer reads after this one";
    EXPECT_EQ(again->words.words, reference->words.words);
    EXPECT_EQ(again->outline.entries, reference->outline.entries);
    EXPECT_EQ(again->image.width, reference->image.width);
    EXPECT_EQ(again->image.height, reference->image.height);
    EXPECT_EQ(again->image.native_boxes.size(), reference->image.native_boxes.size());
    EXPECT_TRUE(again->image.rgba == reference->image.rgba);
  }
  RecordProperty("extracted", extracted);
  RecordProperty("refused", refused);
  EXPECT_GT(extracted, 0);
}

}  // namespace
}  // namespace vorn::worker
