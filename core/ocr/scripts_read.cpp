#include "core/ocr/scripts_read.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace vorn::ocr {

bool reads_letter(char32_t c) {
  if (c < 0x80) return true;
  const auto code = static_cast<UChar32>(c);
  if (!u_isalpha(code)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(code, &status);
  if (U_FAILURE(status)) return true;
  return script == USCRIPT_LATIN || script == USCRIPT_HAN || script == USCRIPT_COMMON ||
         script == USCRIPT_INHERITED;
}

}  // namespace vorn::ocr
