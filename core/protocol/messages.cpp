#include "core/protocol/messages.h"

#include <tuple>

#include "core/protocol/wire.h"

namespace vorn::protocol {

namespace {

// The fields of each message in wire order, as a tuple of references.
auto fields(request::Extract& m) { return std::tie(m.path); }
auto fields(request::Ocr& m) { return std::tie(m.path, m.pages, m.dpi, m.regions); }
auto fields(request::Render& m) {
  return std::tie(m.path, m.page, m.dpi, m.max_side_px, m.terms, m.match_case, m.exact);
}
auto fields(request::ReadInfo& m) { return std::tie(m.paths); }
auto fields(request::Embed& m) { return std::tie(m.model, m.model_dir, m.texts, m.is_query); }
auto fields(request::Rerank& m) { return std::tie(m.model, m.model_dir, m.query, m.passages); }
auto fields(request::ReadOutline& m) { return std::tie(m.path); }
auto fields(request::ReadWords& m) { return std::tie(m.path, m.page); }
auto fields(request::DetectFigures& m) { return std::tie(m.path, m.pages); }

auto fields(response::Extracted& m) {
  return std::tie(m.page_count, m.pages, m.encrypted, m.info, m.outline, m.ocr_regions, m.file_hash,
                  m.cut);
}
auto fields(response::Info& m) { return std::tie(m.infos); }
auto fields(response::Embedded& m) { return std::tie(m.vectors); }
auto fields(response::Reranked& m) { return std::tie(m.scores); }
auto fields(response::OcrDone& m) { return std::tie(m.pages); }
auto fields(response::Figures& m) { return std::tie(m.pages); }
auto fields(response::Outline& m) { return std::tie(m.entries); }
auto fields(response::Words& m) {
  return std::tuple<std::vector<OcrWordBox>&, wire::WordBaselines>(m.words,
                                                                   wire::WordBaselines{&m.words});
}
auto fields(response::Rendered& m) {
  return std::tie(m.width, m.height, m.page_width_pts, m.page_height_pts, m.rgba, m.native_boxes,
                  m.page_count);
}
auto fields(response::Error& m) { return std::tie(m.message, m.encrypted, m.transient); }
auto fields(response::Working& m) { return std::tie(m.seconds); }

template <typename Variant>
Result<Bytes> encode_variant(const Variant& message) {
  Bytes out;
  ByteWriter w(out);
  w.tag(static_cast<std::uint32_t>(message.index()));
  std::visit(
      [&](const auto& m) {
        // The tie only reads; the cast lets one field list serve both directions.
        auto& mutable_m = const_cast<std::remove_const_t<std::remove_reference_t<decltype(m)>>&>(m);
        std::apply([&](auto&&... f) { (wire::put(w, f), ...); }, fields(mutable_m));
      },
      message);
  if (w.error()) return make_error(*w.error());
  return out;
}

template <typename Variant, std::size_t I = 0>
void decode_alternative(ByteReader& r, std::size_t tag, Variant& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (tag == I) {
      auto& m = out.template emplace<I>();
      std::apply([&](auto&&... f) { (wire::get(r, f), ...); }, fields(m));
      return;
    }
    decode_alternative<Variant, I + 1>(r, tag, out);
  }
}

template <typename Variant>
Result<Variant> decode_variant(std::span<const std::uint8_t> body) {
  ByteReader r(body);
  const std::uint32_t tag = r.tag(std::variant_size_v<Variant>);
  if (!r.ok()) return make_error(*r.error());
  Variant out;
  decode_alternative(r, tag, out);
  if (!r.ok()) return make_error(*r.error());
  return out;
}

}  // namespace

std::string_view request_kind_label(const WorkerRequest& request) {
  static constexpr std::string_view kLabels[] = {
      "extract", "ocr", "render", "read-info", "embed", "rerank", "outline", "words", "figures"};
  static_assert(std::size(kLabels) == std::variant_size_v<WorkerRequest>);
  return kLabels[request.index()];
}

Result<Bytes> encode_worker_request(const WorkerRequest& request) {
  auto body = encode_variant(request);
  if (!body) return make_error(std::string(kEncodeRequestFailed) + body.error().message);
  return body;
}

Result<WorkerRequest> decode_worker_request(std::span<const std::uint8_t> body) {
  return decode_variant<WorkerRequest>(body);
}

Result<Bytes> encode_worker_response(const WorkerResponse& response) {
  return encode_variant(response);
}

Result<WorkerResponse> decode_worker_response(std::span<const std::uint8_t> body) {
  auto decoded = decode_variant<WorkerResponse>(body);
  if (decoded) {
    if (const auto* r = std::get_if<response::Rendered>(&*decoded)) {
      // Width × height cannot overflow 64 bits; the pixel count is checked against the bytes
      // before it is multiplied again, so forged sizes cannot wrap around to a match.
      const std::uint64_t pixels = std::uint64_t{r->width} * r->height;
      if (pixels > r->rgba.size() / 4 || pixels * 4 != r->rgba.size()) {
        return make_error("rendered bitmap of " + std::to_string(r->width) + "x" +
                          std::to_string(r->height) + " pixels carries " +
                          std::to_string(r->rgba.size()) + " bytes");
      }
    }
  }
  return decoded;
}

}  // namespace vorn::protocol
