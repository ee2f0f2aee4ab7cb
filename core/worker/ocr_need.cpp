#include "core/worker/ocr_need.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>

#include "core/ocr/scripts_read.h"
#include "core/ocr_rec/text_detector.h"
#include "core/pdf/reading_order.h"
#include "core/protocol/messages.h"
#include "core/text/chrome.h"
#include "core/unicode/unicode.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/ocr_request.h"
#include "core/worker/pixels.h"
#include "core/worker/stored_text.h"

namespace vorn::worker {

namespace {

constexpr std::size_t kThinTextLimit = 21;
constexpr std::size_t kChromeOnlyWords = 21;
constexpr std::size_t kPictureCheckWords = 40;
constexpr float kEdgeBand = 0.12f;
constexpr float kMergeSlack = 0.01f;
constexpr float kMinRegionShare = 0.1f;
constexpr std::int64_t kMinRegionPixels = 45'000;

bool has_verdict(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A page can hold one legible line when its shorter side, at the scale its lines are detected
// at, is twice the smallest box the detector keeps.
bool can_hold_a_line(const pdf::Page& page) {
  const ocr_rec::DetectorSettings detection;
  const float shorter = std::min(page.width(), page.height());
  return shorter * detection.pixels_per_point() >= 2 * detection.smallest_box();
}
// Outlines the size of letters that could hold a few words: a slide's bullets and frame, a
// diagram's arrowheads hold fewer.
constexpr int kLetterShapesOfText = 20;
// A picture that could show a word: a hundredth of the page and 64 x 64 pixels at least (a
// logo, a scanned line), where a pixel that paints a colour or a rule shows none.
constexpr float kWordPictureShare = 0.01f;
constexpr std::int64_t kWordPicturePixels = 64 * 64;

bool could_show_words(const pdf::ImageObject& image, float page_area) {
  const float share = std::fabs(image.bounds.width() * image.bounds.height()) / page_area;
  return share >= kWordPictureShare &&
         std::int64_t{image.pixel_width} * image.pixel_height >= kWordPicturePixels;
}
// The resolution of the render that tells a blank page: coarse enough to cost little, fine
// enough that any ink, however small, tints a pixel.
constexpr float kBlankTestDpi = 36;

// Whether the page's text layer holds what its text draws: no glyph without its character (the
// reading leaves such glyphs out of the text, so the page's own characters tell), no private-use
// character, and no inspection verdict of glyphs whose characters are wrong or drawn as outlines.
bool text_layer_holds_drawn_text(const pdf::Page& loaded, const protocol::ExtractedPage& page,
                                 const pdf::PageObjects& objects, const VerdictMap* verdicts) {
  if (objects.visible_chars == 0) return true;
  if (unicode::trim(page.text).empty()) return false;
  for (std::size_t i = 0; i < page.text.size();) {
    const char32_t c = unicode::decode_utf8(page.text, i);
    if (c >= 0xE000 && c <= 0xF8FF) return false;
  }
  const auto chars = loaded.read_chars(false);
  if (chars && std::any_of(chars->begin(), chars->end(), [](const pdf::TextChar& c) {
        return c.code == unicode::kReplacementChar;
      })) {
    return false;
  }
  if (!verdicts) return true;
  const auto found = verdicts->find(page.page_num);
  if (found == verdicts->end()) return true;
  return !has_verdict(found->second, "suspected_garbled_text") &&
         !has_verdict(found->second, "vector_text");
}

// The glyphs of the page the file maps to no char, or to one of private use.
std::size_t glyphs_mapped_to_nothing(const pdf::Page& page) {
  const auto chars = page.read_chars(false);
  if (!chars) return 0;
  return static_cast<std::size_t>(
      std::count_if(chars->begin(), chars->end(), [](const pdf::TextChar& c) {
        return c.code == unicode::kReplacementChar || (c.code >= 0xE000 && c.code <= 0xF8FF);
      }));
}

// Every pixel of the bitmap the same colour.
bool is_uniform(const pdf::Bitmap& bitmap) {
  const std::vector<std::uint8_t>& px = bitmap.rgba;
  for (std::size_t i = 4; i + 3 < px.size(); i += 4) {
    if (px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2]) return false;
  }
  return true;
}

bool ocr_can_find_text(const pdf::Page& page, const protocol::ExtractedPage& extracted,
                       std::size_t own_words, const VerdictMap* verdicts) {
  if (!can_hold_a_line(page)) return false;
  auto objects = page.scan_objects();
  if (!objects) return true;
  // Beside its words, only a picture or outlines of letters can show more: a page with words of
  // its own that its text layer holds, and which draws nothing else of the kind (a slide's frame,
  // bullets and shading, a label's border), has nothing for OCR. A page whose only words are its
  // running header and footer may still draw its body in shapes of any kind.
  const float area = std::max(page.width() * page.height(), 1.0f);
  const bool nothing_else_shows_words =
      std::none_of(objects->images.begin(), objects->images.end(),
                   [&](const pdf::ImageObject& image) { return could_show_words(image, area); }) &&
      objects->letter_shapes < kLetterShapesOfText;
  if (own_words > 0 && nothing_else_shows_words &&
      text_layer_holds_drawn_text(page, extracted, *objects, verdicts)) {
    return false;
  }
  const bool draws_only_text =
      objects->images.empty() && objects->path_count == 0 && objects->shade_count == 0;
  if (draws_only_text) return !text_layer_holds_drawn_text(page, extracted, *objects, verdicts);
  // Visible glyphs of a text the layer holds are ink beside the picture or drawing, so the page
  // is not blank, and it need not be drawn to tell: even a coarse render of a large picture or a
  // dense drawing takes up to a quarter of a second, which a document pays for every such page.
  if (objects->visible_chars > 0 && !unicode::trim(extracted.text).empty()) return true;
  const auto [cw, ch] = whole_page_ocr_size(page.width(), page.height(), kBlankTestDpi);
  auto coarse = page.render(cw, ch);
  return !coarse || !is_uniform(*coarse);
}

// Words are maximal runs of characters that are not Unicode white space.
std::size_t count_whitespace_words(std::string_view s) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    const bool space = unicode::is_white_space(unicode::decode_utf8(s, i));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

using RegionKey = std::array<std::int32_t, 6>;

struct Candidate {
  protocol::NormRect rect;
  std::int64_t pixel_area = 0;
  RegionKey key{};
};

struct KeyHash {
  std::size_t operator()(const RegionKey& k) const {
    std::size_t h = 1469598103934665603ull;
    for (std::int32_t v : k) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
    return h;
  }
};

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

std::vector<Candidate> merge_neighbours(std::vector<Candidate> list) {
  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
    // Total order of floats: NaN sorts last instead of breaking the ordering.
    return std::strong_order(a.rect.x0, b.rect.x0) < 0;
  });
  std::vector<std::size_t> parent(list.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (list[j].rect.x0 - kMergeSlack > list[i].rect.x1) break;
      if (list[j].rect.y1 >= list[i].rect.y0 - kMergeSlack &&
          list[i].rect.y1 >= list[j].rect.y0 - kMergeSlack) {
        const std::size_t a = find_root(parent, i);
        const std::size_t b = find_root(parent, j);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::vector<Candidate> groups;
  std::vector<std::optional<std::size_t>> group_of(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t root = find_root(parent, i);
    if (!group_of[root]) {
      group_of[root] = groups.size();
      groups.push_back(list[i]);
      continue;
    }
    Candidate& g = groups[*group_of[root]];
    g.rect.x0 = std::min(g.rect.x0, list[i].rect.x0);
    g.rect.y0 = std::min(g.rect.y0, list[i].rect.y0);
    g.rect.x1 = std::max(g.rect.x1, list[i].rect.x1);
    g.rect.y1 = std::max(g.rect.y1, list[i].rect.y1);
    g.pixel_area += list[i].pixel_area;
  }
  for (Candidate& g : groups) {
    g.rect.x0 = std::clamp(g.rect.x0, 0.0f, 1.0f);
    g.rect.y0 = std::clamp(g.rect.y0, 0.0f, 1.0f);
    g.rect.x1 = std::clamp(g.rect.x1, 0.0f, 1.0f);
    g.rect.y1 = std::clamp(g.rect.y1, 0.0f, 1.0f);
  }
  return groups;
}

}  // namespace

bool is_thin_text(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size() && count < kThinTextLimit;) {
    if (unicode::is_alphanumeric(unicode::decode_utf8(s, i))) ++count;
  }
  return count < kThinTextLimit;
}

Result<std::string> read_engine_page_text(const pdf::Document& document, int index) {
  auto page = document.load_page(index);
  if (!page) return std::unexpected(page.error());
  return read_stored_page_text(*page, true);
}

void settle_page_breaks(std::vector<protocol::ExtractedPage>& pages) {
  std::vector<std::string*> texts;
  texts.reserve(pages.size());
  for (protocol::ExtractedPage& page : pages) texts.push_back(&page.text);
  pdf::settle_guessed_breaks(texts);
}

void recheck_flagged_pages(const pdf::Document& document,
                           std::vector<protocol::ExtractedPage>& pages,
                           const VerdictMap& verdicts) {
  for (protocol::ExtractedPage& page : pages) {
    if (!page.needs_ocr) continue;
    auto loaded = document.load_page(static_cast<int>(page.page_num) - 1);
    if (!loaded) continue;
    auto raw = read_stored_page_text(*loaded, true);
    if (!raw) continue;
    std::string engine_text = unicode::normalize_nfkc(*raw);
    const bool short_text = is_thin_text(engine_text);
    bool accept = false;
    const auto found = verdicts.find(page.page_num);
    if (found == verdicts.end() || found->second.empty()) {
      accept = !short_text;
    } else {
      const auto& list = found->second;
      if (short_text) {
        accept = false;
      } else if (has_verdict(list, "invisible_text_layer")) {
        accept = true;
      } else if (has_verdict(list, "vector_text") || has_verdict(list, "suspected_garbled_text")) {
        accept = false;
      } else if (!has_verdict(list, "scanned")) {
        accept = true;
      } else {
        accept = !page_has_large_image(*loaded);
      }
    }
    if (accept) {
      page.text = std::move(engine_text);
      page.needs_ocr = false;
    } else if (unicode::trim(page.text).empty() && !engine_text.empty()) {
      // Something to search until OCR has run.
      page.text = std::move(engine_text);
    }
  }
}

namespace {

std::vector<std::string> chrome_keys_of(const std::vector<protocol::ExtractedPage>& pages) {
  std::vector<std::string_view> texts;
  texts.reserve(pages.size());
  for (const protocol::ExtractedPage& page : pages) texts.push_back(page.text);
  return text::collect_chrome_keys(texts);
}

// The words of the page outside its running header and footer.
std::size_t count_own_words(const protocol::ExtractedPage& page,
                            const std::vector<std::string>& keys) {
  if (keys.empty()) return count_whitespace_words(page.text);
  return count_whitespace_words(text::split_page_chrome(page.text, keys).body);
}

}  // namespace

void flag_chrome_only_pages(const pdf::Document* document,
                            std::vector<protocol::ExtractedPage>& pages) {
  const std::vector<std::string> keys = chrome_keys_of(pages);
  if (keys.empty()) return;
  std::vector<bool> flags;
  flags.reserve(pages.size());
  for (const protocol::ExtractedPage& page : pages) {
    bool flag = page.needs_ocr;
    if (!flag) {
      const std::size_t words = count_own_words(page, keys);
      // A page whose only text is its running header and footer may draw its body as outlines
      // or in a picture. A page on which nothing beside its text layer could show words (no
      // picture, no outlines of letters) is cleared again later, so a slide or a title page of
      // a few words keeps its text layer and costs no OCR.
      if (words < kChromeOnlyWords) {
        flag = true;
      } else if (document && words <= kPictureCheckWords) {
        auto loaded = document->load_page(static_cast<int>(page.page_num) - 1);
        flag = loaded && page_has_large_image(*loaded);
      }
    }
    flags.push_back(flag);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i].needs_ocr = flags[i];
}

namespace {

// Whether OCR of the whole page could add nothing to its layer but look-alikes of the `unread`
// letters it holds in scripts OCR does not read: a page whose glyphs mapped to nothing outnumber
// them has lost most of its layer, and letters drawn as outlines (a drawing's labels) show words
// the layer lacks, which only OCR of the whole page reads (the store keeps the layer's lines OCR
// cannot read beside OCR's text).
bool layer_holds_what_ocr_could_add(const pdf::Document& document, std::uint32_t page_num,
                                    std::size_t unread) {
  auto loaded = document.load_page(static_cast<int>(page_num) - 1);
  if (!loaded) return true;
  if (glyphs_mapped_to_nothing(*loaded) > unread) return false;
  const auto objects = loaded->scan_objects();
  return !objects || objects->letter_shapes < kLetterShapesOfText;
}

}  // namespace

void keep_layers_ocr_cannot_read(const pdf::Document* document,
                                 std::vector<protocol::ExtractedPage>& pages) {
  for (protocol::ExtractedPage& page : pages) {
    if (!page.needs_ocr) continue;
    std::size_t unread = 0;
    for (std::size_t i = 0; i < page.text.size();) {
      if (!ocr::reads_letter(unicode::decode_utf8(page.text, i))) ++unread;
    }
    // A name or a word of another script on a page of Latin text is no layer of that script.
    if (unread < kThinTextLimit) continue;
    if (document && !layer_holds_what_ocr_could_add(*document, page.page_num, unread)) continue;
    page.needs_ocr = false;
  }
}

void unflag_pages_without_readable_content(const pdf::Document& document,
                                           std::vector<protocol::ExtractedPage>& pages,
                                           const VerdictMap* verdicts) {
  if (std::none_of(pages.begin(), pages.end(), [](const auto& p) { return p.needs_ocr; })) return;
  const std::vector<std::string> keys = chrome_keys_of(pages);
  for (protocol::ExtractedPage& page : pages) {
    if (!page.needs_ocr) continue;
    auto loaded = document.load_page(static_cast<int>(page.page_num) - 1);
    if (loaded && !ocr_can_find_text(*loaded, page, count_own_words(page, keys), verdicts)) {
      page.needs_ocr = false;
    }
  }
}

bool page_has_large_image(const pdf::Page& page) {
  const float area = page.width() * page.height();
  if (!(area > 0)) return false;
  auto objects = page.scan_objects();
  if (!objects) return false;
  for (const pdf::ImageObject& image : objects->images) {
    const float w = std::fabs(image.bounds.width());
    const float h = std::fabs(image.bounds.height());
    if (w * h >= 0.5f * area) return true;
  }
  return false;
}

std::optional<ScanDensity> scan_pixels_per_point(const pdf::Page& page) {
  const float area = page.width() * page.height();
  if (!(area > 0)) return std::nullopt;
  auto objects = page.scan_objects();
  if (!objects) return std::nullopt;
  const pdf::ImageObject* largest = nullptr;
  float largest_area = 0;
  for (const pdf::ImageObject& image : objects->images) {
    const float a = std::fabs(image.bounds.width()) * std::fabs(image.bounds.height());
    if (a >= 0.5f * area && a > largest_area && image.pixel_width > 0 && image.pixel_height > 0) {
      largest = &image;
      largest_area = a;
    }
  }
  if (!largest) return std::nullopt;
  const int along_width = largest->quarter_turned ? largest->pixel_height : largest->pixel_width;
  const int along_height = largest->quarter_turned ? largest->pixel_width : largest->pixel_height;
  const ScanDensity density{static_cast<float>(along_width) / std::fabs(largest->bounds.width()),
                            static_cast<float>(along_height) / std::fabs(largest->bounds.height())};
  for (const float d : {density.across, density.down}) {
    if (!std::isfinite(d) || !(d > 0)) return std::nullopt;
  }
  return density;
}

std::vector<protocol::PageRegions> find_image_regions_for_ocr(
    const pdf::Document& document, const std::vector<protocol::ExtractedPage>& pages,
    std::span<const pdf::InspectedPage> scans) {
  std::unordered_map<RegionKey, int, KeyHash> key_counts;
  std::vector<std::pair<std::uint32_t, std::vector<Candidate>>> kept;
  for (const protocol::ExtractedPage& page : pages) {
    if (page.needs_ocr) continue;
    const std::size_t index = page.page_num - 1;
    std::optional<pdf::InspectedPage::Scan> own;
    const pdf::InspectedPage::Scan* scanned = nullptr;
    if (index < scans.size() && scans[index].scan) {
      scanned = &*scans[index].scan;
    } else {
      auto loaded = document.load_page(static_cast<int>(index));
      if (!loaded) continue;
      scanned = &own.emplace(pdf::InspectedPage::Scan{loaded->width(), loaded->height(), {}});
      if (own->width > 0 && own->height > 0) {
        auto objects = loaded->scan_objects();
        if (!objects) continue;
        own->objects = std::move(*objects);
      }
    }
    const float pw = scanned->width;
    const float ph = scanned->height;
    const double longer = std::max({static_cast<double>(pw), static_cast<double>(ph), 1.0});
    const double s = std::min(1.0, std::numeric_limits<float>::max() / longer);
    const std::int32_t dev_w = round_to_side(pw * s);
    const std::int32_t dev_h = round_to_side(ph * s);
    if (!(pw > 0) || !(ph > 0)) continue;
    const pdf::PageObjects* objects = &scanned->objects;
    std::vector<Candidate> candidates;
    for (const pdf::ImageObject& image : objects->images) {
      if (image.pixel_width <= 0 || image.pixel_height <= 0) continue;
      const pdf::Rect& b = image.bounds;
      if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
          !std::isfinite(b.y1)) {
        continue;
      }
      // The page-to-device mapping of a dev_w x dev_h device, in whole pixels.
      auto px = [&](float v, float side, std::int32_t dev) {
        return std::clamp(
            static_cast<float>(round_to_pixels(double(v) * dev / side)) / static_cast<float>(dev),
            0.0f, 1.0f);
      };
      const float ax = px(std::min(b.x0, b.x1), pw, dev_w);
      const float bx = px(std::max(b.x0, b.x1), pw, dev_w);
      const float ay = px(std::min(b.y0, b.y1), ph, dev_h);
      const float by = px(std::max(b.y0, b.y1), ph, dev_h);
      const protocol::NormRect rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx),
                                    std::max(ay, by)};
      if (rect.y1 <= kEdgeBand || rect.y0 >= 1.0f - kEdgeBand) continue;
      const RegionKey key{round_to_pixels(rect.x0 * 200.0),
                          round_to_pixels(rect.y0 * 200.0),
                          round_to_pixels(rect.x1 * 200.0),
                          round_to_pixels(rect.y1 * 200.0),
                          image.pixel_width,
                          image.pixel_height};
      if (std::any_of(candidates.begin(), candidates.end(),
                      [&](const Candidate& c) { return c.key == key; })) {
        continue;
      }
      key_counts[key]++;
      candidates.push_back(
          Candidate{rect, std::int64_t{image.pixel_width} * std::int64_t{image.pixel_height}, key});
    }
    if (!candidates.empty()) kept.emplace_back(page.page_num, std::move(candidates));
  }

  std::vector<protocol::PageRegions> result;
  for (auto& [page_num, candidates] : kept) {
    std::erase_if(candidates, [&](const Candidate& c) { return key_counts[c.key] > 2; });
    if (candidates.size() >= 2) candidates = merge_neighbours(std::move(candidates));
    std::vector<protocol::NormRect> regions;
    for (const Candidate& c : candidates) {
      const float share = (c.rect.x1 - c.rect.x0) * (c.rect.y1 - c.rect.y0);
      if (share >= kMinRegionShare && c.pixel_area >= kMinRegionPixels) regions.push_back(c.rect);
    }
    if (!regions.empty()) result.emplace_back(page_num, std::move(regions));
  }
  return result;
}

}  // namespace vorn::worker
