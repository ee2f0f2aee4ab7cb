#pragma once
// A small hand-written PDF from its numbered objects: object i + 1 is objects[i] and object 1
// is the catalogue. The file around them comes from the self-check's own PDF writer.
#include <string>
#include <vector>

#include "core/cli/pdf_writer.h"

namespace vorn::testing {

inline std::string assemble_pdf(const std::vector<std::string>& objects) {
  cli::pdf::Document document;
  for (const std::string& object : objects) document.add(object);
  document.set_root(1);
  return document.save();
}

// One real page of text ("lonely page") under a page tree that declares `count` pages, with
// `extra_kids` appended to the root's kids (" 2 0 R", the root itself, makes a cycle).
inline std::string page_tree_bomb(const std::string& count, const std::string& extra_kids = "") {
  const std::string content = "BT /F1 12 Tf 20 100 Td (lonely page) Tj ET";
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R" + extra_kids + "] /Count " + count + " >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 5 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

}  // namespace vorn::testing
