// A filled form: what its text and choice fields show is read as the page's own text, for the
// index, the marks of a search and the words a drag copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "core/viewer/text_selection.h"
#include "core/worker/extract.h"
#include "core/worker/page_words.h"
#include "core/worker/render.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/pdf_file.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The appearance a form filler writes for a field: the value in the field's font, clipped to its
// box.
std::string field_appearance(const std::string& value) {
  return stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 4 0 R >> >>",
      "/Tx BMC q 1 1 198 18 re W n BT /Helv 10 Tf 0 g 2 5 Td (" + value + ") Tj ET Q EMC");
}

// A one-page application form: the printed labels, a text field filled with "Haddington" and a
// choice field set to "Musselburgh", each with its appearance stream, and a hidden field whose
// value no reader sees.
std::string filled_form_pdf() {
  const std::string labels =
      "BT /F1 14 Tf 72 720 Td (Application for a reader card) Tj ET "
      "BT /F1 11 Tf 72 680 Td (Family name:) Tj ET BT /F1 11 Tf 72 650 Td (Branch library:) Tj ET";
  const std::string widget = "/Type /Annot /Subtype /Widget /DA (/Helv 10 Tf 0 g) /P 3 0 R ";
  return assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R 10 0 R] /DR << /Font << "
      "/Helv 4 0 R >> >> /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      ">> /Contents 9 0 R /Annots [5 0 R 7 0 R 10 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< " + widget +
          "/FT /Tx /T (family) /V (Haddington) /Rect [180 675 380 695] /F 4 /AP << /N 6 0 R >> >>",
      field_appearance("Haddington"),
      "<< " + widget +
          "/FT /Ch /Ff 131072 /T (branch) /Opt [(Dalkeith) (Musselburgh) (Penicuik)] /V "
          "(Musselburgh) /Rect [180 645 380 665] /F 4 /AP << /N 8 0 R >> >>",
      field_appearance("Musselburgh"),
      stream("", labels),
      "<< " + widget +
          "/FT /Tx /T (office) /V (Tranent) /Rect [180 600 380 620] /F 6 /AP << /N 11 0 R >> >>",
      field_appearance("Tranent"),
  });
}

// The field's box on the page, as fractions from the top-left corner.
constexpr protocol::NormRect kFamilyField{180.0f / 612, 97.0f / 792, 380.0f / 612, 117.0f / 792};

bool inside(const protocol::NormRect& r, const protocol::NormRect& box) {
  return r.x0 >= box.x0 - 0.01f && r.x1 <= box.x1 + 0.01f && r.y0 >= box.y0 - 0.01f &&
         r.y1 <= box.y1 + 0.01f;
}

TEST(FormFields, FilledTextAndChoiceFieldsAreReadMarkedAndCopied) {
  const auto path = write_temp_file("form.pdf", filled_form_pdf());
  WorkerEngines engines;
  protocol::WorkerResponse extracted = handle_extract(engines, path);
  const auto* out = std::get_if<protocol::response::Extracted>(&extracted);
  ASSERT_NE(out, nullptr) << std::get<protocol::response::Error>(extracted).message;
  ASSERT_EQ(out->pages.size(), 1u);
  const std::string& text = out->pages[0].text;
  EXPECT_NE(text.find("Family name:"), std::string::npos) << text;
  EXPECT_NE(text.find("Haddington"), std::string::npos) << text;
  EXPECT_NE(text.find("Musselburgh"), std::string::npos) << text;
  EXPECT_EQ(text.find("Tranent"), std::string::npos) << text;  // a hidden field shows nothing
  EXPECT_FALSE(out->pages[0].needs_ocr);

  protocol::request::Render marks;
  marks.path = path;
  marks.page = 1;
  marks.dpi = 72;
  marks.max_side_px = 5000;
  marks.terms = {"haddington"};
  protocol::WorkerResponse rendered = handle_render(engines, marks);
  const auto* drawn = std::get_if<protocol::response::Rendered>(&rendered);
  ASSERT_NE(drawn, nullptr) << std::get<protocol::response::Error>(rendered).message;
  ASSERT_EQ(drawn->native_boxes.size(), 1u);
  EXPECT_TRUE(inside(drawn->native_boxes[0], kFamilyField));

  auto document = open_worker_document(engines, path);
  ASSERT_TRUE(document);
  auto words = collect_native_word_boxes(*document->load_page(0));
  ASSERT_TRUE(words);
  const auto field = std::find_if(words->begin(), words->end(), [](const protocol::OcrWordBox& w) {
    return w.text == "Haddington";
  });
  ASSERT_NE(field, words->end());
  EXPECT_TRUE(inside(field->rect, kFamilyField));
  // A drag over the field copies its value.
  const float y = (kFamilyField.y0 + kFamilyField.y1) / 2;
  const viewer::TextSelection s =
      viewer::select_text_between(*words, kFamilyField.x0 + 0.005f, y, kFamilyField.x1, y);
  EXPECT_EQ(viewer::selection_text(*words, s.words), "Haddington");
}

}  // namespace
}  // namespace vorn::worker
