#include "tests/core/pdf/pdf_fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/cli/pdf_writer.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace vorn::testing {

namespace {

std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

class Writer {
 public:
  int reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
  }
  void set(int id, std::string body) { objects_[id - 1] = std::move(body); }
  int add(std::string body) {
    int id = reserve();
    set(id, std::move(body));
    return id;
  }
  std::string finish(int root, int info) {
    cli::pdf::Document document;
    for (std::string& object : objects_) document.add(std::move(object));
    document.set_root(root);
    document.set_info(info);
    return document.save();
  }

 private:
  std::vector<std::string> objects_;
};

std::string stream(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string ref(int id) { return std::to_string(id) + " 0 R"; }

}  // namespace

std::string pdf_string(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

std::string text_at(float x, float y, float size, const std::string& text, int render_mode) {
  return "BT /F1 " + num(size) + " Tf " + std::to_string(render_mode) + " Tr " + num(x) + " " +
         num(y) + " Td " + pdf_string(text) + " Tj ET\n";
}

std::string letter_outlines(float x, float y, int count) {
  std::string out = "0 0 0 rg\n";
  for (int i = 0; i < count; ++i) {
    // An oval from four curves, as an "o" is drawn.
    const float left = x + static_cast<float>(i % 50) * 9;
    const float bottom = y - static_cast<float>(i / 50) * 16;
    out += fmt::format(
        "{0} {1} m {2} {1} {3} {4} {3} {5} c {3} {6} {2} {7} {0} {7} c {8} {7} {9} {6} {9} {5} c "
        "{9} {4} {8} {1} {0} {1} c f\n",
        left + 3, bottom, left + 5, left + 6, bottom + 2, bottom + 4, bottom + 6, bottom + 8,
        left + 1, left);
  }
  return out;
}

std::string paragraph(float x, float top_y, const std::vector<std::string>& lines, float size) {
  std::string out;
  float y = top_y;
  for (const std::string& line : lines) {
    out += text_at(x, y, size, line);
    y -= size * 1.5f;
  }
  return out;
}

std::string build_pdf(const FixtureDocument& doc) {
  Writer w;
  const int catalog = w.reserve();
  const int pages = w.reserve();
  const int font = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
      "/Differences [31 /fi] >> >>");
  int bullet_font = 0;
  if (std::ranges::any_of(doc.pages, &FixturePage::bullet_font)) {
    const int glyph = w.add(stream("", "500 0 0 0 400 400 d1 100 100 200 200 re f"));
    const int to_unicode = w.add(
        stream("",
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Bullet def "
               "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <B7> <2022> "
               "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"));
    bullet_font = w.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 -1800 500 1000] /FontMatrix [0.001 0 0 "
        "0.001 0 0] /CharProcs << /bullet " +
        ref(glyph) +
        " >> /Encoding << /Type /Encoding /Differences [183 /bullet] >> /FirstChar 183 "
        "/LastChar 183 /Widths [500] /ToUnicode " +
        ref(to_unicode) + " >>");
  }
  std::vector<int> page_ids;
  for (const FixturePage& page : doc.pages) {
    std::string xobjects;
    std::string content;
    int n = 0;
    for (const FixtureImage& image : page.images) {
      std::string pixels(static_cast<std::size_t>(image.pixel_width) * image.pixel_height, '\0');
      for (int y = 0; y < image.pixel_height; ++y) {
        for (int x = 0; x < image.pixel_width; ++x) {
          pixels[static_cast<std::size_t>(y) * image.pixel_width + x] =
              static_cast<char>(((x / 4 + y / 4) % 2) ? 0x30 : 0xD0);
        }
      }
      const int id = w.add(stream("/Type /XObject /Subtype /Image /Width " +
                                      std::to_string(image.pixel_width) + " /Height " +
                                      std::to_string(image.pixel_height) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  pixels));
      const std::string name = "Im" + std::to_string(++n);
      xobjects += "/" + name + " " + ref(id) + " ";
      content += "q " + num(image.width) + " 0 0 " + num(image.height) + " " + num(image.x) + " " +
                 num(image.y) + " cm /" + name + " Do Q\n";
    }
    content += page.content;
    const int contents = w.add(stream("", content));
    const int page_id =
        w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " + num(page.width) + " " +
              num(page.height) + "] /Rotate " + std::to_string(page.rotate) +
              " /Resources << /Font << /F1 " + ref(font) +
              (page.bullet_font ? " /F2 " + ref(bullet_font) : std::string()) + " >> /XObject << " +
              xobjects + ">> >> /Contents " + ref(contents) + " >>");
    page_ids.push_back(page_id);
  }
  std::string kids;
  for (int id : page_ids) kids += ref(id) + " ";
  w.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_ids.size()) + " >>");

  std::string outline_entry;
  if (!doc.outline.empty()) {
    const int outlines = w.reserve();
    // Writes one level of bookmarks under `parent`; returns the first and last ids.
    std::function<std::pair<int, int>(const std::vector<FixtureBookmark>&, int, bool)> level =
        [&](const std::vector<FixtureBookmark>& marks, int parent, bool cycle) {
          std::vector<int> ids;
          for (std::size_t i = 0; i < marks.size(); ++i) ids.push_back(w.reserve());
          for (std::size_t i = 0; i < marks.size(); ++i) {
            const FixtureBookmark& m = marks[i];
            std::string body = "<< /Title " + pdf_string(m.title) + " /Parent " + ref(parent);
            if (m.page >= 0 && m.page < static_cast<int>(page_ids.size()) && m.as_action) {
              body += " /A << /S /GoTo /D [" + ref(page_ids[m.page]) + " /Fit] >>";
            } else if (m.page >= 0 && m.page < static_cast<int>(page_ids.size())) {
              body += " /Dest [" + ref(page_ids[m.page]) + " /XYZ null null null]";
            } else if (m.page >= 0) {
              body += " /Dest [" + std::to_string(m.page) + " /XYZ null null null]";
            }
            if (i > 0) body += " /Prev " + ref(ids[i - 1]);
            if (i + 1 < marks.size()) {
              body += " /Next " + ref(ids[i + 1]);
            } else if (cycle) {
              body += " /Next " + ref(ids[0]);
            }
            if (!m.children.empty()) {
              auto [first, last] = level(m.children, ids[i], false);
              body += " /First " + ref(first) + " /Last " + ref(last) + " /Count " +
                      std::to_string(m.children.size());
            }
            w.set(ids[i], body + " >>");
          }
          return std::pair<int, int>{ids.front(), ids.back()};
        };
    auto [first, last] = level(doc.outline, outlines, doc.outline_cycle);
    w.set(outlines, "<< /Type /Outlines /First " + ref(first) + " /Last " + ref(last) + " /Count " +
                        std::to_string(doc.outline.size()) + " >>");
    outline_entry = " /Outlines " + ref(outlines);
  }
  w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + outline_entry + " >>");

  int info = 0;
  if (doc.author || doc.title || doc.creation_date) {
    std::string body = "<<";
    if (doc.author) body += " /Author " + pdf_string(*doc.author);
    if (doc.title) body += " /Title " + pdf_string(*doc.title);
    if (doc.creation_date) body += " /CreationDate " + pdf_string(*doc.creation_date);
    info = w.add(body + " >>");
  }
  return w.finish(catalog, info);
}

std::string encrypt_pdf(const std::string& pdf, const std::string& password) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw std::runtime_error("no MuPDF context");
  fz_buffer* in = nullptr;
  fz_buffer* out_buf = nullptr;
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  fz_output* out = nullptr;
  std::string result;
  fz_try(ctx) {
    in = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(pdf.data()),
                                        pdf.size());
    stm = fz_open_buffer(ctx, in);
    doc = pdf_open_document_with_stream(ctx, stm);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_256;
    opts.permissions = -1;
    std::strncpy(opts.upwd_utf8, password.c_str(), sizeof opts.upwd_utf8 - 1);
    std::strncpy(opts.opwd_utf8, "owner-password", sizeof opts.opwd_utf8 - 1);
    out_buf = fz_new_buffer(ctx, pdf.size() + 1024);
    out = fz_new_output_with_buffer(ctx, out_buf);
    pdf_write_document(ctx, doc, out, &opts);
    fz_close_output(ctx, out);
    unsigned char* data = nullptr;
    size_t len = fz_buffer_storage(ctx, out_buf, &data);
    result.assign(reinterpret_cast<const char*>(data), len);
  }
  fz_always(ctx) {
    fz_drop_output(ctx, out);
    fz_drop_buffer(ctx, out_buf);
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, in);
  }
  fz_catch(ctx) {
    fz_drop_context(ctx);
    throw std::runtime_error("cannot encrypt the fixture");
  }
  fz_drop_context(ctx);
  return result;
}

// One folder a process, removed when it ends: the same test run at once from another build
// would otherwise write its file over the one this run is reading.
std::filesystem::path write_temp_file(const std::string& name, const std::string& bytes) {
  struct ProcessFolder {
    pid_t owner = ::getpid();
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vornpdf-pdf-tests-" + std::to_string(owner));
    ~ProcessFolder() {
      if (::getpid() != owner) return;  // a forked child that ends leaves its parent's files
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const ProcessFolder folder;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = folder.path / (std::string(info ? info->test_suite_name() : "suite") +
                                             "." + (info ? info->name() : "test"));
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::filesystem::path> pdf_files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

const std::vector<std::string> kBodyLines = {
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "Forward voltage of the diode is 0.7 V at a current of 10 mA.",
    "Measurements were taken at room temperature with a calibrated meter.",
};

}  // namespace

FixtureDocument plain_text_document() {
  FixtureDocument doc;
  FixturePage page;
  page.content = paragraph(72, 700, kBodyLines);
  doc.pages.push_back(page);
  FixturePage second;
  second.content = paragraph(72, 700,
                             {"Second page talks about the forward voltage again.",
                              "A table of values follows on the next sheet of paper."});
  doc.pages.push_back(second);
  doc.author = "  Ada Lovelace  ";
  doc.title = "Diode Notes";
  doc.creation_date = "D:20230115123000+05'30'";
  return doc;
}

FixtureDocument rotated_document() {
  FixtureDocument doc;
  FixturePage page;
  page.rotate = 90;
  page.content = paragraph(72, 700, kBodyLines);
  doc.pages.push_back(page);
  return doc;
}

FixtureDocument ligature_document() {
  FixtureDocument doc;
  FixturePage page;
  // Code 31 is mapped to the glyph "fi" by the font's encoding.
  page.content = paragraph(72, 700, kBodyLines) +
                 "BT /F1 12 Tf 72 600 Td (the \037rst of\037ce \037eld) Tj ET\n";
  doc.pages.push_back(page);
  return doc;
}

FixtureDocument scanned_document() {
  FixtureDocument doc;
  FixturePage page;
  page.images.push_back(FixtureImage{850, 1100, 0, 0, 612, 792});
  doc.pages.push_back(page);
  return doc;
}

FixtureDocument invisible_text_document() {
  FixtureDocument doc;
  FixturePage page;
  page.images.push_back(FixtureImage{850, 1100, 0, 0, 612, 792});
  for (std::size_t i = 0; i < kBodyLines.size(); ++i) {
    page.content += text_at(72, 700 - 18.0f * i, 12, kBodyLines[i], 3);
  }
  doc.pages.push_back(page);
  return doc;
}

FixtureDocument vector_paths_document() {
  FixtureDocument doc;
  FixturePage page;
  std::string content = "0 0 0 rg\n";
  for (int i = 0; i < 600; ++i) {
    content += num(50 + (i % 30) * 17) + " " + num(80 + (i / 30) * 30) + " 10 12 re f\n";
  }
  page.content = content;
  doc.pages.push_back(page);
  return doc;
}

FixtureDocument outline_cycle_document() {
  FixtureDocument doc;
  for (int i = 0; i < 3; ++i) {
    FixturePage page;
    page.content = paragraph(
        72, 700,
        {"Chapter page " + std::to_string(i + 1) + " with enough words to be ordinary text here."});
    doc.pages.push_back(page);
  }
  doc.outline = {FixtureBookmark{"Intro", 0, {FixtureBookmark{"Scope", 1, {}}}},
                 FixtureBookmark{"Results", 2, {}}};
  doc.outline_cycle = true;
  return doc;
}

}  // namespace vorn::testing
