// The scripts the recogniser reads are those its dictionary holds: a model whose dictionary
// gains or loses a script must change what the extraction leaves to OCR, and the README's list.
#include "core/ocr/scripts_read.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/unicode/unicode.h"
#include "core/worker/ocr_engine.h"
#include "tests/support/required_setup.h"

namespace vorn::ocr {
namespace {

TEST(ScriptsRead, TheDictionaryHoldsTheLettersOfTheScriptsReadAndFewOthers) {
  const std::filesystem::path dictionary =
      std::filesystem::path(VORN_RESOURCE_DIR) / "models" / std::string(worker::kOcrDictionaryFile);
  std::ifstream in(dictionary);
  if (!in) VORN_SKIP_UNLESS_CI() << "no OCR dictionary at " << dictionary;
  std::map<UScriptCode, int> letters;
  std::map<UScriptCode, char32_t> sample;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = unicode::decode_utf8(line, i);
      if (!u_isalpha(static_cast<UChar32>(c))) continue;
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
      // Letters every script shares (a prolonged sound mark) belong to none.
      if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
      ++letters[script];
      sample.try_emplace(script, c);
    }
  }
  ASSERT_FALSE(letters.empty());
  // A script of a few letters is no script the recogniser reads (six Cyrillic letters, ten
  // Greek, a handful of kana and jamo); one it reads comes with its alphabet or thousands.
  for (const auto& [script, count] : letters) {
    SCOPED_TRACE(uscript_getName(script));
    EXPECT_TRUE(count >= 50 || count <= 12) << count;
    EXPECT_EQ(reads_letter(sample[script]), count >= 50) << count;
  }
}

TEST(ScriptsRead, LettersOfEachScript) {
  for (const char32_t c : {U'a', U'Z', U'é', U'ß', U'中', U'日', U'1', U'-', U'\u0E48'}) {
    EXPECT_TRUE(reads_letter(c)) << static_cast<int>(c);
  }
  for (const char32_t c : {U'ก', U'ກ', U'ក', U'က', U'가', U'א', U'ب', U'پ', U'क', U'ক', U'அ', U'あ',
                           U'カ', U'Ж', U'λ'}) {
    EXPECT_FALSE(reads_letter(c)) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace vorn::ocr
