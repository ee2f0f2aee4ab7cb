#include "core/config/lists.h"

#include <gtest/gtest.h>

#include "core/config/json_file.h"
#include "tests/core/config/config_test_support.h"

namespace vorn::config {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

std::vector<fs::path> numbered_pdfs(int count) {
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) paths.push_back("/docs/" + std::to_string(i) + ".pdf");
  return paths;
}

TEST(RecentSearches, TrimmedTextGoesFirstOnceAndTheListKeepsFive) {
  std::vector<std::string> patterns = {"a", "  b ", "c", "d", "e"};
  patterns[1] = "b";
  push_recent_search(patterns, "\t b  ");
  EXPECT_EQ(patterns, (std::vector<std::string>{"b", "a", "c", "d", "e"}));

  push_recent_search(patterns, "new");
  EXPECT_EQ(patterns, (std::vector<std::string>{"new", "b", "a", "c", "d"}));

  push_recent_search(patterns, " \u3000 \n");  // only white space, ideographic included
  EXPECT_EQ(patterns.size(), 5u);
  EXPECT_EQ(patterns.front(), "new");

  // Case and inner spacing count.
  std::vector<std::string> two;
  push_recent_search(two, "Vref");
  push_recent_search(two, "vref");
  push_recent_search(two, "v  ref");
  EXPECT_EQ(two, (std::vector<std::string>{"v  ref", "vref", "Vref"}));
}

TEST(RecentPdfs, NotingKeepsAHundredAndMovesAKnownPdfToTheFront) {
  std::vector<fs::path> history = numbered_pdfs(100);
  EXPECT_TRUE(note_recent_pdf(history, "/docs/new.pdf"));
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front(), fs::path("/docs/new.pdf"));
  EXPECT_EQ(history.back(), fs::path("/docs/98.pdf"));  // the oldest one dropped

  history = numbered_pdfs(100);
  EXPECT_TRUE(note_recent_pdf(history, "/docs/50.pdf"));
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history[0], fs::path("/docs/50.pdf"));
  EXPECT_EQ(std::count(history.begin(), history.end(), fs::path("/docs/50.pdf")), 1);
  EXPECT_EQ(history[51], fs::path("/docs/51.pdf"));

  // Already first: nothing changes and no save is asked for.
  const auto before = history;
  EXPECT_FALSE(note_recent_pdf(history, "/docs/50.pdf"));
  EXPECT_EQ(history, before);

  std::vector<fs::path> empty;
  EXPECT_TRUE(note_recent_pdf(empty, "/a.pdf"));
  EXPECT_EQ(empty, std::vector<fs::path>{"/a.pdf"});
}

TEST(RecentPdfs, RemovingDropsEveryEntryWithThePathKey) {
  Library library;
  library.history = {"/a.pdf", "/b.pdf", "/a.pdf", "/c.pdf"};
  EXPECT_TRUE(remove_recent_pdf(library, "/a.pdf"));
  EXPECT_EQ(library.history, (std::vector<fs::path>{"/b.pdf", "/c.pdf"}));
  EXPECT_FALSE(remove_recent_pdf(library, "/a.pdf"));
  EXPECT_EQ(library.history.size(), 2u);
}

TEST(Favourites, ToggleRemovesEveryCopyThenAddsBackInFront) {
  Library library;
  library.favourites = {"/x.pdf", "/fav.pdf", "/y.pdf", "/fav.pdf"};
  EXPECT_FALSE(toggle_favourite(library, "/fav.pdf"));
  EXPECT_EQ(library.favourites, (std::vector<fs::path>{"/x.pdf", "/y.pdf"}));
  EXPECT_TRUE(toggle_favourite(library, "/fav.pdf"));
  EXPECT_EQ(library.favourites, (std::vector<fs::path>{"/fav.pdf", "/x.pdf", "/y.pdf"}));
}

TEST(Favourites, SamePathMeansSamePathKey) {
  EXPECT_TRUE(check_same_path("/docs/a.pdf", "/docs/a.pdf"));
  EXPECT_FALSE(check_same_path("/docs/a.pdf", "/docs/b.pdf"));
}

TEST(ListFiles, RoundTripInKeyOrder) {
  ConfigHome config;
  SearchHistory history{{"vref \"low noise\"", "opamp"}, {"/home/ann/Papers"}};
  Library library{{"/a.pdf", "/b.pdf"}, {}};
  PinnedPages pins{{PinRef{"/a.pdf", 3, "intro"}, PinRef{"/b.pdf", 4294967295u, ""}}};
  ASSERT_TRUE(save_search_history(config.folders, history));
  ASSERT_TRUE(save_library(config.folders, library));
  ASSERT_TRUE(save_pins(config.folders, pins));

  EXPECT_EQ(read_text_file(config.file("history.json")),
            "{\n  \"patterns\": [\n    \"vref \\\"low noise\\\"\",\n    \"opamp\"\n  ],\n"
            "  \"folders\": [\n    \"/home/ann/Papers\"\n  ]\n}");
  EXPECT_EQ(read_text_file(config.file("library.json")),
            "{\n  \"history\": [\n    \"/a.pdf\",\n    \"/b.pdf\"\n  ],\n  \"favourites\": []\n}");
  EXPECT_EQ(read_text_file(config.file("pins.json")),
            "{\n  \"pins\": [\n    {\n      \"path\": \"/a.pdf\",\n      \"page\": 3,\n"
            "      \"label\": \"intro\"\n    },\n    {\n      \"path\": \"/b.pdf\",\n"
            "      \"page\": 4294967295,\n      \"label\": \"\"\n    }\n  ]\n}");

  EXPECT_EQ(load_search_history(config.folders), history);
  EXPECT_EQ(load_library(config.folders), library);
  EXPECT_EQ(load_pins(config.folders), pins);
}

// A file may hold far more than the list edits ever keep: the recent lists are cut to what the
// window shows, skipping blank and repeated entries; favourites have no limit.
TEST(ListFiles, LoadingKeepsTheRecentListsWithinTheirLimits) {
  ConfigHome config;
  SearchHistory history;
  history.patterns = {"  ", "opamp", " opamp ", "", "vref", "opamp", "adc", "Opamp", "dac", "late"};
  for (int i = 0; i < 10000; ++i) history.patterns.push_back("text " + std::to_string(i));
  history.folders = {"/home/ann/Papers"};
  ASSERT_TRUE(save_search_history(config.folders, history));
  EXPECT_EQ(load_search_history(config.folders),
            (SearchHistory{{"opamp", "vref", "adc", "Opamp", "dac"}, {"/home/ann/Papers"}}));

  Library library;
  library.history = {"/docs/7.pdf", "/docs/7.pdf"};
  for (const fs::path& path : numbered_pdfs(10000)) library.history.push_back(path);
  library.favourites = numbered_pdfs(10000);
  ASSERT_TRUE(save_library(config.folders, library));
  const Library loaded = load_library(config.folders);
  ASSERT_EQ(loaded.history.size(), 100u);
  EXPECT_EQ(loaded.history[0], "/docs/7.pdf");
  EXPECT_EQ(loaded.history[1], "/docs/0.pdf");
  EXPECT_EQ(loaded.history[7], "/docs/6.pdf");
  EXPECT_EQ(loaded.history[8], "/docs/8.pdf");
  EXPECT_EQ(loaded.history[99], "/docs/99.pdf");
  EXPECT_EQ(loaded.favourites, library.favourites);

  // Eight pages can be pinned: of 100,000 pins the first eight are kept, and what comes after
  // them (an entry without its label here) is not read.
  std::string text = R"({"pins": [)";
  for (int i = 0; i < 100000; ++i) {
    text += R"({"path": "/docs/)" + std::to_string(i) + R"(.pdf", "page": 1, "label": "p"},)";
  }
  text += R"({"path": "/docs/last.pdf", "page": 1}]})";
  write_text_file(config.file(kPinsFileName), text);
  const PinnedPages pins = load_pins(config.folders);
  ASSERT_EQ(pins.pins.size(), 8u);
  EXPECT_EQ(pins.pins[0], (PinRef{"/docs/0.pdf", 1, "p"}));
  EXPECT_EQ(pins.pins[7], (PinRef{"/docs/7.pdf", 1, "p"}));
  EXPECT_EQ(config.listing().size(), 3u);  // nothing quarantined
}

TEST(ListFiles, OptionalKeysUnknownKeysAndArrayForms) {
  auto library = parse_library("{}");
  ASSERT_TRUE(library);
  EXPECT_EQ(*library, Library{});
  EXPECT_EQ(*parse_library(R"([["/h.pdf"]])"), (Library{{"/h.pdf"}, {}}));

  auto pins = parse_pins(R"({"pins": [["/a.pdf", 2, "x"], {"label": "y", "page": 1,
      "path": "/b.pdf", "colour": "red"}], "version": 2})");
  ASSERT_TRUE(pins) << pins.error().message;
  EXPECT_EQ(pins->pins, (std::vector<PinRef>{{"/a.pdf", 2, "x"}, {"/b.pdf", 1, "y"}}));

  EXPECT_EQ(*parse_search_history(R"([["q"], []])"), (SearchHistory{{"q"}, {}}));
}

// The damaged list files of every shape: each is moved aside whole and its default used.
TEST(ListFiles, UnparsableFilesAreQuarantined) {
  struct Case {
    std::string_view file;
    std::string contents;
    std::string error_part;
  };
  const Case cases[] = {
      {kHistoryFileName, R"({"patterns": ["a"]})", "missing field `folders`"},
      {kHistoryFileName, R"({"patterns": ["a"], "folders": [], "patterns": []})",
       "duplicate field `patterns`"},
      {kHistoryFileName, R"({"patterns": [null], "folders": []})", "`patterns`"},
      {kLibraryFileName, R"({"history": "/a.pdf"})", "`history`"},
      {kLibraryFileName, R"([[], [], []])", "invalid length 3"},
      {kPinsFileName, R"({"pins": [{"path": "/a.pdf", "page": 1}, {"path": "/b.pdf",
          "page": 2, "label": ""}]})",
       "missing field `label`"},
      {kPinsFileName, R"({"pins": [{"path": "/a.pdf", "page": -1, "label": ""}]})", "`page`"},
      {kPinsFileName, R"({"pins": [{"path": "/a.pdf", "page": 1, "label": "", "page": 1}]})",
       "duplicate field `page`"},
      {kPinsFileName, R"({})", "missing field `pins`"},
  };
  for (const Case& c : cases) {
    ConfigHome config;
    CapturedWarnings warnings;
    write_text_file(config.file(c.file), c.contents);
    if (c.file == kHistoryFileName) {
      EXPECT_EQ(load_search_history(config.folders), SearchHistory{});
    } else if (c.file == kLibraryFileName) {
      EXPECT_EQ(load_library(config.folders), Library{});
    } else {
      EXPECT_EQ(load_pins(config.folders), PinnedPages{});
    }
    const auto names = config.listing();
    ASSERT_EQ(names.size(), 1u) << c.contents;
    EXPECT_TRUE(names[0].starts_with(std::string(c.file) + ".corrupt-")) << names[0];
    EXPECT_EQ(read_text_file(config.file(names[0])), c.contents);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find(c.error_part), std::string::npos) << warnings.lines()[0];
  }
}

// A PDF whose name is not valid UTF-8 (a Latin-1 name from an old archive) is opened, starred
// and pinned like any other. Its entry is written as text with U+FFFD, which older builds read,
// and with its bytes beside it, so that it comes back as the same file; the entries beside it
// are saved with it.
TEST(ListFiles, PathsThatAreNotUnicodeAreSavedAndComeBackExactly) {
  ConfigHome config;
  const fs::path bad = "/docs/bad\xFF\xFEname.pdf";
  Library library;
  EXPECT_TRUE(note_recent_pdf(library.history, "/docs/plain.pdf"));
  EXPECT_TRUE(note_recent_pdf(library.history, bad));
  EXPECT_TRUE(toggle_favourite(library, bad));
  EXPECT_TRUE(toggle_favourite(library, "/docs/plain.pdf"));
  ASSERT_TRUE(save_library(config.folders, library));
  EXPECT_EQ(load_library(config.folders), library);

  const PinnedPages pins{{PinRef{bad, 3, "bad\xFF"}, PinRef{"/docs/plain.pdf", 1, "plain"}}};
  ASSERT_TRUE(save_pins(config.folders, pins));
  PinnedPages loaded = load_pins(config.folders);
  ASSERT_EQ(loaded.pins.size(), 2u);
  EXPECT_EQ(loaded.pins[0].path, bad);
  EXPECT_EQ(loaded.pins[0].label, "bad\uFFFD");  // a label is only shown
  EXPECT_EQ(loaded.pins[1], pins.pins[1]);

  const SearchHistory history{{"ohm \xE9t\xE9", "law"}, {"/docs/\xE9"}};
  ASSERT_TRUE(save_search_history(config.folders, history));
  EXPECT_EQ(load_search_history(config.folders),
            (SearchHistory{{"ohm \uFFFDt\uFFFD", "law"}, {"/docs/\uFFFD"}}));

  // What an older build reads: the same keys, texts in place of the bytes.
  auto library_file = parse_json_text(read_text_file(config.file(kLibraryFileName)));
  ASSERT_TRUE(library_file);
  EXPECT_EQ((*library_file)["history"],
            Json::array({"/docs/bad\uFFFD\uFFFDname.pdf", "/docs/plain.pdf"}));
  EXPECT_EQ((*library_file)["history_raw"], Json::array({"/docs/bad%FF%FEname.pdf", nullptr}));
  EXPECT_EQ((*library_file)["favourites_raw"], Json::array({nullptr, "/docs/bad%FF%FEname.pdf"}));
  auto pins_file = parse_json_text(read_text_file(config.file(kPinsFileName)));
  ASSERT_TRUE(pins_file);
  EXPECT_EQ((*pins_file)["pins"][0]["path"], "/docs/bad\uFFFD\uFFFDname.pdf");
  EXPECT_EQ((*pins_file)["pins"][0]["path_raw"], "/docs/bad%FF%FEname.pdf");
  EXPECT_FALSE((*pins_file)["pins"][1].contains("path_raw"));
}

// The bytes beside a text stand for it only where they are its bytes: an entry changed by a build
// that does not know them, or bytes that are not escaped right, leave that text as read and no
// other.
TEST(ListFiles, BytesThatDoNotMatchTheirTextArePassedOverAlone) {
  const struct {
    const char* text;
    std::vector<fs::path> history;
  } cases[] = {
      {R"({"history": ["/a/x\ufffd.pdf", "/b.pdf"], "history_raw": ["/a/y%E9.pdf", null]})",
       {"/a/x\uFFFD.pdf", "/b.pdf"}},
      {R"({"history": ["/a/x\ufffd.pdf", "/b.pdf"], "history_raw": ["/a/x%E.pdf", null]})",
       {"/a/x\uFFFD.pdf", "/b.pdf"}},
      {R"({"history": ["/a/x\ufffd.pdf", "/b.pdf"], "history_raw": {"0": "/a/x%E9.pdf"}})",
       {"/a/x\uFFFD.pdf", "/b.pdf"}},
      // A list of bytes shorter or longer than its texts: the entries that match keep theirs.
      {R"({"history": ["/a/x\ufffd.pdf", "/b.pdf"], "history_raw": ["/a/x%E9.pdf"]})",
       {"/a/x\xE9.pdf", "/b.pdf"}},
      {R"({"history": ["/a/x\ufffd.pdf", "/c/\ufffd.pdf"],
           "history_raw": ["/a/x%E9.pdf", "/c/%FC.pdf", "/d/%FC.pdf"]})",
       {"/a/x\xE9.pdf", "/c/\xFC.pdf"}},
      {R"({"history": ["/a/x\ufffd.pdf", "/b.pdf", "/c/\ufffd.pdf"],
           "history_raw": ["/a/x%E9.pdf", "/c/%FC.pdf", null]})",
       {"/a/x\xE9.pdf", "/b.pdf", "/c/\uFFFD.pdf"}},
      {R"({"history_raw": [null, "/a/x%E9.pdf"], "history": ["/b", "/a/x\ufffd.pdf"]})",
       {"/b", "/a/x\xE9.pdf"}},
  };
  for (const auto& c : cases) {
    auto library = parse_library(c.text);
    ASSERT_TRUE(library) << c.text;
    EXPECT_EQ(library->history, c.history) << c.text;
  }
}

// A favourite list edited by hand (an entry removed from "favourites" but not from its bytes)
// keeps the bytes of the favourites before the edit, and the next save writes them again.
TEST(ListFiles, AHandEditedFavouriteListKeepsTheBytesThatStillMatch) {
  ConfigHome config;
  write_text_file(config.file(kLibraryFileName),
                  R"({"history": [], "favourites": ["/docs/caf\ufffd.pdf", "/docs/na\ufffdve.pdf"],
                      "favourites_raw": ["/docs/caf%E9.pdf", "/docs/na%EFve.pdf",
                                         "/docs/gone%FF.pdf"]})");
  const Library library = load_library(config.folders);
  EXPECT_EQ(library.favourites, (std::vector<fs::path>{"/docs/caf\xE9.pdf", "/docs/na\xEFve.pdf"}));
  ASSERT_TRUE(save_library(config.folders, library));
  EXPECT_EQ(load_library(config.folders).favourites, library.favourites);
}

// A path that holds a NUL, as text or as bytes, names no file: the library leaves it out, so a
// row never opens the file its text names up to the NUL, nor is it written back.
TEST(ListFiles, LibraryEntriesHoldingNulAreLeftOut) {
  ConfigHome config;
  write_text_file(
      config.file(kLibraryFileName),
      R"({"history": ["/docs/plain2.pdf\u0000junk.pdf", "/docs/a.pdf", "/docs/b\ufffd\u0000.pdf"],
          "history_raw": [null, null, "/docs/b%E9%00.pdf"],
          "favourites": ["/docs/a.pdf\u0000", "/docs/c.pdf"]})");
  const Library library = load_library(config.folders);
  EXPECT_EQ(library.history, (std::vector<fs::path>{"/docs/a.pdf"}));
  EXPECT_EQ(library.favourites, (std::vector<fs::path>{"/docs/c.pdf"}));
  EXPECT_FALSE(can_name_a_file(std::string("/docs/x.pdf\0", 12)));
  EXPECT_TRUE(can_name_a_file("/docs/x.pdf"));
}

}  // namespace
}  // namespace vorn::config
