#include "core/ocr_rec/model_rewrite.h"

namespace vorn::ocr_rec {

namespace {

// ONNX field numbers.
constexpr std::uint64_t kModelGraph = 7;
constexpr std::uint64_t kModelOpsetImport = 8;
constexpr std::uint64_t kOpsetDomain = 1;
constexpr std::uint64_t kOpsetVersion = 2;
constexpr std::uint8_t kGraphNode = 1;
constexpr std::uint64_t kGraphOutput = 12;
constexpr std::uint64_t kValueInfoName = 1;

// From this default-domain opset on, ReduceMax takes its axes as an input, not an attribute.
constexpr std::uint64_t kFirstUnsupportedOpset = 18;

constexpr std::uint8_t kElementInt64 = 7;
constexpr std::uint8_t kElementFloat = 1;
constexpr std::string_view kBestIndex = "best_index";
constexpr std::string_view kBestValue = "best_value";

bool read_varint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& out) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= bytes.size()) return false;
    const std::uint8_t b = bytes[pos++];
    value |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) {
      out = value;
      return true;
    }
  }
  return false;
}

void write_varint(Bytes& buffer, std::uint64_t value) {
  while (value >= 0x80) {
    buffer.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  buffer.push_back(static_cast<std::uint8_t>(value));
}

void append(Bytes& buffer, std::span<const std::uint8_t> bytes) {
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

void append(Bytes& buffer, std::string_view text) {
  buffer.insert(buffer.end(), text.begin(), text.end());
}

std::span<const std::uint8_t> payload(std::span<const std::uint8_t> bytes, const ProtoField& f) {
  return bytes.subspan(f.payload_start, f.payload_end - f.payload_start);
}

// Whether an opset_import entry allows the ReduceMax form written here.
std::optional<bool> opset_supported(std::span<const std::uint8_t> entry) {
  auto fields = parse_proto_fields(entry);
  if (!fields) return std::nullopt;
  for (const ProtoField& f : *fields) {
    if (f.number == kOpsetDomain && f.payload_end > f.payload_start) return true;
  }
  for (const ProtoField& f : *fields) {
    if (f.number == kOpsetVersion) return f.value < kFirstUnsupportedOpset;
  }
  return false;
}

std::optional<Bytes> patch_graph(std::span<const std::uint8_t> graph) {
  auto fields = parse_proto_fields(graph);
  if (!fields) return std::nullopt;
  const ProtoField* output = nullptr;
  for (const ProtoField& f : *fields) {
    if (f.number != kGraphOutput) continue;
    if (output) return std::nullopt;
    output = &f;
  }
  if (!output) return std::nullopt;
  auto info = parse_proto_fields(payload(graph, *output));
  if (!info) return std::nullopt;
  std::span<const std::uint8_t> old_name;
  bool has_name = false;
  for (const ProtoField& f : *info) {
    if (f.number == kValueInfoName) {
      old_name = payload(graph, *output).subspan(f.payload_start, f.payload_end - f.payload_start);
      has_name = true;
      break;
    }
  }
  if (!has_name) return std::nullopt;

  Bytes out;
  out.reserve(graph.size() + 256);
  for (const ProtoField& f : *fields) {
    if (f.number != kGraphOutput) append(out, graph.subspan(f.start, f.end - f.start));
  }
  const Bytes axis = encode_int_attribute("axis", 2);
  const Bytes keepdims = encode_int_attribute("keepdims", 0);
  // "axes" is a list attribute: name, ints = [2] (field 8, not packed), type INTS.
  const Bytes axes = {0x0a, 0x04, 'a', 'x', 'e', 's', 0x40, 0x02, 0xa0, 0x01, 0x07};
  write_len_field(out, kGraphNode, encode_node("ArgMax", old_name, kBestIndex, axis, keepdims));
  write_len_field(out, kGraphNode, encode_node("ReduceMax", old_name, kBestValue, axes, keepdims));
  write_len_field(out, kGraphOutput, encode_tensor_output(kBestIndex, kElementInt64));
  write_len_field(out, kGraphOutput, encode_tensor_output(kBestValue, kElementFloat));
  return out;
}

}  // namespace

std::optional<std::vector<ProtoField>> parse_proto_fields(std::span<const std::uint8_t> message) {
  std::vector<ProtoField> fields;
  std::size_t pos = 0;
  while (pos < message.size()) {
    ProtoField f;
    f.start = pos;
    std::uint64_t key = 0;
    if (!read_varint(message, pos, key)) return std::nullopt;
    f.number = key >> 3;
    f.wire_type = static_cast<std::uint8_t>(key & 7);
    std::size_t remaining = 0;
    switch (f.wire_type) {
      case 0:
        f.payload_start = pos;
        if (!read_varint(message, pos, f.value)) return std::nullopt;
        break;
      case 1:
      case 5: {
        f.payload_start = pos;
        const std::size_t size = f.wire_type == 1 ? 8 : 4;
        if (message.size() - pos < size) return std::nullopt;
        pos += size;
        break;
      }
      case 2: {
        std::uint64_t length = 0;
        if (!read_varint(message, pos, length)) return std::nullopt;
        f.payload_start = pos;
        remaining = message.size() - pos;
        if (length > remaining) return std::nullopt;
        pos += static_cast<std::size_t>(length);
        break;
      }
      default:  // groups (3, 4) and the undefined types 6 and 7
        return std::nullopt;
    }
    f.end = f.payload_end = pos;
    fields.push_back(f);
  }
  return fields;
}

void write_len_field(Bytes& buffer, std::uint8_t number, std::span<const std::uint8_t> payload) {
  buffer.push_back(static_cast<std::uint8_t>(number * 8 + 2));
  write_varint(buffer, payload.size());
  append(buffer, payload);
}

Bytes encode_int_attribute(std::string_view name, std::uint8_t value) {
  Bytes out;
  out.reserve(name.size() + 7);
  out.push_back(0x0a);
  out.push_back(static_cast<std::uint8_t>(name.size()));
  append(out, name);
  out.insert(out.end(), {0x18, value, 0xa0, 0x01, 0x02});
  return out;
}

Bytes encode_node(std::string_view op_type, std::span<const std::uint8_t> input,
                  std::string_view output, std::span<const std::uint8_t> attribute_a,
                  std::span<const std::uint8_t> attribute_b) {
  Bytes out;
  out.reserve(input.size() + output.size() + op_type.size() + attribute_a.size() +
              attribute_b.size() + 16);
  write_len_field(out, 1, input);
  out.push_back(0x12);
  out.push_back(0x0a);
  append(out, output);
  out.push_back(0x22);
  out.push_back(static_cast<std::uint8_t>(op_type.size()));
  append(out, op_type);
  write_len_field(out, 5, attribute_a);
  write_len_field(out, 5, attribute_b);
  return out;
}

Bytes encode_tensor_output(std::string_view name, std::uint8_t element_type) {
  Bytes out;
  out.reserve(name.size() + 8);
  out.push_back(0x0a);
  out.push_back(0x0a);
  append(out, name);
  out.insert(out.end(), {0x12, 0x04, 0x0a, 0x02, 0x08, element_type});
  return out;
}

std::optional<Bytes> patch_recognition_model(std::span<const std::uint8_t> model) {
  auto fields = parse_proto_fields(model);
  if (!fields) return std::nullopt;
  for (const ProtoField& f : *fields) {
    if (f.number != kModelOpsetImport) continue;
    auto supported = opset_supported(payload(model, f));
    if (!supported || !*supported) return std::nullopt;
  }
  Bytes out;
  out.reserve(model.size() + 256);
  bool graph_seen = false;
  for (const ProtoField& f : *fields) {
    if (f.number == kModelGraph && f.wire_type == 2) {
      auto graph = patch_graph(payload(model, f));
      if (!graph) return std::nullopt;
      write_len_field(out, static_cast<std::uint8_t>(kModelGraph), *graph);
      graph_seen = true;
    } else {
      append(out, model.subspan(f.start, f.end - f.start));
    }
  }
  if (!graph_seen) return std::nullopt;
  return out;
}

}  // namespace vorn::ocr_rec
