// search-bench: runs every line of a query file as a smart search against an existing index,
// through the same core entry the application uses, and prints the time and the top hits of each
// query, so that ranking and speed can be checked on a real index (for example one built by
// --bench-index).
//
//   search-bench --db INDEX --queries FILE [--top N]
//
// Output per query: "query<TAB>ms", then one line "<TAB>rank<TAB>file name<TAB>page" per hit.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "core/db/connection.h"
#include "core/query/smart.h"

namespace {

constexpr std::uint64_t kSearchLimit = 500;  // the application's default result count

int usage() {
  std::fprintf(stderr, "usage: search-bench --db INDEX --queries FILE [--top N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db_path;
  std::string queries_path;
  long top = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--db") {
      db_path = argv[++i];
    } else if (arg == "--queries") {
      queries_path = argv[++i];
    } else if (arg == "--top") {
      char* end = nullptr;
      top = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || top < 0) return usage();
    } else {
      return usage();
    }
  }
  if (db_path.empty() || queries_path.empty()) return usage();

  auto conn = vorn::db::open_read_only_index_db(db_path);
  if (!conn) {
    std::fprintf(stderr, "cannot open %s: %s\n", db_path.c_str(), conn.error().message.c_str());
    return 1;
  }
  std::ifstream queries(queries_path);
  if (!queries) {
    std::fprintf(stderr, "cannot read %s\n", queries_path.c_str());
    return 1;
  }
  std::string line;
  while (std::getline(queries, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    vorn::query::SearchRequest request;
    request.query = line;
    request.limit = kSearchLimit;
    const auto start = std::chrono::steady_clock::now();
    auto outcome = vorn::query::run_smart_search(*conn, request);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!outcome) {
      std::fprintf(stderr, "%s: %s\n", line.c_str(), outcome.error().message.c_str());
      return 1;
    }
    std::printf("%s\t%.2f\n", line.c_str(), ms);
    for (std::size_t k = 0; k < outcome->hits.size() && k < static_cast<std::size_t>(top); ++k) {
      const auto& hit = outcome->hits[k];
      std::printf("\t%zu\t%s\t%u\n", k + 1, hit.file_name.c_str(), hit.page_num);
    }
  }
  return 0;
}
