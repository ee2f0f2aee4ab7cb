#pragma once
// The rows of the results list, built from the published hits on the GUI thread: one row per
// PDF with its matching pages, the folder line, the snippets as escaped styled text for both
// themes, and the order in which stepping walks the hit pages. Plain C++: the Qt models copy
// these records field by field.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/query/post_process.h"
#include "core/query/search_hit.h"

namespace vorn::app {

// Snippet highlight colours of the dark and the light theme.
inline constexpr std::string_view kSnippetColourDark = "#ffd27a";
inline constexpr std::string_view kSnippetColourLight = "#8a5a00";
// The Articles profile shows this many pages of a file until all of them are asked for.
inline constexpr std::size_t kArticlesPageLimit = 3;
// No row ever carries more page cards than this, whatever was asked for.
inline constexpr std::size_t kMaxPageCardsPerFile = 255;

struct PageHit {
  std::string file_name;
  std::string region_label;
  std::string section_title;
  std::string parent_section;
  std::string missing_text;
  std::string page_range_text;
  std::string folder;  // full path of the parent folder
  std::string path;
  std::string snippet_text;
  std::string snippet_dark;  // escaped styled text
  std::string snippet_light;
  std::int64_t file_id = 0;
  int page = 0;
  double score = 0.0;
  bool from_ocr = false;
  friend bool operator==(const PageHit&, const PageHit&) = default;
};

struct ResultRow {
  std::string name;
  std::string location;
  std::vector<PageHit> pages;
  std::int64_t file_id = 0;
  int page_hit_count = 0;
  int hidden_page_count = 0;
  bool collapsed = false;
  bool more_pages = false;  // the file has matching pages past the result limit
  friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

using FileIdSet = std::unordered_set<std::int64_t>;

// Everything a row rebuild needs besides the hits; kept in the search state after a
// publication so that folding a row or showing more pages needs no new search.
struct RowContext {
  std::string query;
  std::vector<std::string> extra_highlight_words;
  FileIdSet collapsed_files;
  FileIdSet all_pages_files;
  FileIdSet files_past_limit;  // files whose matching pages the result limit cut
  std::unordered_map<std::int64_t, std::uint64_t> location_counts;
  std::unordered_map<std::int64_t, query::FileMeta> file_titles;
  std::optional<std::filesystem::path> home;
  bool case_sensitive = false;
  bool exact_words = false;
  bool articles = false;
};

struct SnippetSegment {
  std::string text;
  bool highlighted = false;
  friend bool operator==(const SnippetSegment&, const SnippetSegment&) = default;
};

std::vector<std::string> merge_highlight_terms(std::string_view query,
                                               std::span<const std::string> extra_words);

// The snippet cut into plain and highlighted runs: by its markers when it has any, else by the
// highlight terms matched on word boundaries.
std::vector<SnippetSegment> split_snippet(std::string_view snippet,
                                          std::span<const std::string> terms, bool case_sensitive,
                                          bool exact_words);

// PDF text is never markup: every segment is escaped before the bold colour runs are added.
std::string escape_html(std::string_view text);
std::string styled_snippet(std::span<const SnippetSegment> segments, std::string_view colour);

// The folder relative to `root` with " › " between components; "Home" for the root itself.
std::string format_display_path(const std::optional<std::filesystem::path>& path,
                                const std::optional<std::filesystem::path>& root);

PageHit build_page_hit(const query::SearchHit& hit, std::span<const std::string> terms,
                       const RowContext& context);

std::vector<ResultRow> build_result_rows(std::span<const query::SearchHit> hits,
                                         const RowContext& context);

// The row of one file from every hit of it in `hits`; none when the file has no hit.
std::optional<ResultRow> build_file_row(std::span<const query::SearchHit> hits,
                                        std::int64_t file_id, const RowContext& context);

// Positions in `hits` in the order stepping walks them: files in the order of their first hit,
// folded files left out, each file's hits in rank order (at most the shown ones under Articles).
std::vector<std::size_t> build_hit_order(std::span<const query::SearchHit> hits,
                                         const RowContext& context);

// What the viewer is asked to point out when a hit opens: the text to find on the page, or the
// figure's rectangle. A snippet of fewer than three words and at most five CJK characters is
// too short to find.
struct HitPreviewTarget {
  std::optional<std::string> find_text;
  std::optional<protocol::NormRect> region;
};
HitPreviewTarget preview_target_of(const query::SearchHit& hit);

struct HitPage {
  std::int64_t file_id = 0;
  int page = 0;
};

// The position in `hits` to open when stepping by `step` from the page the active pane shows;
// wraps at both ends.
std::optional<std::size_t> choose_adjacent_hit(std::span<const query::SearchHit> hits,
                                               const RowContext& context,
                                               std::optional<HitPage> shown, int step);

}  // namespace vorn::app
