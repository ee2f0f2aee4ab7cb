#pragma once
// Rewriting of the text-line recognition model in memory, so that the model itself reduces
// its per-class scores to the best class and its score at every time step. A small reader
// and writer of the protobuf wire format parse only the message levels involved and copy
// everything else byte for byte; field numbers are those of the ONNX schema.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorn::ocr_rec {

using Bytes = std::vector<std::uint8_t>;

// One field of a parsed message, as offsets into the parsed bytes.
struct ProtoField {
  std::size_t start = 0;          // first key byte
  std::size_t end = 0;            // just past the payload
  std::size_t payload_start = 0;  // after the key, or after the length for wire type 2
  std::size_t payload_end = 0;    // equal to end
  std::uint64_t number = 0;
  std::uint64_t value = 0;  // the varint for wire type 0, else 0
  std::uint8_t wire_type = 0;
};

// The fields of one message level; none unless they cover the bytes exactly.
std::optional<std::vector<ProtoField>> parse_proto_fields(std::span<const std::uint8_t> message);

// Appends a length-delimited field; `number` is below 16 so its key fits one byte.
void write_len_field(Bytes& buffer, std::uint8_t number, std::span<const std::uint8_t> payload);

// An INT attribute with a one-byte value.
Bytes encode_int_attribute(std::string_view name, std::uint8_t value);

// A node: input, output, op_type, then the two attributes.
Bytes encode_node(std::string_view op_type, std::span<const std::uint8_t> input,
                  std::string_view output, std::span<const std::uint8_t> attribute_a,
                  std::span<const std::uint8_t> attribute_b);

// A graph output of a tensor type without a shape; `name` is 10 bytes.
Bytes encode_tensor_output(std::string_view name, std::uint8_t element_type);

// The model with its single output replaced by "best_index" (arg-max over axis 2, INT64) and
// "best_value" (the maximum over axis 2, FLOAT); none when the model is not of that form or
// uses a default-domain opset of 18 or later.
std::optional<Bytes> patch_recognition_model(std::span<const std::uint8_t> model);

}  // namespace vorn::ocr_rec
