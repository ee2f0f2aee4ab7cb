#include "core/update/archive_library.h"

#include <string>

#include "core/platform/dynamic_library.h"

namespace vorn::update {

namespace {

constexpr const char* kArchiveSoname = "libarchive.so.13";

Result<ArchiveLibrary> load_archive() {
  // For good: an unpacking may still run while the process ends.
  auto opened = platform::DynamicLibrary::open_for_good(kArchiveSoname);
  if (!opened) return make_error("cannot load the archive library: " + opened.error().message);
  const platform::DynamicLibrary& library = *opened;
  ArchiveLibrary a;
  const bool all =
      library.function("archive_read_new", a.read_new) &&
      library.function("archive_read_support_format_zip", a.read_support_format_zip) &&
      library.function("archive_read_support_format_tar", a.read_support_format_tar) &&
      library.function("archive_read_support_filter_gzip", a.read_support_filter_gzip) &&
      library.function("archive_read_open_filename", a.read_open_filename) &&
      library.function("archive_read_next_header", a.read_next_header) &&
      library.function("archive_read_data_block", a.read_data_block) &&
      library.function("archive_read_free", a.read_free) &&
      library.function("archive_errno", a.error_number) &&
      library.function("archive_error_string", a.error_string) &&
      library.function("archive_entry_pathname", a.entry_pathname) &&
      library.function("archive_entry_filetype", a.entry_filetype) &&
      library.function("archive_entry_hardlink", a.entry_hardlink) &&
      library.function("archive_entry_symlink", a.entry_symlink) &&
      library.function("archive_entry_perm", a.entry_perm);
  if (!all) {
    return make_error(std::string("the archive library ") + kArchiveSoname + " is incomplete");
  }
  return a;
}

}  // namespace

Result<const ArchiveLibrary*> archive_library() {
  static const Result<ArchiveLibrary> loaded = load_archive();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace vorn::update
