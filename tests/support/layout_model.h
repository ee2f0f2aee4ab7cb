#pragma once
// The generated layout model (tests/fixtures/layout/make_layout_model.py) in a resource folder
// of its own, and PDFs whose pages hold solid-coloured pictures for it to find. The model boxes
// the strongly blue pixels of a page as "image" and the strongly red ones as "table", so what a
// worker answers depends on the page it rendered.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pdf/engine.h"
#include "tests/support/fixture_script.h"
#include "tests/support/pdf_file.h"

namespace vorn::testing {

struct LayoutModelOptions {
  // The fixed height and width the model declares for its image input; none leaves them free.
  std::optional<std::pair<int, int>> input_size;
  bool stall = false;  // a run of the model takes far longer than any test waits
};

// A resource folder under `folder` with links to every file of `real` (the ONNX Runtime
// library and the OCR models) and the generated model as "models/pp-doclayout-s.onnx". Empty
// when the model cannot be written here (no python3-onnx) or there is no runtime to run it.
inline std::optional<std::filesystem::path> make_layout_resources(
    const std::filesystem::path& real, const std::filesystem::path& folder,
    const LayoutModelOptions& options = {}) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(real / "libonnxruntime.so.1", ec)) return std::nullopt;
  fs::create_directories(folder / "models");
  for (const auto& entry : fs::directory_iterator(real)) {
    if (entry.path().filename() != "models") {
      fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
  }
  if (fs::is_directory(real / "models", ec)) {
    for (const auto& entry : fs::directory_iterator(real / "models")) {
      fs::create_symlink(entry.path(), folder / "models" / entry.path().filename());
    }
  }
  std::vector<std::string> arguments = {(folder / "models" / "pp-doclayout-s.onnx").string()};
  if (options.input_size) {
    arguments.insert(arguments.end(), {"--input-size", std::to_string(options.input_size->first),
                                       std::to_string(options.input_size->second)});
  }
  if (options.stall) arguments.push_back("--stall");
  if (!run_fixture_script("layout/make_layout_model.py", arguments)) return std::nullopt;
  return folder;
}

// A picture placed in PDF user space (points, y up: lower-left corner and size): solid `rgb`,
// or the RGB `pixels` of a `pixel_width` x `pixel_height` image when they are given.
struct ColourPicture {
  std::array<int, 3> rgb{};
  float x = 0, y = 0, width = 0, height = 0;
  int pixel_width = 4, pixel_height = 4;
  std::string pixels;
};

inline ColourPicture solid_picture(std::array<int, 3> rgb, float x, float y, float width,
                                   float height) {
  ColourPicture picture;
  picture.rgb = rgb;
  picture.x = x, picture.y = y, picture.width = width, picture.height = height;
  return picture;
}

struct ColourPage {
  float width = 612, height = 792;
  std::vector<std::string> lines;  // Helvetica 12 from the top left, one below the other
  std::optional<ColourPicture> picture;
  std::string words_on_picture;  // white text in the middle of the picture
  int rotate = 0;                // the page's /Rotate
};

inline constexpr std::array<int, 3> kBlue = {0, 0, 200};
inline constexpr std::array<int, 3> kRed = {200, 0, 0};
inline constexpr std::array<int, 3> kGrey = {40, 40, 40};

inline std::string make_colour_pdf(const std::vector<ColourPage>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const ColourPage& page : pages) {
    const std::size_t page_id = objects.size() + 1;
    kids += std::to_string(page_id) + " 0 R ";
    std::string content;
    std::string xobjects;
    if (const auto& p = page.picture) {
      content += "q " + std::to_string(p->width) + " 0 0 " + std::to_string(p->height) + " " +
                 std::to_string(p->x) + " " + std::to_string(p->y) + " cm /Im1 Do Q\n";
      xobjects = "/XObject << /Im1 " + std::to_string(page_id + 2) + " 0 R >> ";
      if (!page.words_on_picture.empty()) {
        content += "BT 1 1 1 rg /F1 12 Tf " + std::to_string(p->x + p->width / 4) + " " +
                   std::to_string(p->y + p->height / 2) + " Td (" + page.words_on_picture +
                   ") Tj ET\n";
      }
    }
    float y = page.height - 72;
    for (const std::string& line : page.lines) {
      content += "BT 0 0 0 rg /F1 12 Tf 72 " + std::to_string(y) + " Td (" + line + ") Tj ET\n";
      y -= 16;
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) +
                      " " + std::to_string(page.height) + "] /Rotate " +
                      std::to_string(page.rotate) + " /Contents " + std::to_string(page_id + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> " + xobjects + ">> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    if (const auto& p = page.picture) {
      std::string pixels = p->pixels;
      if (pixels.empty()) {
        for (int i = 0; i < 16; ++i) {
          for (int c : p->rgb) pixels.push_back(static_cast<char>(c));
        }
      }
      const int w = p->pixels.empty() ? 4 : p->pixel_width;
      const int h = p->pixels.empty() ? 4 : p->pixel_height;
      objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                        " /Height " + std::to_string(h) +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                        std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    }
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return assemble_pdf(objects);
}

// The first page of `pdf` rendered at `width` x `height` pixels, as RGB bytes.
inline std::optional<std::string> render_first_page_rgb(const std::string& pdf, int width,
                                                        int height) {
  auto engine = pdf::Engine::create();
  if (!engine) return std::nullopt;
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(pdf));
  if (!doc) return std::nullopt;
  auto page = doc->load_page(0);
  if (!page) return std::nullopt;
  auto bitmap = page->render(width, height);
  if (!bitmap) return std::nullopt;
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i + 3 < bitmap->rgba.size(); i += 4) {
    rgb.append(reinterpret_cast<const char*>(&bitmap->rgba[i]), 3);
  }
  return rgb;
}

// A blue picture of `width` x `height` points with `words` printed in black inside it, as pixels
// only: the page's text layer does not hold them. Its pixels are twice its size in points.
inline std::optional<ColourPicture> blue_picture_with_words(const std::string& words, float width,
                                                            float height) {
  const std::string content =
      "BT /F1 28 Tf 24 " + std::to_string(height / 2 - 10) + " Td (" + words + ") Tj ET";
  const std::string source = assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const int w = static_cast<int>(width * 2), h = static_cast<int>(height * 2);
  auto rgb = render_first_page_rgb(source, w, h);
  if (!rgb) return std::nullopt;
  ColourPicture picture = solid_picture(kBlue, 0, 0, width, height);
  picture.pixel_width = w, picture.pixel_height = h;
  for (std::size_t i = 0; i < rgb->size(); i += 3) {
    const int grey = static_cast<unsigned char>((*rgb)[i]);  // white paper becomes blue, ink stays
    picture.pixels += {0, 0, static_cast<char>(kBlue[2] * grey / 255)};
  }
  return picture;
}

// The first page of `pdf` (US Letter) as a scanner would hand it back: one picture of the page at
// 150 dots per inch and no text layer.
inline std::optional<std::string> scanned_copy(const std::string& pdf) {
  auto rgb = render_first_page_rgb(pdf, 1275, 1650);
  if (!rgb) return std::nullopt;
  ColourPicture scan = solid_picture(kBlue, 0, 0, 612, 792);
  scan.pixel_width = 1275, scan.pixel_height = 1650, scan.pixels = std::move(*rgb);
  return make_colour_pdf({ColourPage{612, 792, {}, std::move(scan), ""}});
}

}  // namespace vorn::testing
