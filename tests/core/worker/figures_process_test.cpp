// The figures request answered by a real worker process (the program started with "--worker")
// with the generated layout model: what comes back follows the pictures on the rendered pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/unicode/unicode.h"
#include "core/worker_pool/client.h"
#include "tests/support/layout_model.h"
#include "tests/support/required_setup.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vorn::testing;

void expect_rect(const protocol::NormRect& got, const protocol::NormRect& want) {
  // The page is rendered at most 800 pixels long and resized for the model: a pixel or two.
  constexpr float kPixels = 0.01f;
  EXPECT_NEAR(got.x0, want.x0, kPixels);
  EXPECT_NEAR(got.y0, want.y0, kPixels);
  EXPECT_NEAR(got.x1, want.x1, kPixels);
  EXPECT_NEAR(got.y1, want.y1, kPixels);
}

// The figures answer for a PDF of five coloured pages and a page past its end, from a worker
// whose resource folder holds the generated model.
Result<protocol::WorkerResponse> ask_worker(TempHome& home, const fs::path& resources) {
  home.env().set("VORNPDF_RESOURCE_DIR", resources.string());
  home.env().set("VORNPDF_OCR_GPU", "0");
  auto read_me = blue_picture_with_words("Gain curve", 306, 198);
  if (!read_me) return make_error("cannot render the picture's words");
  read_me->x = 153, read_me->y = 396;
  const fs::path pdf = home.path() / "pictures.pdf";
  write_file(
      pdf,
      make_colour_pdf({
          // A blue picture over the middle half of the page's width, a quarter down.
          {612,
           792,
           {"Figure 1 shows the blue picture"},
           solid_picture(kBlue, 153, 396, 306, 198),
           "Blue test picture"},
          // A small wide page: its red picture is a table to the model.
          {200, 100, {}, solid_picture(kRed, 20, 10, 60, 80), ""},
          // The same picture as page 1, but grey: rendered and analysed, nothing found.
          {612, 792, {"A grey picture"}, solid_picture(kGrey, 153, 396, 306, 198), ""},
          // Words only in the picture's pixels: the worker reads them from the region.
          {612, 792, {"The picture below holds its own words"}, *read_me, ""},
          // Page 1 turned a quarter clockwise: the box is where the picture shows.
          {612, 792, {"Turned"}, solid_picture(kBlue, 153, 396, 306, 198), "Blue test picture", 90},
      }));
  auto worker = spawn_worker_process(VORN_EXE_PATH, resources / "worker.log", nullptr);
  if (!worker) return std::unexpected(worker.error());
  protocol::request::DetectFigures ask{pdf, {}};
  for (std::uint32_t page : {1, 2, 3, 4, 5, 6}) {
    ask.pages.push_back(protocol::FigurePageRequest{page, false, true, {}});
  }
  auto body = protocol::encode_worker_request(ask);
  if (!body) return std::unexpected(body.error());
  return call_worker(*worker, *body, 60s);
}

TEST(FiguresWorker, GeneratedModelBoxesThePicturesOfTheRenderedPages) {
  // Exports leave the image size free or fix it; the page image must fit either.
  using Size = std::optional<std::pair<int, int>>;
  for (Size size : {Size{}, Size{{480, 640}}}) {
    SCOPED_TRACE(size ? "input " + std::to_string(size->first) + " high, " +
                            std::to_string(size->second) + " wide"
                      : "free input size");
    TempHome home;
    auto resources = make_layout_resources(VORN_RESOURCE_DIR, home.path() / "resources",
                                           {.input_size = size, .stall = false});
    if (!resources) VORN_SKIP_UNLESS_CI() << "cannot write or run an ONNX model here";
    auto reply = ask_worker(home, *resources);
    ASSERT_TRUE(reply) << reply.error().message;
    if (auto* e = std::get_if<protocol::response::Error>(&*reply)) FAIL() << e->message;
    const auto& pages = std::get<protocol::response::Figures>(*reply).pages;

    ASSERT_EQ(pages.size(), 5u);  // page 6 does not exist
    ASSERT_EQ(pages[0].page_num, 1u);
    // The whole-page "text" row of the model is not a figure and is dropped.
    ASSERT_EQ(pages[0].boxes.size(), 1u);
    EXPECT_EQ(pages[0].boxes[0].label, "image");
    EXPECT_FLOAT_EQ(pages[0].boxes[0].score, 0.9f);
    expect_rect(pages[0].boxes[0].rect, {0.25f, 0.25f, 0.75f, 0.5f});
    EXPECT_EQ(pages[0].boxes[0].text, "Blue test picture");

    ASSERT_EQ(pages[1].page_num, 2u);
    ASSERT_EQ(pages[1].boxes.size(), 1u);
    EXPECT_EQ(pages[1].boxes[0].label, "table");
    expect_rect(pages[1].boxes[0].rect, {0.1f, 0.1f, 0.4f, 0.9f});

    EXPECT_EQ(pages[2].page_num, 3u);
    EXPECT_TRUE(pages[2].boxes.empty());

    ASSERT_EQ(pages[3].page_num, 4u);
    ASSERT_EQ(pages[3].boxes.size(), 1u);
    expect_rect(pages[3].boxes[0].rect, {0.25f, 0.25f, 0.75f, 0.5f});
    EXPECT_NE(unicode::to_lower(pages[3].boxes[0].text).find("gain"), std::string::npos)
        << pages[3].boxes[0].text;

    ASSERT_EQ(pages[4].page_num, 5u);
    ASSERT_EQ(pages[4].boxes.size(), 1u);
    expect_rect(pages[4].boxes[0].rect, {0.5f, 0.25f, 0.75f, 0.75f});
    // The words run down the turned page, one line each.
    EXPECT_EQ(pages[4].boxes[0].text, "Blue\ntest\npicture");
  }
}

}  // namespace
}  // namespace vorn::worker
