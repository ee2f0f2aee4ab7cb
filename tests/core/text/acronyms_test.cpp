#include "core/text/acronyms.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

using Pairs = std::vector<AcronymPair>;

Pairs scan(const std::string& text) {
  return extract_acronym_definitions(std::vector<std::string_view>{text});
}

TEST(Acronyms, Candidates) {
  for (const char* s : {"DNA", "HIV1", "SiO2", "ABCDEFGH"})
    EXPECT_TRUE(is_acronym_candidate(s)) << s;
  for (const char* s : {"mRNA", "A", "Fig", "ABCDEFGHI", "A-B", "\u00C4B"}) {
    EXPECT_FALSE(is_acronym_candidate(s)) << s;
  }
}

TEST(Acronyms, DefinitionsInBothOrders) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  const Case cases[] = {
      {"the World Health Organization (WHO) reported", {{"WHO", "world health organization"}}},
      {"Food and Drug Administration (FDA)", {{"FDA", "food and drug administration"}}},
      {"Department of Energy (DOE)", {{"DOE", "department of energy"}}},
      // "dioxide" gives the initial of its part "oxide".
      {"carbon dioxide (CO2)", {{"CO2", "carbon dioxide"}}},
      // Letters from inside words are no initials.
      {"Substitute hyphenation patterns (HO)", {}},
      {"HO (horizontal mode)", {}},
      {"the Encapsulated PostScript (EPS) files", {{"EPS", "encapsulated postscript"}}},
      {"Intravenous (IV)", {}},
      {"HIV (human immunodeficiency virus)", {{"HIV", "human immunodeficiency virus"}}},
      {"data (see Table 2)", {}},
      {"the (THE)", {}},
      {"Long Form (LF). (LF)", {{"LF", "long form"}}},
      {"a <b>Magnetic</b> *Resonance* Imaging (MRI) scan", {{"MRI", "magnetic resonance imaging"}}},
      {"the \"Quality-Assurance\" (QA) team", {{"QA", "quality-assurance"}}},
      {"interim value (IV); later intravenous volume (IV) and interim value (IV)",
       {{"IV", "interim value"}, {"IV", "intravenous volume"}}},
      {"Ünited Nations (UN)", {}},
      {"unbalanced (WHO and (", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.pairs) << c.text;
}

// A short form is the initials of the long form's words or word parts, in order: never letters
// found inside a word (the package prefix HO beside "hyphenation patterns").
TEST(Acronyms, LongFormMatching) {
  struct Case {
    const char* short_form;
    std::vector<std::string> words;
    bool matches;
  };
  const Case cases[] = {
      {"PCB", {"printed", "circuit", "board"}, true},
      {"DC-DC", {"direct-current", "to", "direct-current"}, true},
      {"RT", {"real-time"}, true},  // hyphen parts
      {"LR", {"left-to-right"}, true},
      {"DOE", {"Department", "of", "Energy"}, true},             // a stop word's initial
      {"FDA", {"Food", "and", "Drug", "Administration"}, true},  // or none
      {"DOI", {"Department", "of", "the", "Interior"}, true},
      {"ToC", {"table", "of", "contents"}, true},
      {"EPS", {"Encapsulated", "PostScript"}, true},  // parts as written
      {"PS", {"PostScript"}, true},
      {"HTML", {"HyperText", "Markup", "Language"}, true},
      {"HTML", {"hypertext", "markup", "language"}, true},  // letters after an initial
      {"BSc", {"bachelor", "of", "science"}, true},
      {"MathML", {"mathematical", "markup", "language"}, true},
      {"CTAN", {"Comprehensive", "TeX", "Archive", "Network"}, true},
      {"TUG", {"TeX", "Users", "Group"}, true},
      {"HO", {"hyphenation", "patterns"}, false},
      {"HO", {"horizontal", "mode"}, false},
      {"HO", {"hooks", "for", "auxiliary", "files"}, false},
      {"CO2", {"carbon", "dioxide"}, true},  // "di-oxide" gives its part's initial
      {"CO", {"carbon", "monoxide"}, true},
      {"OC", {"dioxide", "carbon"}, false},  // the first word is read whole
      {"HD", {"heavy", "dioxide"}, true},    // the number word may give its initial too
      {"TUG", {"tech", "user", "group", "meeting"}, false},
      {"XY", {"xray"}, false},
      {"IV", {"Intravenous"}, false},
      {"PCB", {"printed", "circuit"}, false},  // every word gives its initial
      {"AB", {"ax1", "yb"}, false},
      {"AB", {"the", "a", "b"}, false},  // no stop word at either end
      {"AB", {}, false},
      {"12", {"one", "two"}, false},  // no letters
  };
  for (const Case& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += " " + w;
    EXPECT_EQ(long_form_matches(c.short_form, c.words), c.matches) << c.short_form << ":" << words;
  }
}

// Long forms in the other languages the index tells apart: their small words give no letter, as
// English stop words give none; what stays refused in English stays refused.
TEST(Acronyms, LongFormsInOtherLanguages) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  const Case cases[] = {
      {"la Scuola di Dottorato (ScuDo) del Politecnico", {{"ScuDo", "scuola di dottorato"}}},
      {"con l'Istituto Nazionale di Ricerca Metrologica (INRiM).",
       {{"INRiM", "istituto nazionale di ricerca metrologica"}}},
      {"la transformation de Laplace (TL) est", {{"TL", "transformation de laplace"}}},
      {"Università della Svizzera italiana (USI)", {{"USI", "università della svizzera italiana"}}},
      {"Centre National de la Recherche Scientifique (CNRS)",
       {{"CNRS", "centre national de la recherche scientifique"}}},
      {"Consejo Superior de Investigaciones Científicas (CSIC)",
       {{"CSIC", "consejo superior de investigaciones científicas"}}},
      {"Bundesanstalt für Materialforschung und -prüfung (BAM)",
       {{"BAM", "bundesanstalt für materialforschung und -prüfung"}}},
      {"Organisation des Nations Unies (ONU)", {{"ONU", "organisation des nations unies"}}},
      {"Instituto Nacional de Estatística (INE)", {{"INE", "instituto nacional de estatística"}}},
      {"Deutsche Forschungsgemeinschaft (DFG)", {{"DFG", "deutsche forschungsgemeinschaft"}}},
      {"Substitute hyphenation patterns (HO)", {}},
      {"Diplôme d’études en langue française (DELF)",
       {{"DELF", "d’études en langue française"}}},  // its article gives the D
      {"la (LA)", {}},                               // a small word alone is no long form
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.pairs) << c.text;
}

TEST(Acronyms, FirstSpellingWinsAndTheListStopsAt200) {
  EXPECT_EQ(scan("Printed Circuit Board (PCB) and printed circuit board (Pcb)"),
            (Pairs{{"PCB", "printed circuit board"}}));

  std::vector<std::string> pages;
  for (int i = 0; i < 210; ++i) {
    // Distinct long forms for the same short form: "Alpha Beta (AB)" with varying suffixes.
    const std::string suffix(1 + i % 26, static_cast<char>('a' + i / 26));
    pages.push_back("Alpha" + suffix + " Beta (AB).");
  }
  const Pairs pairs = extract_acronym_definitions(pages);
  ASSERT_EQ(pairs.size(), kMaxAcronymPairs);
  EXPECT_EQ(pairs.front().long_form, "alphaa beta");
  EXPECT_EQ(pairs.back().long_form, "alpha" + std::string(1 + 199 % 26, 'a' + 199 / 26) + " beta");
}

}  // namespace
}  // namespace vorn::text
