#pragma once
// The extract request: the text of every page with its OCR flag, the document information,
// the outline, the pictures to read later and the file hash. Also the document-level readers
// other requests and the GUI reuse.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/engine.h"
#include "core/protocol/messages.h"
#include "core/protocol/records.h"
#include "core/worker/engines.h"

namespace vorn::worker {

inline constexpr int kMaxOutlineVisits = 5000;
inline constexpr std::size_t kMaxOutlineEntries = 1000;
inline constexpr std::size_t kMaxOutlineTitleChars = 200;
inline constexpr std::uint8_t kMaxOutlineDepth = 15;

// The worker's answer to an extract request: Extracted or Error.
protocol::WorkerResponse handle_extract(WorkerEngines& engines, const std::filesystem::path& path);

// The engine path: page texts from the engine for an open document (`path` names it in the log).
protocol::response::Extracted extract_pages(const pdf::Document& document, std::string file_hash,
                                            const std::filesystem::path& path = {});

protocol::PdfInfo read_pdf_info_fields(const pdf::Document& document);
// A PDF date ("D:YYYYMMDDHHmmSSOHH'mm'") as Unix seconds; none when it does not parse.
std::optional<std::int64_t> parse_pdf_date(std::string_view text);
std::vector<protocol::OutlineEntry> read_document_outline(const pdf::Document& document);
// The first 16 bytes of the digest as 32 lower-case hexadecimal digits.
std::string format_hash_hex(const std::array<std::uint8_t, 32>& digest);
bool is_password_error(std::string_view message);

}  // namespace vorn::worker
