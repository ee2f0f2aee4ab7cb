// A valid document of very many pages, indexed by the real executable.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/executable.h"
#include "core/cli/pdf_writer.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;
namespace pdf = vorn::cli::pdf;

// `pages` small pages under one flat page tree, each holding one word of its own in its middle,
// long enough to count as a text layer (no page waits for OCR).
std::string tiny_pages_pdf(int pages) {
  pdf::Document doc;
  const int catalog = doc.add("<< /Type /Catalog /Pages 2 0 R >>");
  const int tree = catalog + 1;
  const int font = tree + 1;
  std::string kids;
  for (int k = 0; k < pages; ++k) kids += pdf::ref(font + 1 + 2 * k) + " ";
  doc.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  doc.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int k = 0; k < pages; ++k) {
    const int page = font + 1 + 2 * k;
    doc.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 " +
            pdf::ref(font) + " >> >> /Contents " + pdf::ref(page + 1) + " >>");
    doc.add_stream({},
                   "BT /F1 6 Tf 5 50 Td (pagewordnumbers" + std::to_string(100000 + k) + ") Tj ET");
  }
  doc.set_root(catalog);
  return doc.save();
}

std::int64_t count_rows(const fs::path& db, const char* sql) {
  sqlite3* raw = nullptr;
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      n = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return n;
}

// Reading every page of one long page list used to take time growing with the square of the page
// count, so the worker ran out of its deadline and nothing of the document was stored. At 50,000
// pages that reading takes the worker well past its deadline, while reading them in proportion
// to their number leaves it most of its time on a loaded machine.
TEST_F(Executable, IndexBenchmarkStoresEveryPageOfAFiftyThousandPageDocument) {
  constexpr int kPages = 50'000;
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  {
    std::ofstream out(folder / "tiny-pages.pdf", std::ios::binary);
    out << tiny_pages_pdf(kPages);
  }
  const fs::path db = home_ / "bench.db";
  const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
  EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("files=1 pages=" + std::to_string(kPages) + "\n"), std::string::npos)
      << o.out;
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM pages_meta"), kPages);
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 1);
}

}  // namespace
