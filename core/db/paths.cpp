#include "core/db/paths.h"

#include "core/platform/path_key.h"
#include "core/platform/path_text.h"
#include "core/unicode/unicode.h"

namespace vorn::db {

FileStatus parse_file_status(std::string_view text) {
  if (text == "indexed") return FileStatus::Indexed;
  if (text == "partial_ocr") return FileStatus::PartialOcr;
  if (text == "cloud_only") return FileStatus::CloudOnly;
  if (text == "encrypted") return FileStatus::Encrypted;
  return FileStatus::Error;
}

std::string_view file_status_text(FileStatus status) {
  switch (status) {
    case FileStatus::Indexed:
      return "indexed";
    case FileStatus::PartialOcr:
      return "partial_ocr";
    case FileStatus::CloudOnly:
      return "cloud_only";
    case FileStatus::Encrypted:
      return "encrypted";
    case FileStatus::Error:
      return "error";
  }
  return "error";
}

Bytes encode_path_raw(const std::filesystem::path& path) {
  const std::u16string units = platform::path_to_utf16(path);
  Bytes out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::string path_display_text(const std::filesystem::path& path) {
  return unicode::to_valid_utf8(path.native());
}

std::string path_file_name_text(const std::filesystem::path& path) {
  return path_display_text(path.filename());
}

DbResult<std::filesystem::path> read_path_raw(const Statement& row, int display_column,
                                              int raw_column) {
  auto raw = row.get_opt_blob(raw_column);
  if (!raw) return fail(raw.error());
  if (*raw && (*raw)->size() % 2 == 0) {
    const Bytes& b = **raw;
    std::u16string units(b.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    }
    return platform::path_from_utf16(units);
  }
  auto display = row.get_text(display_column);
  if (!display) return fail(display.error());
  return std::filesystem::path(std::move(*display));
}

DbResult<FileRow> read_file_row(const Statement& row) {
  auto path = read_path_raw(row, 1, 5);
  if (!path) return fail(path.error());
  FileRow out;
  auto size = row.get_int64(3);
  if (!size) return fail(size.error());
  out.size_bytes = *size;
  out.path = platform::make_path_key(*path);
  auto id = row.get_int64(0);
  if (!id) return fail(id.error());
  out.id = *id;
  auto mtime = row.get_int64(2);
  if (!mtime) return fail(mtime.error());
  out.mtime_secs = *mtime;
  auto status = row.get_text(4);
  if (!status) return fail(status.error());
  out.status = parse_file_status(*status);
  auto version = row.get_int64(6);
  if (!version) return fail(version.error());
  out.extract_version = *version;
  return out;
}

}  // namespace vorn::db
