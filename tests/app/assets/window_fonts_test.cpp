// The window's text in every script the index holds: laid out in the window's own fonts, each
// character is drawn by a font that has it (the window's fonts, or a system family the text falls
// back to), never as the placeholder of a font that lacks it or as an empty box.
#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <string>

#include "app/gui_session.h"

namespace vorn::app {
namespace {

struct Sample {
  const char* script;
  const char* text;
};

// The line, and the other scripts whose text the index keeps.
constexpr Sample kSamples[] = {
    {"Hangul", "기본 사항 한국어"},
    {"Devanagari", "नमस्ते हिन्दी"},
    {"Han", "中文 数学公式的排版"},
    {"Japanese", "日本語 ひらがな カタカナ"},
    {"Greek", "Ελληνικά"},
    {"Cyrillic", "Русский текст"},
    {"Arabic", "العربية"},
    {"Hebrew", "עברית"},
    {"Thai", "ภาษาไทย"},
    {"Bengali", "বাংলা"},
    {"Tamil", "தமிழ்"},
    {"Georgian", "ქართული"},
    {"Armenian", "Հայերեն"},
    {"Symbols", "→ ← Ω ≥ ≤ µF °C"},
};

struct Face {
  const char* family;
  QFont::Weight weight;
};

// The families and weights the window's texts are set in.
constexpr Face kFaces[] = {
    {"Vorn Sans", QFont::Normal},        {"Vorn Sans", QFont::Medium},
    {"Vorn Sans", QFont::DemiBold},      {"Vorn Sans", QFont::Bold},
    {"Vorn Sans Expanded", QFont::Bold}, {"Vorn Sans SemiExpanded", QFont::DemiBold},
};

TEST(WindowFonts, EveryScriptIsDrawnWithItsOwnGlyphs) {
  ASSERT_TRUE(register_fonts());
  for (const Face& face : kFaces) {
    QFont font(QString::fromLatin1(face.family));
    font.setWeight(face.weight);
    font.setPixelSize(14);
    for (const Sample& sample : kSamples) {
      SCOPED_TRACE(std::string(face.family) + " " + std::to_string(face.weight) + ", " +
                   sample.script);
      QTextLayout layout(QString::fromUtf8(sample.text), font);
      layout.beginLayout();
      layout.createLine().setLineWidth(10000);
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      ASSERT_FALSE(runs.isEmpty());
      for (const QGlyphRun& run : runs) {
        // A character no font on the machine has is drawn by a stand-in without font tables:
        // empty boxes.
        ASSERT_FALSE(run.rawFont().fontTable("head").isEmpty()) << "drawn as boxes";
        const QString family = run.rawFont().familyName();
        for (quint32 glyph : run.glyphIndexes()) {
          // Glyph 0 is a font's placeholder for a character it lacks.
          EXPECT_NE(glyph, 0u) << "a placeholder from " << family.toStdString();
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorn::app
