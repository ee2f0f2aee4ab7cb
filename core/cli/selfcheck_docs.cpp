#include "core/cli/selfcheck_docs.h"

#include <system_error>

#include "core/cli/pdf_writer.h"
#include "core/platform/files.h"

namespace vorn::cli {

namespace fs = std::filesystem;
using pdf::array;
using pdf::dict;
using pdf::literal;
using pdf::name;
using pdf::ref;

std::string build_scan_source_pdf() {
  pdf::Document doc;
  doc.add(dict({{"Type", name("Pages")}, {"Kids", array({ref(5)})}, {"Count", "1"}}));
  doc.add(dict(
      {{"Type", name("Font")}, {"Subtype", name("Type1")}, {"BaseFont", name("Helvetica-Bold")}}));
  doc.add(dict({{"Font", dict({{"F1", ref(2)}})}}));
  doc.add_stream({}, pdf::encode_content({{{}, "BT"},
                                          {{name("F1"), "24"}, "Tf"},
                                          {{"60", "500"}, "Td"},
                                          {{literal("Scanned thermal calibration 2026")}, "Tj"},
                                          {{}, "ET"}}));
  doc.add(dict({{"Type", name("Page")},
                {"Parent", ref(1)},
                {"MediaBox", "[0 0 612 792]"},
                {"Contents", ref(4)},
                {"Resources", ref(3)}}));
  doc.set_root(doc.add(dict({{"Type", name("Catalog")}, {"Pages", ref(1)}})));
  return doc.save();
}

std::string build_selfcheck_sample_pdf(const RgbImage& scan) {
  pdf::Document doc;
  doc.add(dict({{"Type", name("Pages")}, {"Kids", array({ref(6), ref(8)})}, {"Count", "2"}}));
  doc.add(
      dict({{"Type", name("Font")}, {"Subtype", name("Type1")}, {"BaseFont", name("Helvetica")}}));
  doc.add_stream({{"Type", name("XObject")},
                  {"Subtype", name("Image")},
                  {"Width", std::to_string(scan.width)},
                  {"Height", std::to_string(scan.height)},
                  {"ColorSpace", name("DeviceRGB")},
                  {"BitsPerComponent", "8"}},
                 std::string(scan.pixels.begin(), scan.pixels.end()));
  doc.add(dict({{"Font", dict({{"F1", ref(2)}})}, {"XObject", dict({{"Im1", ref(3)}})}}));
  const auto page = [&](int contents) {
    return dict({{"Type", name("Page")},
                 {"Parent", ref(1)},
                 {"MediaBox", "[0 0 612 792]"},
                 {"Contents", ref(contents)},
                 {"Resources", ref(4)}});
  };
  doc.add_stream({}, pdf::encode_content({{{}, "BT"},
                                          {{name("F1"), "18"}, "Tf"},
                                          {{"80", "700"}, "Td"},
                                          {{literal("VornPdf native photonic sensor")}, "Tj"},
                                          {{}, "ET"},
                                          {{}, "BT"},
                                          {{name("F1"), "12"}, "Tf"},
                                          {{"80", "660"}, "Td"},
                                          {{literal("Supply voltage 2.7 V to 5.5 V")}, "Tj"},
                                          {{}, "ET"}}));
  doc.add(page(5));
  doc.add_stream({}, pdf::encode_content({{{}, "q"},
                                          {{"612", "0", "0", "792", "0", "0"}, "cm"},
                                          {{name("Im1")}, "Do"},
                                          {{}, "Q"}}));
  doc.add(page(7));
  doc.add(dict({{"Title", literal("Electrical characteristics")},
                {"Parent", ref(10)},
                {"Dest", array({ref(6), name("Fit")})}}));
  doc.add(dict({{"Type", name("Outlines")}, {"First", ref(9)}, {"Last", ref(9)}, {"Count", "1"}}));
  doc.set_root(
      doc.add(dict({{"Type", name("Catalog")}, {"Pages", ref(1)}, {"Outlines", ref(10)}})));
  doc.set_info(doc.add(dict(
      {{"Author", literal("Vorn Selfcheck")}, {"CreationDate", literal("D:20200115103000Z")}})));
  return doc.save();
}

Result<void> build_selfcheck_pdfs(const fs::path& sample_path, worker::WorkerPool& pool) {
  fs::path scan_path = sample_path;
  scan_path.replace_extension("tmp_scan.pdf");
  if (auto written = platform::write_file_atomically(scan_path, build_scan_source_pdf());
      !written) {
    return written;
  }
  const RgbImage scan = render_scan_source_page(pool, scan_path);
  std::error_code ignored;
  fs::remove(scan_path, ignored);
  return platform::write_file_atomically(sample_path, build_selfcheck_sample_pdf(scan));
}

}  // namespace vorn::cli
