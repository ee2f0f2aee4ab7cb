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

// The stored text of the one page of `pdf`, as the worker's extraction stores it.
std::string stored_text(const std::string& name, const std::string& pdf) {
  WorkerEngines engines;
  protocol::WorkerResponse extracted = handle_extract(engines, write_temp_file(name, pdf));
  const auto* out = std::get_if<protocol::response::Extracted>(&extracted);
  EXPECT_NE(out, nullptr);
  return out && out->pages.size() == 1 ? out->pages[0].text : std::string();
}

// A form as a script fills it with a PDF library (pypdf's update_page_form_field_values): the
// values in /V, the form asking the reader to draw them (/NeedAppearances), the appearance streams
// still those of the empty form. A ticked check box's appearance draws Zapf Dingbats' tick.
std::string script_filled_form_pdf() {
  const std::string labels =
      "BT /F1 14 Tf 72 720 Td (Application for a reader card) Tj ET "
      "BT /F1 11 Tf 72 680 Td (Family name:) Tj ET BT /F1 11 Tf 72 650 Td (Town:) Tj ET "
      "BT /F1 11 Tf 72 620 Td (Member:) Tj ET";
  const std::string widget = "/Type /Annot /Subtype /Widget /DA (/Helv 10 Tf 0 g) /P 3 0 R ";
  const std::string empty =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << >>",
             "1 g 0 0 200 20 re f 0 G 0.5 0.5 199 19 re s");
  return assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R 8 0 R] /DR << /Font << "
      "/Helv 4 0 R /ZaDb 11 0 R >> >> /DA (/Helv 10 Tf 0 g) /NeedAppearances true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      ">> /Contents 9 0 R /Annots [5 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< " + widget +
          "/FT /Tx /T (family) /V (Featherstonehaugh) /Rect [180 675 380 695] /F 4 /AP << /N 6 "
          "0 R >> >>",
      empty,
      "<< " + widget +
          "/FT /Tx /T (town) /V (Kirkcudbright) /Rect [180 645 380 665] /F 4 /AP << /N 6 0 R >> "
          ">>",
      "<< " + widget +
          "/FT /Btn /T (member) /V /Yes /AS /Yes /Rect [180 615 196 631] /F 4 /MK << /CA (4) >> "
          "/AP << /N << /Yes 10 0 R /Off 6 0 R >> >> >>",
      stream("", labels),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 16 16] /Resources << /Font << /ZaDb 11 0 "
             "R >> >>",
             "/Tx BMC q BT 0 g /ZaDb 12 Tf 2 3 Td (4) Tj ET Q EMC"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
  });
}

// Where the form asks for its fields to be drawn, their values are read as a reader shows them;
// a ticked check box shows a mark, no word and no control character.
TEST(FormFields, AFormThatAsksForItsAppearancesIsReadByItsValues) {
  const std::string text = stored_text("script-filled.pdf", script_filled_form_pdf());
  EXPECT_NE(text.find("Featherstonehaugh"), std::string::npos) << text;
  EXPECT_NE(text.find("Kirkcudbright"), std::string::npos) << text;
  EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\n';
  })) << text;
  EXPECT_EQ(text.find("4"), std::string::npos) << text;

  const auto path = write_temp_file("script-filled.pdf", script_filled_form_pdf());
  WorkerEngines engines;
  auto document = open_worker_document(engines, path);
  ASSERT_TRUE(document);
  auto words = collect_native_word_boxes(*document->load_page(0));
  ASSERT_TRUE(words);
  const auto field = std::find_if(words->begin(), words->end(), [](const protocol::OcrWordBox& w) {
    return w.text == "Featherstonehaugh";
  });
  ASSERT_NE(field, words->end());
  EXPECT_TRUE(inside(field->rect, kFamilyField));
}

// A form flattened by its filler: what the fields showed is drawn in the page's own content, a
// ticked box as Zapf Dingbats' tick, whose glyph name the engine reads as a control character.
TEST(FormFields, AFlattenedTickIsNoControlCharacter) {
  const std::string pdf = assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
      "/ZaDb 6 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      stream("",
             "BT /F1 11 Tf 72 620 Td (Member:) Tj ET BT /ZaDb 12 Tf 182 618 Td (4) Tj ET "
             "BT /F1 11 Tf 200 620 Td (since 1998) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
  });
  const std::string text = stored_text("flattened.pdf", pdf);
  EXPECT_NE(text.find("since 1998"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x14'), std::string::npos) << text;
}

// A typewriter note on the page (a FreeText annotation with its appearance stream) is read with
// the page, as a reader sees it.
TEST(FormFields, AFreeTextNoteIsReadWithThePage) {
  const std::string note = stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 4 0 R >> >>",
      "BT /Helv 10 Tf 0 g 2 5 Td (Returned to Lochgilphead) Tj ET");
  const std::string pdf = assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      ">> /Contents 5 0 R /Annots [6 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      stream("", "BT /F1 12 Tf 72 720 Td (Parcel receipt for the harbour office) Tj ET"),
      "<< /Type /Annot /Subtype /FreeText /Rect [180 675 380 695] /F 4 /Contents (Returned to "
      "Lochgilphead) /DA (/Helv 10 Tf 0 g) /AP << /N 7 0 R >> >>",
      note,
  });
  const std::string text = stored_text("note.pdf", pdf);
  EXPECT_NE(text.find("Returned to Lochgilphead"), std::string::npos) << text;
  EXPECT_NE(text.find("Parcel receipt"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorn::worker
