#include "core/pdf/engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/inspect.h"
#include "tests/core/pdf/bounds_reset.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using vorn::pdf::testing::BoundsReset;

std::shared_ptr<Engine> make_engine() {
  auto engine = Engine::create();
  EXPECT_TRUE(engine.has_value());
  return *engine;
}

Document open(Engine& engine, const std::string& bytes) {
  auto doc = engine.open_memory(std::make_shared<const std::string>(bytes));
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message);
  return std::move(*doc);
}

TEST(PdfEngine, OpensPlainTextDocumentAndReadsTextAndInfo) {
  auto engine = make_engine();
  Document doc = open(*engine, build_pdf(plain_text_document()));
  ASSERT_EQ(doc.page_count(), 2);
  auto page = doc.load_page(0);
  ASSERT_TRUE(page);
  EXPECT_FLOAT_EQ(page->width(), 612);
  EXPECT_FLOAT_EQ(page->height(), 792);
  auto text = page->read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("quick brown fox"), std::string::npos) << *text;
  EXPECT_EQ(doc.info_entry("Author"), "  Ada Lovelace  ");
  EXPECT_EQ(doc.info_entry("Title"), "Diode Notes");
  EXPECT_EQ(doc.info_entry("Subject"), std::nullopt);
}

TEST(PdfEngine, RotatedPageHasSwappedSizeAndUprightText) {
  auto engine = make_engine();
  Document doc = open(*engine, build_pdf(rotated_document()));
  auto page = doc.load_page(0);
  ASSERT_TRUE(page);
  EXPECT_FLOAT_EQ(page->width(), 792);
  EXPECT_FLOAT_EQ(page->height(), 612);
}

TEST(PdfEngine, ScanCountsImagesPathsAndInvisibleText) {
  auto engine = make_engine();
  {
    Document doc = open(*engine, build_pdf(invisible_text_document()));
    auto page = doc.load_page(0);
    auto objects = page->scan_objects();
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->images.size(), 1u);
    EXPECT_EQ(objects->images[0].pixel_width, 850);
    EXPECT_NEAR(objects->images[0].bounds.width(), 612, 0.01);
    EXPECT_GT(objects->invisible_chars, 100);
    EXPECT_EQ(objects->visible_chars, 0);
    auto text = page->read_text();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("quick brown fox"), std::string::npos);
  }
  {
    Document doc = open(*engine, build_pdf(vector_paths_document()));
    auto objects = doc.load_page(0)->scan_objects();
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->path_count, 600);
  }
}

TEST(PdfEngine, PasswordProtectedDocumentIsRefusedWithPasswordMessage) {
  auto engine = make_engine();
  auto doc = engine->open_memory(
      std::make_shared<const std::string>(encrypt_pdf(build_pdf(plain_text_document()), "secret")));
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().message.find("password"), std::string::npos) << doc.error().message;
}

TEST(PdfEngine, GarbageIsRefused) {
  auto engine = make_engine();
  for (const std::string& bytes : {std::string(), std::string("not a pdf at all"),
                                   std::string("%PDF-1.7\n1 0 obj << >> endobj\n")}) {
    auto doc = engine->open_memory(std::make_shared<const std::string>(bytes));
    EXPECT_FALSE(doc) << bytes;
  }
}

TEST(PdfEngine, RenderFillsWhiteAndDrawsInk) {
  auto engine = make_engine();
  Document doc = open(*engine, build_pdf(plain_text_document()));
  auto page = doc.load_page(0);
  auto bitmap = page->render(306, 396);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->rgba.size(), 306u * 396 * 4);
  // The top-left corner is blank paper; somewhere on the page there is dark ink.
  EXPECT_EQ(bitmap->rgba[0], 0xFF);
  EXPECT_EQ(bitmap->rgba[3], 0xFF);
  bool ink = false;
  for (std::size_t i = 0; i < bitmap->rgba.size(); i += 4) ink |= bitmap->rgba[i] < 0x80;
  EXPECT_TRUE(ink);
}

// A few hundred bytes may declare billions of pages; what is read and sized is the pages the
// tree really holds.
TEST(PdfEngine, PageCountIsThePagesTheTreeHoldsNotWhatItDeclares) {
  struct Case {
    std::string count;
    std::string extra_kids;
  };
  const Case cases[] = {{"30000000", ""}, {"2000000000", ""}, {"100000", " 2 0 R"}, {"1", ""}};
  auto engine = make_engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count + c.extra_kids);
    const std::string bytes = page_tree_bomb(c.count, c.extra_kids);
    EXPECT_LT(bytes.size(), 700u);
    Document doc = open(*engine, bytes);
    EXPECT_EQ(doc.page_count(), 1);
    const Inspection inspection = inspect_document(doc);
    ASSERT_EQ(inspection.pages.size(), 1u);
    EXPECT_NE(inspection.pages[0].text.find("lonely page"), std::string::npos);
  }
}

// Past the ceiling an allocation fails as out of memory: the page fails, the process lives,
// and below the ceiling everything works again.
TEST(PdfEngine, AllocationCeilingFailsLargeAllocationsOnly) {
  auto engine = make_engine();
  Document doc = open(*engine, build_pdf(plain_text_document()));
  auto page = doc.load_page(0);
  ASSERT_TRUE(page);
  const BoundsReset reset;
  set_allocation_ceiling(allocated_bytes() + (std::size_t{8} << 20));
  EXPECT_FALSE(page->render(4000, 4000));  // 64 MB of pixels
  EXPECT_TRUE(page->render(306, 396));
  set_allocation_ceiling(0);
  EXPECT_TRUE(page->render(4000, 4000));
}

// What reading the text of page `index` of `bytes` alone takes at its peak; 0 where the page
// cannot be read.
std::size_t peak_of_page_alone(Engine& engine, const std::string& bytes, int index) {
  Document doc = open(engine, bytes);
  const std::size_t before = allocated_bytes();
  take_peak_allocated_bytes();
  auto page = doc.load_page(index);
  if (!page || !page->read_text_chars()) {
    ADD_FAILURE() << "page " << index << " could not be read";
    return 0;
  }
  return take_peak_allocated_bytes() - before;
}

// A page's reading is bounded from what its engine holds when the page is loaded: a page read
// whole on its own is read whole as the last of forty, on one thread or four, every time, however
// much earlier pages left in the engine's caches. A bound below what a page takes leaves every
// page out, every time.
TEST(PdfEngine, APageReadWholeOnItsOwnIsReadWholeWhereverItStands) {
  const auto bytes = std::make_shared<const std::string>(many_references_pdf(40, 1000));
  auto engine = make_engine();
  const BoundsReset reset;
  const std::size_t alone = peak_of_page_alone(*engine, *bytes, 39);
  ASSERT_GT(alone, 0u);
  const auto inspect = [&](std::size_t bound, unsigned threads) {
    set_page_read_bound(bound);
    Document doc = open(*engine, *bytes);
    return inspect_document(doc, bytes, threads);
  };
  for (unsigned threads : {1u, 4u}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(std::to_string(threads) + " threads, run " + std::to_string(run));
      const Inspection whole = inspect(alone + alone / 10, threads);
      ASSERT_EQ(whole.pages.size(), 40u);
      for (const InspectedPage& page : whole.pages) {
        EXPECT_EQ(page.bound_met, MemoryBoundMet::None) << page.index;
        EXPECT_NE(page.text.find("stream word"), std::string::npos) << page.index;
      }
      const Inspection cut = inspect(alone / 2, threads);
      for (const InspectedPage& page : cut.pages) {
        EXPECT_EQ(page.bound_met, MemoryBoundMet::Page) << page.index;
      }
    }
  }
}

// The threads that read one document's pages side by side share one page bound: a document of
// eight heavy pages read on four threads holds no more at once than one page may take, and every
// page is read whole, as on one thread.
TEST(PdfEngine, PagesReadSideBySideShareOnePageBound) {
  const auto bytes = std::make_shared<const std::string>(many_references_pdf(8, 4000));
  auto engine = make_engine();
  const BoundsReset reset;
  const std::size_t alone = peak_of_page_alone(*engine, *bytes, 7);
  ASSERT_GT(alone, 0u);
  set_page_read_bound(alone + alone / 2);
  Document doc = open(*engine, *bytes);
  const std::size_t before = allocated_bytes();
  take_peak_allocated_bytes();
  const Inspection inspection = inspect_document(doc, bytes, 4);
  const std::size_t peak = take_peak_allocated_bytes() - before;
  ASSERT_EQ(inspection.pages.size(), 8u);
  for (const InspectedPage& page : inspection.pages) {
    EXPECT_EQ(page.bound_met, MemoryBoundMet::None) << page.index;
    EXPECT_NE(page.text.find("stream word"), std::string::npos) << page.index;
  }
  // The engines of the three helper threads hold the document's own tables and caches beside it.
  EXPECT_LT(peak, 2 * alone) << "one page alone takes " << alone;
}

// One page of `words` words in lines of 100, in type too small to read: little for the engine to
// hold, much for the characters read from it and what is made of them.
std::string many_words_pdf(int words, bool one_text_object = false) {
  const std::string content = tiny_words_content(words, one_text_object);
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
       ">> /Contents 5 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// What a page's characters take outside the engine is charged to the page's reading while the
// page is held, and given back when it goes: a bound that holds the engine's own reading of the
// page with room to spare, but not the characters with the words and lines made of them, cuts the
// page where it is met, with the text read up to there, whether its lines are text objects of
// their own or all in one.
TEST(PdfEngine, APagesCharactersCountAgainstItsBoundWhileThePageIsHeld) {
  for (const bool one_text_object : {false, true}) {
    SCOPED_TRACE(one_text_object ? "one text object" : "a text object a line");
    auto engine = make_engine();
    Document doc = open(*engine, many_words_pdf(30000, one_text_object));
    const std::size_t before = allocated_bytes();
    std::size_t read = 0;
    {
      auto page = doc.load_page(0);
      ASSERT_TRUE(page);
      auto chars = page->read_chars(false);
      ASSERT_TRUE(chars);
      read = chars->size();
      EXPECT_GT(read, 150000u);
      EXPECT_GE(allocated_bytes() - before, read * kOutsideBytesPerChar);
    }
    EXPECT_LT(allocated_bytes() - before, read * sizeof(TextChar));
    const BoundsReset reset;
    // Four times what the characters take as read: far more than the engine holds for them.
    const std::size_t bound = 4 * read * sizeof(TextChar);
    set_page_read_bound(bound);
    const Inspection inspection = inspect_document(doc);
    ASSERT_EQ(inspection.pages.size(), 1u);
    EXPECT_EQ(inspection.pages[0].bound_met, MemoryBoundMet::Page);
    const std::string& cut = inspection.pages[0].text;
    EXPECT_TRUE(cut.starts_with("w0 w1 w2 w3")) << cut.substr(0, 100);
    EXPECT_EQ(cut.find("w29999"), std::string::npos);
    // What was kept is what the bound holds, less the engine's own share.
    EXPECT_LE(cut.size() * kOutsideBytesPerChar, bound);
    EXPECT_GT(cut.size() * kOutsideBytesPerChar, bound / 2);
    set_page_read_bound(0);
    EXPECT_NE(inspect_document(doc).pages[0].text.find("w29900 w29901"), std::string::npos);
  }
}

// Pages of tiny words, `words[i]` on page i + 1, each page's words numbered from 0.
std::string tiny_words_pages_pdf(const std::vector<int>& words) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t p = 0; p < words.size(); ++p) {
    const std::string content = tiny_words_content(words[p]);
    kids += std::to_string(4 + 2 * p) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        ">> /Contents " +
        std::to_string(5 + 2 * p) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(words.size()) + " >>";
  return assemble_pdf(objects);
}

// Read side by side, a page that does not fit even alone with the whole bound keeps the text read
// up to it, and the pages around it are read whole.
TEST(PdfEngine, APageTooLargeForTheWholeBoundIsCutAndTheOthersReadWhole) {
  std::vector<int> words(12, 500);
  words[3] = 30000;
  const auto bytes = std::make_shared<const std::string>(tiny_words_pages_pdf(words));
  auto engine = make_engine();
  const BoundsReset reset;
  set_page_read_bound(std::size_t{4} * 190'000 * sizeof(TextChar));
  Document doc = open(*engine, *bytes);
  const Inspection inspection = inspect_document(doc, bytes, 4);
  ASSERT_EQ(inspection.pages.size(), words.size());
  for (const InspectedPage& page : inspection.pages) {
    SCOPED_TRACE(page.index);
    EXPECT_TRUE(page.text.starts_with("w0 w1 w2")) << page.text.substr(0, 100);
    if (page.index == 3) {
      EXPECT_EQ(page.bound_met, MemoryBoundMet::Page);
      EXPECT_EQ(page.text.find("w29999"), std::string::npos);
    } else {
      EXPECT_EQ(page.bound_met, MemoryBoundMet::None);
      EXPECT_NE(page.text.find("w499"), std::string::npos);
    }
  }
}

// `bytes` zeros, deflated.
std::string deflated_zeros(std::size_t bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (std::size_t left = bytes;;) {
    const std::size_t take = std::min(left, zeros.size());
    left -= take;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(take);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// Pictures the engine would leave out are left out before any time goes into them: data behind
// another filter that is no JPEG 2000 at all (300 MB of zeros decompressed, then refused), and
// headers that declare more than a page's drawing may take (thousands of components, whose
// tables OpenJPEG sets up before the check). The page is drawn with its words while the engine
// takes next to nothing for the pictures.
TEST(PdfEngine, PicturesThatWouldBeLeftOutCostTheDrawingNothing) {
  const std::string zeros = deflated_zeros(std::size_t{300} << 20);
  std::string xobjects, draws;
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int i = 0; i < 6; ++i) {
    const int number = 5 + i;
    xobjects += "/Im" + std::to_string(i) + " " + std::to_string(number) + " 0 R ";
    draws +=
        "q 90 0 0 90 " + std::to_string(20 + 95 * i) + " 300 cm /Im" + std::to_string(i) + " Do Q ";
    const std::string data = i < 3 ? zeros : jpx_codestream(200, 16384);
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 10000 /Height 10000 /ColorSpace "
        "/DeviceRGB /BitsPerComponent 8 /Filter " +
        std::string(i < 3 ? "[/FlateDecode /JPXDecode]" : "/JPXDecode") + " /Length " +
        std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  const std::string content = draws + "BT /F1 40 Tf 40 600 Td (kept words) Tj ET";
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      "/XObject << " +
      xobjects + ">> >> /Contents 11 0 R >>";
  auto engine = make_engine();
  Document doc = open(*engine, assemble_pdf(objects));
  const BoundsReset reset;
  set_page_read_bound(std::size_t{256} << 20);
  auto page = doc.load_page(0);
  ASSERT_TRUE(page);
  const std::size_t before = allocated_bytes();
  take_peak_allocated_bytes();
  auto bitmap = page->render(306, 396);
  const std::size_t peak = take_peak_allocated_bytes() - before;
  ASSERT_TRUE(bitmap) << bitmap.error().message;
  std::size_t dark = 0;
  for (std::size_t i = 0; i < bitmap->rgba.size(); i += 4) dark += bitmap->rgba[i] < 128 ? 1 : 0;
  EXPECT_GT(dark, 200u);
  EXPECT_LT(peak, std::size_t{16} << 20);
}

// A worker opens thousands of documents in its life: closing one gives back all the engine took
// for it once its pages were read and its outline walked, on either side of the page count from
// which the engine's page map is made.
TEST(PdfEngine, ClosingADocumentGivesBackItsMemory) {
  auto engine = make_engine();
  for (const int pages : {3, 300}) {
    FixtureDocument fixture;
    fixture.pages.resize(pages);
    for (int p = 0; p < pages; p += 10) fixture.outline.push_back({"Part " + std::to_string(p), p});
    const std::string bytes = build_pdf(fixture);
    const auto read_and_close = [&] {
      Document doc = open(*engine, bytes);
      ASSERT_EQ(doc.page_count(), pages);
      for (int p = 0; p < pages; ++p) ASSERT_TRUE(doc.load_page(p)) << p;
      int entries = 0;
      doc.walk_bookmarks(5000, [&](const Bookmark&) { return ++entries, true; });
      EXPECT_EQ(entries, (pages + 9) / 10);
    };
    read_and_close();
    const std::size_t settled = allocated_bytes();
    for (int i = 0; i < 3; ++i) read_and_close();
    EXPECT_EQ(allocated_bytes(), settled) << pages << " pages";
  }
}

TEST(PdfEngine, BookmarkWalkStopsAtCycle) {
  auto engine = make_engine();
  Document doc = open(*engine, build_pdf(outline_cycle_document()));
  std::vector<Bookmark> marks;
  doc.walk_bookmarks(5000, [&](const Bookmark& b) {
    marks.push_back(b);
    return true;
  });
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].title, "Intro");
  EXPECT_EQ(marks[0].page_index, 0);
  EXPECT_EQ(marks[1].title, "Scope");
  EXPECT_EQ(marks[1].depth, 1);
  EXPECT_EQ(marks[1].page_index, 1);
  EXPECT_EQ(marks[2].title, "Results");
  EXPECT_EQ(marks[2].page_index, 2);
}

}  // namespace
}  // namespace vorn::pdf
