#include "tests/core/ocr_rec/test_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/ort/session.h"
#include "core/worker/page_words.h"
#include "tests/support/pdf_file.h"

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
      content += fmt::format("BT /{} {} Tf {} Tc {} {} Td ({}) Tj ET\n", t.monospaced ? "F2" : "F1",
                             t.size, t.spacing, t.x, base_y, escape_pdf_text(t.text));
    }
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << "
                  "/F1 4 0 R /F2 6 0 R >> >> /Contents 5 0 R >>",
                  width, height),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"};
  return assemble_pdf(objects);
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

GreyImage grey_of(const ocr::RgbImage& page) {
  GreyImage out{page.width, page.height, std::string(std::size_t{page.width} * page.height, 0)};
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = char(page.pixels[i * 3]);
  return out;
}

GreyImage turn_page(const ocr::RgbImage& page, float degrees) {
  constexpr float kDegree = std::numbers::pi_v<float> / 180;
  GreyImage out{page.width, page.height,
                std::string(std::size_t{page.width} * page.height, '\xff')};
  const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const float cx = page.width / 2.0f, cy = page.height / 2.0f;
  const auto grey = [&](int x, int y) -> float {
    if (x < 0 || y < 0 || x >= int(page.width) || y >= int(page.height)) return 255;
    return page.pixels[(std::size_t(y) * page.width + x) * 3];
  };
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Where the output pixel's centre was before the turn.
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      const float sx = cx + dx * c + dy * s - 0.5f, sy = cy - dx * s + dy * c - 0.5f;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const float fx = sx - x0, fy = sy - y0;
      const float top = grey(x0, y0) + (grey(x0 + 1, y0) - grey(x0, y0)) * fx;
      const float low = grey(x0, y0 + 1) + (grey(x0 + 1, y0 + 1) - grey(x0, y0 + 1)) * fx;
      out.pixels[std::size_t(y) * out.width + x] = char(std::lround(top + (low - top) * fy));
    }
  }
  return out;
}

GreyImage quarter_turns(const GreyImage& image, int turns) {
  GreyImage out = image;
  for (int t = 0; t < turns; ++t) {
    GreyImage next{out.height, out.width, std::string(out.pixels.size(), 0)};
    for (std::uint32_t y = 0; y < out.height; ++y) {
      for (std::uint32_t x = 0; x < out.width; ++x) {
        next.pixels[std::size_t(x) * next.width + (out.height - 1 - y)] =
            out.pixels[std::size_t(y) * out.width + x];
      }
    }
    out = std::move(next);
  }
  return out;
}

std::string scanned_pdf(const std::vector<ScanPage>& pages) {
  // /F2 maps its glyphs 1 to 3 to characters of private use, as a garbled layer's font does.
  const std::string junk =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Junk def "
      "/CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <01> <03> "
      "<E000> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode "
      "5 0 R >>",
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", junk.size(), junk)};
  std::string kids;
  for (const ScanPage& page : pages) {
    const std::size_t first = objects.size() + 1;  // the page's own object number
    kids += fmt::format("{} 0 R ", first);
    const float w = page.size ? page.size->first : page.image.width * 72 / page.dpi;
    const float h = page.size ? page.size->second : page.image.height * 72 / page.dpi;
    std::string content = fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q\n", w, h);
    if (!page.layer.empty() && page.layer_under_picture) {
      content = "BT\n" + page.layer + "\nET\n" + content;
    } else if (!page.layer.empty()) {
      content += "BT 3 Tr\n" + page.layer + "\nET\n";
    }
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Rotate {} /Contents {} 0 R "
        "/Resources << /XObject << /Im1 {} 0 R >> /Font << /F1 3 0 R /F2 4 0 R >> >> >>",
        w, h, page.rotate, first + 1, first + 2));
    objects.push_back(
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    objects.push_back(fmt::format(
        "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
        page.image.width, page.image.height, page.image.pixels.size(), page.image.pixels));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  return assemble_pdf(objects);
}

std::string image_only_pdf(const GreyImage& image, float dpi,
                           std::optional<std::pair<float, float>> size) {
  ScanPage page{image, dpi, {}};
  page.size = size;
  return scanned_pdf({page});
}

std::filesystem::path resource_dir() { return VORN_RESOURCE_DIR; }
std::filesystem::path models_dir() { return resource_dir() / "models"; }

void init_test_runtime() {
  auto ok = ort::init_runtime(resource_dir() / "libonnxruntime.so.1");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
}

}  // namespace vorn::testing
