#include "app/controller/diagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/db/vectors.h"
#include "core/unicode/unicode.h"

namespace vorn::app {

namespace fs = std::filesystem;

namespace {

// Fixed when the program is built.
constexpr std::string_view kOsName = "linux";
#if defined(__x86_64__)
constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchName = "aarch64";
#else
constexpr std::string_view kArchName = "unknown";
#endif

double size_in_mb(const fs::path& path) {
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  return ec ? 0.0 : static_cast<double>(bytes) / 1048576.0;
}

std::string to_valid_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();)
    unicode::append_utf8(out, unicode::decode_utf8(bytes, i));
  return out;
}

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

std::string model_text(const std::optional<embed::EmbeddingModel>& model) {
  if (!model) return "None";
  return *model == embed::EmbeddingModel::EnglishLeafIr ? "Some(EnglishLeafIr)"
                                                        : "Some(MultilingualGranite)";
}

bool starts_path(std::string_view text, std::size_t i) {
  if (text[i] != '/') return false;
  if (i == 0) return true;
  constexpr std::string_view kBefore = " \t\n\r=([{<\"',";
  return kBefore.find(text[i - 1]) != std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of a path starting at `i`. A path runs to the next white space; a space followed by
// a word that continues it ("a b/c.pdf") belongs to it, while a word with '=' or ':' starts the
// next field of the log line. What a cut leaves outside is at most part of a file name.
std::size_t path_end(std::string_view text, std::size_t i) {
  auto word_end = [&](std::size_t from) {
    while (from < text.size() && !is_space(text[from]) && text[from] != '"' && text[from] != '\'')
      ++from;
    return from;
  };
  std::size_t end = word_end(i);
  while (end + 1 < text.size() && text[end] == ' ' && !is_space(text[end + 1]) &&
         text[end + 1] != '/') {
    const std::size_t next = word_end(end + 1);
    const std::string_view word = text.substr(end + 1, next - end - 1);
    if (word.find('/') == std::string_view::npos || word.find('=') != std::string_view::npos ||
        word.find(':') != std::string_view::npos) {
      break;
    }
    end = next;
  }
  constexpr std::string_view kTrailing = ":,;)]}.>";
  while (end > i + 1 && kTrailing.find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

std::string reduce_path(std::string_view path, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  const std::string_view last = trimmed.substr(slash + 1);
  const bool below_home = !home.empty() && home != "/" && trimmed.starts_with(home) &&
                          (trimmed.size() == home.size() || trimmed[home.size()] == '/');
  if (!below_home) return last.empty() ? std::string("/") : std::string(last);
  if (trimmed.size() == home.size()) return "~";
  const std::string_view rest = trimmed.substr(home.size() + 1);
  if (rest.find('/') == std::string_view::npos) return "~/" + std::string(rest);
  return "~/…/" + std::string(last);
}

}  // namespace

DiagnosticsFacts collect_diagnostics(db::Connection* conn, const DiagnosticsPaths& paths,
                                     config::AppSettings settings,
                                     std::optional<embed::EmbeddingModel> model) {
  DiagnosticsFacts facts;
  if (conn) {
    if (auto stats = db::read_index_stats(*conn)) facts.stats = *stats;
    if (auto coverage = db::read_embedding_coverage(*conn)) {
      facts.embedded_pages = coverage->first;
      facts.all_pages = coverage->second;
    }
    if (auto problems = db::list_problem_files(*conn, kDiagnosticsProblemLimit)) {
      facts.problems = std::move(*problems);
    }
  }
  facts.database_mb = size_in_mb(paths.database);
  facts.wal_mb = size_in_mb(fs::path(paths.database.string() + "-wal"));
  facts.app_log_tail = read_file_tail(paths.app_log);
  facts.worker_log_tail = read_file_tail(paths.worker_log);
  facts.settings = std::move(settings);
  facts.model = model;
  return facts;
}

std::string format_diagnostics_report(const DiagnosticsFacts& f, const fs::path& home) {
  const auto& s = f.stats;
  std::string out = fmt::format("VornPdf {} ({} {})\n", VORN_APP_VERSION, kOsName, kArchName);
  out += fmt::format(
      "Index: {} PDFs ({} text, {} scanned), OCR {}/{} pending={}, Embed {}/{}, Skipped {} "
      "(encrypted={}, unreadable={})\n",
      s.indexed_files, s.text_files, s.scanned_files, s.ocr_pages,
      s.ocr_pages + s.pending_ocr_pages, s.pending_ocr_pages, f.embedded_pages, f.all_pages,
      s.encrypted_files + s.error_files, s.encrypted_files, s.error_files);
  out += fmt::format("Database: {:.1f} MB (WAL {:.1f} MB)\n", f.database_mb, f.wal_mb);
  out +=
      fmt::format("Settings: roots={}, excluded={}, ocr={}, semantic={} (model={}), profile={}\n",
                  f.settings.roots.size(), f.settings.exclude_roots.size(),
                  bool_text(f.settings.ocr_enabled), bool_text(f.settings.semantic_enabled),
                  model_text(f.model), config::search_profile_text(f.settings.search_profile));
  if (!f.problems.empty()) {
    out += "Skipped sample (filenames only):\n";
    for (const auto& p : f.problems) {
      const std::string reason =
          p.error_msg.empty() ? std::string("no details") : redact_paths(p.error_msg, home);
      out += fmt::format("  - {} [{}]: {}\n", p.file_name, p.encrypted ? "encrypted" : "unreadable",
                         reason);
    }
  }
  if (!f.app_log_tail.empty()) {
    out += "--- app log (tail) ---\n" + redact_paths(f.app_log_tail, home) + "\n";
  }
  if (!f.worker_log_tail.empty()) {
    out += "--- worker log (tail) ---\n" + redact_paths(f.worker_log_tail, home) + "\n";
  }
  return out;
}

std::string read_file_tail(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length <= 0) return {};
  const auto tail_bytes = static_cast<std::streamoff>(kLogTailBytes);
  const bool cut = length > tail_bytes;
  if (!in.seekg(cut ? length - tail_bytes : 0, std::ios::beg)) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  const std::string text = to_valid_text(bytes);

  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  // The read may have started in the middle of a line.
  if (cut && !lines.empty()) lines.erase(lines.begin());
  const std::size_t first = lines.size() > kLogTailLines ? lines.size() - kLogTailLines : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string redact_paths(std::string_view text, const fs::path& home) {
  const std::string home_text = home.string();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!starts_path(text, i)) {
      out += text[i++];
      continue;
    }
    const std::size_t end = path_end(text, i);
    out += reduce_path(text.substr(i, end - i), home_text);
    i = end;
  }
  return out;
}

}  // namespace vorn::app
