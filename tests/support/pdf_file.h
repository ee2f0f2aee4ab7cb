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

}  // namespace vorn::testing
