#include "core/update/release_archive.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/platform/dir_list.h"
#include "core/platform/files.h"
#include "core/platform/output_file.h"
#include "core/update/archive_library.h"

namespace vorn::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 32768;

std::string errno_text(int code) { return std::system_category().message(code); }

struct ArchiveCloser {
  decltype(::archive_read_free)* read_free;
  void operator()(archive* a) const { read_free(a); }
};

// The entry's name as relative components, or why it is refused.
Result<std::vector<std::string>> entry_components(std::string_view name) {
  if (name.empty()) return make_error("an entry has no name");
  if (name.front() == '/') return make_error(fmt::format("absolute entry name {}", name));
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return make_error(fmt::format("entry name {} leaves the folder", name));
    parts.emplace_back(part);
  }
  if (parts.empty()) return make_error(fmt::format("entry name {} names no file", name));
  return parts;
}

// Creates the folders of `parts` below `base` (all but the last part unless `whole`), refusing
// to pass through anything that is not a real folder: a link is never followed.
Result<fs::path> make_folders(const fs::path& base, const std::vector<std::string>& parts,
                              bool whole) {
  fs::path at = base;
  const std::size_t folders = whole ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    at /= parts[i];
    auto facts = platform::read_entry_facts(at);
    if (facts) {
      if (facts->type != platform::DirEntryType::Folder) {
        return make_error(fmt::format("{} is in the way of a folder", at.string()));
      }
      continue;
    }
    auto made = facts.error().not_found ? platform::make_folder(at, 0755)
                                        : make_error(facts.error().message);
    if (!made) {
      return make_error(fmt::format("cannot create {}: {}", at.string(), made.error().message));
    }
  }
  if (!whole) at /= parts.back();
  return at;
}

Result<void> write_entry_data(const ArchiveLibrary& lib, archive* a, const fs::path& target,
                              unsigned permissions) {
  // An entry never writes through a link or over an earlier entry.
  auto file = platform::OutputFile::open(target, platform::OutputFile::Mode::CreateNew);
  if (!file) {
    return make_error(fmt::format("cannot create {}: {}", target.string(), file.error().message));
  }
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = lib.read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    // A warning here is a damaged entry (a checksum that does not match, for instance).
    if (r != ARCHIVE_OK) {
      return make_error(lib.error_string(a) ? lib.error_string(a) : "i/o error");
    }
    if (offset < 0 || !file->seek(static_cast<std::uint64_t>(offset))) {
      return make_error("i/o error");
    }
    if (auto written = file->write(block, size); !written) {
      return make_error(
          fmt::format("cannot write {}: {}", target.string(), written.error().message));
    }
  }
  if (auto set = file->set_permissions(permissions); !set) return std::unexpected(set.error());
  return file->close();
}

}  // namespace

Result<void> extract_update_archive(const fs::path& archive_path, const fs::path& base) {
  auto library = archive_library();
  if (!library) return std::unexpected(library.error());
  const ArchiveLibrary& lib = **library;
  std::unique_ptr<archive, ArchiveCloser> a(lib.read_new(), ArchiveCloser{lib.read_free});
  if (!a) return make_error("the archive reader could not be started");
  const std::string name = archive_path.filename().string();
  const auto dot = name.rfind('.');
  const bool zip = dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "zip";
  if (zip) {
    lib.read_support_format_zip(a.get());
  } else {
    lib.read_support_filter_gzip(a.get());
    lib.read_support_format_tar(a.get());
  }
  if (lib.read_open_filename(a.get(), archive_path.c_str(), kReadBlock) != ARCHIVE_OK) {
    const int code = lib.error_number(a.get());
    if (code > 0) return make_error(errno_text(code));
    return make_error(lib.error_string(a.get()) ? lib.error_string(a.get()) : "i/o error");
  }
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return make_error(ec.message());
  const fs::path root = fs::canonical(base, ec);
  if (ec) return make_error(ec.message());

  for (;;) {
    archive_entry* entry = nullptr;
    const int r = lib.read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return make_error(lib.error_string(a.get()) ? lib.error_string(a.get()) : "damaged archive");
    }
    const char* raw_name = lib.entry_pathname(entry);
    const std::string entry_name = raw_name ? raw_name : "";
    auto parts = entry_components(entry_name);
    if (!parts) return std::unexpected(parts.error());

    const auto type = lib.entry_filetype(entry);
    if (lib.entry_hardlink(entry) != nullptr) {
      return make_error(fmt::format("hard link entry {} is not allowed", entry_name));
    }
    if (type == AE_IFLNK || lib.entry_symlink(entry) != nullptr) {
      return make_error(fmt::format("symbolic link entry {} is not allowed", entry_name));
    }
    const auto permissions = static_cast<unsigned>(lib.entry_perm(entry) & 0777);
    if (type == AE_IFDIR) {
      auto folder = make_folders(root, *parts, true);
      if (!folder) return std::unexpected(folder.error());
      // The owner keeps full access, so the swap can move what is inside.
      fs::permissions(*folder, static_cast<fs::perms>(permissions | 0700), ec);
      if (ec) return make_error(ec.message());
      continue;
    }
    if (type != AE_IFREG) {
      return make_error(fmt::format("entry {} is not a plain file or folder", entry_name));
    }
    auto target = make_folders(root, *parts, false);
    if (!target) return std::unexpected(target.error());
    if (auto written = write_entry_data(lib, a.get(), *target, permissions); !written) {
      return std::unexpected(written.error());
    }
  }
  return {};
}

std::optional<fs::path> find_unpacked_release_root(const fs::path& unpacked,
                                                   const fs::path& executable_name) {
  std::error_code ec;
  fs::directory_iterator it(unpacked, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> single;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec || single) return std::nullopt;
    single = it->path();
  }
  if (ec || !single) return std::nullopt;
  if (!fs::is_directory(fs::symlink_status(*single, ec))) return std::nullopt;
  const fs::file_status exe = fs::symlink_status(*single / executable_name, ec);
  if (!fs::is_regular_file(exe)) return std::nullopt;
  if ((exe.permissions() & fs::perms::owner_exec) == fs::perms::none) return std::nullopt;
  return single;
}

}  // namespace vorn::update
