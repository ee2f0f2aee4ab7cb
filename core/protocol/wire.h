#pragma once
// Field-by-field writers and readers of every record and container of the worker protocol,
// shared by the codec and the message encoders. Internal to core/worker.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/protocol/codec.h"
#include "core/protocol/records.h"

namespace vorn::protocol::wire {

// Byte sizes of decoded elements, for the list reservation cap.
template <typename T>
constexpr std::size_t decoded_size() {
  return sizeof(T);
}

inline void put(ByteWriter& w, std::uint8_t v) { w.u8(v); }
inline void put(ByteWriter& w, std::uint32_t v) { w.varint(v); }
inline void put(ByteWriter& w, std::int64_t v) { w.zigzag(v); }
inline void put(ByteWriter& w, float v) { w.f32(v); }
inline void put(ByteWriter& w, bool v) { w.boolean(v); }
inline void put(ByteWriter& w, const std::string& v) { w.string(v); }
inline void put(ByteWriter& w, const std::filesystem::path& v) { w.path(v); }
inline void put(ByteWriter& w, EmbeddingModel v) { w.tag(static_cast<std::uint32_t>(v)); }
inline void put(ByteWriter& w, const NormRect& r) {
  w.f32(r.x0);
  w.f32(r.y0);
  w.f32(r.x1);
  w.f32(r.y1);
}
inline void put(ByteWriter& w, const NormPoint& p) {
  w.f32(p.x);
  w.f32(p.y);
}
// A word box's own form holds its text and rectangle only, as the index stores them.
inline void put(ByteWriter& w, const OcrWordBox& b) {
  put(w, b.text);
  put(w, b.rect);
}
template <typename T>
void put(ByteWriter& w, const std::optional<T>& v);
template <typename A, typename B>
void put(ByteWriter& w, const std::pair<A, B>& v);
template <typename T>
void put(ByteWriter& w, const std::vector<T>& v);

inline void put(ByteWriter& w, const PdfInfo& i) {
  put(w, i.author);
  put(w, i.created_secs);
  put(w, i.title);
}
inline void put(ByteWriter& w, const OutlineEntry& e) {
  put(w, e.title);
  put(w, e.page);
  put(w, e.depth);
}
inline void put(ByteWriter& w, const ExtractedPage& p) {
  put(w, p.page_num);
  put(w, p.text);
  put(w, p.needs_ocr);
}
inline void put(ByteWriter& w, const OcrPageOutput& p) {
  put(w, p.page_num);
  put(w, p.text);
  put(w, p.words);
}
inline void put(ByteWriter& w, const FigureBox& b) {
  put(w, b.label);
  put(w, b.rect);
  put(w, b.score);
  put(w, b.text);
}
inline void put(ByteWriter& w, const PageFigures& p) {
  put(w, p.page_num);
  put(w, p.boxes);
}
inline void put(ByteWriter& w, const FigurePageRequest& p) {
  put(w, p.page_num);
  put(w, p.multiline_context);
  put(w, p.native_text);
  put(w, p.words);
}
template <typename T>
void put(ByteWriter& w, const std::optional<T>& v) {
  w.u8(v ? 1 : 0);
  if (v) put(w, *v);
}
template <typename A, typename B>
void put(ByteWriter& w, const std::pair<A, B>& v) {
  put(w, v.first);
  put(w, v.second);
}
template <typename T>
void put(ByteWriter& w, const std::vector<T>& v) {
  w.varint(v.size());
  for (const auto& e : v) put(w, e);
}
inline void put(ByteWriter& w, const std::vector<std::uint8_t>& v) { w.bytes(v); }

inline void get(ByteReader& r, std::uint8_t& v) { v = r.u8(); }
inline void get(ByteReader& r, std::uint32_t& v) { v = r.u32(); }
inline void get(ByteReader& r, std::int64_t& v) { v = r.zigzag(); }
inline void get(ByteReader& r, float& v) { v = r.f32(); }
inline void get(ByteReader& r, bool& v) { v = r.boolean(); }
inline void get(ByteReader& r, std::string& v) { v = r.string(); }
inline void get(ByteReader& r, std::filesystem::path& v) { v = r.path(); }
inline void get(ByteReader& r, EmbeddingModel& v) { v = static_cast<EmbeddingModel>(r.tag(2)); }
inline void get(ByteReader& r, NormRect& v) {
  v.x0 = r.f32();
  v.y0 = r.f32();
  v.x1 = r.f32();
  v.y1 = r.f32();
}
inline void get(ByteReader& r, NormPoint& v) {
  v.x = r.f32();
  v.y = r.f32();
}
inline void get(ByteReader& r, OcrWordBox& v) {
  get(r, v.text);
  get(r, v.rect);
}
template <typename T>
void get(ByteReader& r, std::optional<T>& v);
template <typename A, typename B>
void get(ByteReader& r, std::pair<A, B>& v);
template <typename T>
void get(ByteReader& r, std::vector<T>& v);

inline void get(ByteReader& r, PdfInfo& i) {
  get(r, i.author);
  get(r, i.created_secs);
  get(r, i.title);
}
inline void get(ByteReader& r, OutlineEntry& e) {
  get(r, e.title);
  get(r, e.page);
  get(r, e.depth);
}
inline void get(ByteReader& r, ExtractedPage& p) {
  get(r, p.page_num);
  get(r, p.text);
  get(r, p.needs_ocr);
}
inline void get(ByteReader& r, OcrPageOutput& p) {
  get(r, p.page_num);
  get(r, p.text);
  get(r, p.words);
}
inline void get(ByteReader& r, FigureBox& b) {
  get(r, b.label);
  get(r, b.rect);
  get(r, b.score);
  get(r, b.text);
}
inline void get(ByteReader& r, PageFigures& p) {
  get(r, p.page_num);
  get(r, p.boxes);
}
inline void get(ByteReader& r, FigurePageRequest& p) {
  get(r, p.page_num);
  get(r, p.multiline_context);
  get(r, p.native_text);
  get(r, p.words);
}
template <typename T>
void get(ByteReader& r, std::optional<T>& v) {
  v.reset();
  if (r.option()) {
    T value{};
    get(r, value);
    if (r.ok()) v = std::move(value);
  }
}
template <typename A, typename B>
void get(ByteReader& r, std::pair<A, B>& v) {
  get(r, v.first);
  get(r, v.second);
}
template <typename T>
void get(ByteReader& r, std::vector<T>& v) {
  v.clear();
  std::size_t reserve = 0;
  const std::uint64_t n = r.count(decoded_size<T>(), reserve);
  v.reserve(reserve);
  for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
    T e{};
    get(r, e);
    if (!r.ok()) break;
    v.push_back(std::move(e));
  }
}
inline void get(ByteReader& r, std::vector<std::uint8_t>& v) { v = r.bytes(); }

// The baselines of a list of word boxes, which the words request sends after the list: one
// optional point per word, in the list's order.
struct WordBaselines {
  std::vector<OcrWordBox>* words = nullptr;
};
inline void put(ByteWriter& w, const WordBaselines& b) {
  w.varint(b.words->size());
  for (const OcrWordBox& word : *b.words) put(w, word.baseline);
}
inline void get(ByteReader& r, WordBaselines& b) {
  std::vector<std::optional<NormPoint>> points;
  get(r, points);
  if (!r.ok()) return;
  if (points.size() != b.words->size()) {
    r.fail("word baselines do not match the words");
    return;
  }
  for (std::size_t i = 0; i < points.size(); ++i) (*b.words)[i].baseline = points[i];
}

// Reads a whole value and turns the reader's failure into an error.
template <typename T>
Result<T> read_value(ByteReader& r) {
  T value{};
  get(r, value);
  if (!r.ok()) return make_error(*r.error());
  return value;
}

}  // namespace vorn::protocol::wire
