#include "tests/core/ocr_rec/test_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/ort/session.h"
#include "core/worker/page_words.h"

namespace vorn::testing {

namespace {

std::string escape_pdf_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string make_text_pdf(float width, float height, const std::vector<PageText>& lines) {
  std::string content;
  for (const PageText& t : lines) {
    // Helvetica's capitals reach about 0.72 of the size above the baseline.
    if (t.turned) {
      // Turned counter-clockwise: the baseline runs upwards, the letters' tops face left.
      const float base_x = t.x + 0.72f * t.size;
      const float base_y = height - t.top;
      content += fmt::format("BT /F1 {} Tf 0 1 -1 0 {} {} Tm ({}) Tj ET\n", t.size, base_x, base_y,
                             escape_pdf_text(t.text));
    } else {
      const float base_y = height - t.top - 0.72f * t.size;
      content += fmt::format("BT /F1 {} Tf {} {} Td ({}) Tj ET\n", t.size, t.x, base_y,
                             escape_pdf_text(t.text));
    }
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << "
                  "/F1 4 0 R >> >> /Contents 5 0 R >>",
                  width, height),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content)};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t off : offsets) pdf += fmt::format("{:010} 00000 n \n", off);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return pdf;
}

ocr::RgbImage render_pdf_page(const std::string& pdf, float dpi) {
  auto engine = pdf::Engine::create();
  EXPECT_TRUE(engine.has_value());
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(pdf));
  EXPECT_TRUE(doc.has_value()) << doc.error().message;
  auto page = doc->load_page(0);
  EXPECT_TRUE(page.has_value());
  const float scale = dpi / 72.0f;
  auto bitmap = page->render(static_cast<int>(std::lround(page->width() * scale)),
                             static_cast<int>(std::lround(page->height() * scale)));
  EXPECT_TRUE(bitmap.has_value());
  auto image = worker::convert_bitmap_to_rgb(*bitmap);
  EXPECT_TRUE(image.has_value());
  return image ? std::move(*image) : ocr::RgbImage{};
}

std::filesystem::path resource_dir() { return VORN_RESOURCE_DIR; }
std::filesystem::path models_dir() { return resource_dir() / "models"; }

void init_test_runtime() {
  auto ok = ort::init_runtime(resource_dir() / "libonnxruntime.so.1");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
}

}  // namespace vorn::testing
