#pragma once
// One result page of a search, as every search path of the core produces it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/paths.h"
#include "core/platform/path_key.h"
#include "core/protocol/records.h"

namespace vorn::query {

// What a hit's snippet and missing-word lines are made from while they are not made yet.
struct HitTextSource;

// The figure or table of a page that matches the query.
struct FigureMatch {
  std::string label;
  std::string caption;
  protocol::NormRect rect;
};

struct SearchHit {
  platform::PathKey path;  // the file's display path with its key
  std::string file_name;
  std::string snippet;                   // may hold the highlight markers U+E000 / U+E001
  std::vector<std::string> extra_terms;  // at most 24, no repeats
  std::string section_title;
  std::string section_parent;
  std::vector<std::string> missing_terms;
  std::optional<FigureMatch> figure;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> page_span;
  bool has_heading = false;
  std::uint8_t page_kind = 0;
  std::int64_t file_id = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> chunk_range;
  std::uint32_t page_num = 0;
  float score = 0.0f;
  bool is_ocr = false;
  bool weaker = false;  // left out of the file score sums
  bool keyword_only = false;
  // Set while the snippet and missing-word lines are still to be made (build_hit_texts).
  std::shared_ptr<const HitTextSource> text_source;
};

}  // namespace vorn::query
