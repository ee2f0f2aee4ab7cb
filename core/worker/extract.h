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

// Bounds of the outline walk: far above the longest outlines of real manuals (a few thousand
// entries), low enough that a file with a bookmark tree of millions costs little.
inline constexpr int kMaxOutlineVisits = 100'000;
inline constexpr std::size_t kMaxOutlineEntries = 20'000;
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
// The outline's entries in document order. A walk cut at its bounds ends with the outline's end
// mark after the last page an entry read starts on, so the pages after it lie in no entry.
std::vector<protocol::OutlineEntry> read_document_outline(const pdf::Document& document);
// The first 16 bytes of the digest as 32 lower-case hexadecimal digits.
std::string format_hash_hex(const std::array<std::uint8_t, 32>& digest);
bool is_password_error(std::string_view message);

}  // namespace vorn::worker
