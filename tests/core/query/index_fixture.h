#pragma once
// A real index database in a temporary folder, filled through the index writer with synthetic
// extraction results. The page analysis is a small stand-in that reads each page's columns from
// its text: body, context, running header and tags separated by "\x1E", then the page kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/db/store_extracted.h"
#include "core/db/text_services.h"
#include "core/platform/path_key.h"
#include "core/query/search_hit.h"

namespace vorn::query::testing {

struct PageSpec {
  PageSpec(std::string b = {}, std::string ctx = {}, std::string chr = {}, std::string tg = {},
           int k = 0)
      : body(std::move(b)),
        context(std::move(ctx)),
        chrome(std::move(chr)),
        tags(std::move(tg)),
        kind(k) {}
  std::string body;
  std::string context;
  std::string chrome;
  std::string tags;
  int kind = 0;
};

inline std::string encode_page(const PageSpec& p) {
  return p.body + "\x1E" + p.context + "\x1E" + p.chrome + "\x1E" + p.tags + "\x1E" +
         std::to_string(p.kind);
}

inline PageSpec decode_page(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '\x1E') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  PageSpec p(parts[0]);
  if (parts.size() >= 5) {
    p.context = parts[1];
    p.chrome = parts[2];
    p.tags = parts[3];
    p.kind = std::stoi(parts[4]);
  }
  return p;
}

inline db::TextServices make_services() {
  db::TextServices s;
  s.analyze_text_pages = [](std::span<const protocol::ExtractedPage> pages,
                            std::span<const protocol::OutlineEntry>) {
    text::DocumentAnalysis doc;
    for (const auto& [num, text, needs_ocr] : pages) {
      const PageSpec spec = decode_page(text);
      text::PageAnalysis a;
      a.body = spec.body;
      a.context = spec.context;
      a.chrome = spec.chrome;
      a.tags = spec.tags;
      a.kind = static_cast<text::PageKind>(spec.kind);
      doc.pages.push_back(std::move(a));
    }
    return doc;
  };
  s.analyze_ocr_page = [](std::string_view text, std::span<const std::string>, std::string_view,
                          std::string_view) {
    text::PageAnalysis a;
    a.body = std::string(text);
    return a;
  };
  s.extract_acronym_definitions = [](std::span<const std::string_view>) {
    return std::vector<text::AcronymPair>{};
  };
  s.is_meaningful_title = [](std::string_view t) { return !t.empty(); };
  s.detect_english_text = [](std::string_view) {
    return std::pair<std::uint32_t, std::uint32_t>{1, 0};
  };
  return s;
}

template <typename T>
T must(db::DbResult<T> r) {
  if (!r) {
    ADD_FAILURE() << r.error().message;
    throw std::runtime_error(r.error().message);
  }
  return std::move(*r);
}
inline void must(db::DbResult<void> r) {
  if (!r) {
    ADD_FAILURE() << r.error().message;
    throw std::runtime_error(r.error().message);
  }
}

struct FileSpec {
  FileSpec(std::string p, std::vector<PageSpec> pg, std::int64_t mtime = 1'600'000'000,
           std::int64_t size = 1000, std::optional<protocol::PdfInfo> inf = {},
           std::string hash = {})
      : path(std::move(p)),
        pages(std::move(pg)),
        mtime_secs(mtime),
        size_bytes(size),
        info(std::move(inf)),
        file_hash(std::move(hash)) {}
  std::string path;
  std::vector<PageSpec> pages;
  std::int64_t mtime_secs = 1'600'000'000;
  std::int64_t size_bytes = 1000;
  std::optional<protocol::PdfInfo> info;
  std::string file_hash;
};

class IndexTest : public ::testing::Test {
 protected:
  IndexTest() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn-query-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    conn_ = must(db::open_index_db(dir_ / "index_v2.db"));
  }
  ~IndexTest() override {
    conn_ = db::Connection{};
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::int64_t add_file(const FileSpec& spec) {
    db::ExtractedFile f;
    f.path = platform::make_path_key(spec.path);
    f.mtime_secs = spec.mtime_secs;
    f.size_bytes = spec.size_bytes;
    std::uint32_t n = 0;
    for (const auto& p : spec.pages) f.pages.push_back({++n, encode_page(p), false});
    f.info = spec.info;
    f.file_hash = spec.file_hash;
    return must(db::store_extracted_file(conn_, f, services_));
  }
  // A file whose pages hold only body text.
  std::int64_t add_simple(const std::string& path, const std::vector<std::string>& bodies,
                          std::int64_t mtime = 1'600'000'000) {
    FileSpec spec{path, {}, mtime};
    for (const auto& b : bodies) spec.pages.push_back({b});
    return add_file(spec);
  }

  std::filesystem::path dir_;
  db::Connection conn_;
  db::TextServices services_ = make_services();
};

inline std::vector<std::pair<std::int64_t, std::uint32_t>> pages_of(
    const std::vector<SearchHit>& hits) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> out;
  for (const auto& h : hits) out.emplace_back(h.file_id, h.page_num);
  return out;
}

}  // namespace vorn::query::testing
