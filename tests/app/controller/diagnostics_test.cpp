// The diagnostics report over a real index file and real log files.
#include "app/controller/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/core/db/db_fixture.h"
#include "tests/support/files.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using db::testing::add_file;
using db::testing::add_page;
using db::testing::add_vector;
using db::testing::must;

class Diagnostics : public db::testing::DbTest {
 protected:
  DiagnosticsPaths paths() const {
    return {db_path(), dir_.path() / "logs" / "vornpdf.log",
            dir_.path() / "logs" / "vornpdf-worker.log"};
  }
  std::string report(const fs::path& home = "/home/user") {
    return format_diagnostics_report(
        collect_diagnostics(&conn_, paths(), settings_, embed::EmbeddingModel::EnglishLeafIr),
        home);
  }
  config::AppSettings settings_;
};

TEST_F(Diagnostics, AnEmptyIndexGivesZerosAndNoOptionalSections) {
  const std::string text = report();
  EXPECT_TRUE(text.starts_with("VornPdf 0.6.1 (linux "));
  EXPECT_NE(text.find("\nIndex: 0 PDFs (0 text, 0 scanned), OCR 0/0 pending=0, Embed 0/0, "
                      "Skipped 0 (encrypted=0, unreadable=0)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nSettings: roots=0, excluded=0, ocr=true, semantic=true "
                      "(model=Some(EnglishLeafIr)), profile=Datasheets\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Skipped sample"), std::string::npos);
  EXPECT_EQ(text.find("---"), std::string::npos);  // no log exists yet
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(Diagnostics, CountsSkippedSampleAndSizesComeFromTheIndex) {
  const auto page = add_page(conn_, add_file(conn_, "/home/user/docs/a.pdf", "indexed"), 1);
  add_vector(conn_, page);
  add_page(conn_, add_file(conn_, "/home/user/docs/scan.pdf", "partial_ocr", 2), 1, "ocr");
  // Eleven problem files: only ten are listed, the encrypted one first.
  for (int i = 0; i < 10; ++i) {
    add_file(conn_, "/home/user/bad/e" + std::to_string(i) + ".pdf", "error");
  }
  add_file(conn_, "/home/user/zz-locked.pdf", "encrypted");
  must(
      conn_.execute("UPDATE files SET error_msg = 'cannot open /home/user/bad/e0.pdf: broken' "
                    "WHERE file_name = 'e0.pdf'"));
  settings_.roots = {"/home/user/docs", "/srv/pdfs"};
  settings_.search_profile = config::SearchProfile::Articles;
  const std::string text = report();
  EXPECT_NE(text.find("Index: 2 PDFs (1 text, 1 scanned), OCR 1/3 pending=2, Embed 1/2, Skipped "
                      "11 (encrypted=1, unreadable=10)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("roots=2,"), std::string::npos);
  EXPECT_NE(text.find("profile=Articles"), std::string::npos);
  const std::string sample =
      "Skipped sample (filenames only):\n"
      "  - zz-locked.pdf [encrypted]: no details\n"
      "  - e0.pdf [unreadable]: cannot open ~/…/e0.pdf: broken\n"
      "  - e1.pdf [unreadable]: no details\n";
  EXPECT_NE(text.find(sample), std::string::npos) << text;
  EXPECT_NE(text.find("e8.pdf"), std::string::npos);
  EXPECT_EQ(text.find("e9.pdf"), std::string::npos);
}

TEST_F(Diagnostics, DatabaseSizeInMegabytesWithOneDecimal) {
  const fs::path fake_db = dir_.path() / "sized.db";
  testing::write_file(fake_db, std::string(1572864, 'x'));
  DiagnosticsPaths p = paths();
  p.database = fake_db;
  EXPECT_NE(format_diagnostics_report(collect_diagnostics(nullptr, p, {}, std::nullopt), "/h")
                .find("Database: 1.5 MB (WAL 0.0 MB)\n"),
            std::string::npos);  // no WAL file
  testing::write_file(fs::path(fake_db.string() + "-wal"), std::string(104858, 'x'));
  const auto facts = collect_diagnostics(nullptr, p, {}, std::nullopt);
  const std::string text = format_diagnostics_report(facts, "/home/user");
  EXPECT_NE(text.find("Database: 1.5 MB (WAL 0.1 MB)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(model=None)"), std::string::npos);
}

TEST_F(Diagnostics, LogTailsCarryNoAbsolutePath) {
  const fs::path home = dir_.path() / "home";
  const std::string h = home.string();
  testing::write_file(
      paths().app_log,
      "2026-01-01T00:00:00Z  WARN vornpdf::config: failed to read config JSON: "
      "bad path=" +
          h +
          "/.config/VornPdf/settings.json\r\n"
          "INFO vornpdf::indexer: removed obsolete model data /var/cache/old model\n"
          "WARN vornpdf::indexer: could not store the indexing result of " +
          h +
          "/My Papers/2024 q1/report final.pdf: disk full\n"
          "DEBUG vornpdf::indexer: file moved; keeping its index row from=" +
          h + "/a/x.pdf to=" + h +
          "/b/x.pdf\n"
          "INFO vornpdf: home is " +
          h + " and OCR 3/10 via https://example.org/x\n");
  const std::string text = report(home);
  const std::string tail = text.substr(text.find("--- app log (tail) ---\n"));
  EXPECT_EQ(
      tail,
      "--- app log (tail) ---\n"
      "2026-01-01T00:00:00Z  WARN vornpdf::config: failed to read config JSON: bad "
      "path=~/…/settings.json\n"
      "INFO vornpdf::indexer: removed obsolete model data old model\n"
      "WARN vornpdf::indexer: could not store the indexing result of ~/…/report final.pdf: "
      "disk full\n"
      "DEBUG vornpdf::indexer: file moved; keeping its index row from=~/…/x.pdf to=~/…/x.pdf\n"
      "INFO vornpdf: home is ~ and OCR 3/10 via https://example.org/x\n");
  // No absolute path anywhere: nothing starts with '/' after white space or '='.
  EXPECT_FALSE(std::regex_search(text, std::regex(R"((^|[\s=(])/[^\s/])")));
  EXPECT_EQ(text.find(h), std::string::npos);
}

TEST(LogTail, KeepsTheLastFortyWholeLines) {
  const fs::path dir = testing::make_temp_folder("tail");
  const fs::path log = dir / "a.log";
  // Exactly 8,192 bytes: the first line is whole and stays.
  std::string exact = "first\n" + std::string(8192 - 6 - 5, 'y') + "\nend\n";
  ASSERT_EQ(exact.size(), 8192u);
  testing::write_file(log, exact);
  EXPECT_TRUE(read_file_tail(log).starts_with("first\n"));
  // One byte more and the read starts inside the first line, which is dropped.
  testing::write_file(log, "x" + exact);
  EXPECT_TRUE(read_file_tail(log).starts_with(std::string(10, 'y')));

  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\r\n";
  testing::write_file(log, many);
  const std::string tail = read_file_tail(log);
  EXPECT_TRUE(tail.starts_with("line 60\nline 61\n")) << tail;
  EXPECT_TRUE(tail.ends_with("line 99")) << tail;
  EXPECT_EQ(tail.find('\r'), std::string::npos);

  testing::write_file(log, "bad \xff byte");
  EXPECT_EQ(read_file_tail(log), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(read_file_tail(dir / "missing.log"), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorn::app
