#pragma once
// libarchive's functions that the update's unpacking calls, from the library loaded on first use:
// the program links none of the libraries libarchive brings, so neither the window nor a worker
// waits for them at its start.
#include <archive.h>
#include <archive_entry.h>

#include "core/error.h"

namespace vorn::update {

struct ArchiveLibrary {
  decltype(::archive_read_new)* read_new = nullptr;
  decltype(::archive_read_support_format_zip)* read_support_format_zip = nullptr;
  decltype(::archive_read_support_format_tar)* read_support_format_tar = nullptr;
  decltype(::archive_read_support_filter_gzip)* read_support_filter_gzip = nullptr;
  decltype(::archive_read_open_filename)* read_open_filename = nullptr;
  decltype(::archive_read_next_header)* read_next_header = nullptr;
  decltype(::archive_read_data_block)* read_data_block = nullptr;
  decltype(::archive_read_free)* read_free = nullptr;
  decltype(::archive_errno)* error_number = nullptr;
  decltype(::archive_error_string)* error_string = nullptr;
  decltype(::archive_entry_pathname)* entry_pathname = nullptr;
  decltype(::archive_entry_filetype)* entry_filetype = nullptr;
  decltype(::archive_entry_hardlink)* entry_hardlink = nullptr;
  decltype(::archive_entry_symlink)* entry_symlink = nullptr;
  decltype(::archive_entry_perm)* entry_perm = nullptr;
};

// Loaded once and kept for the life of the process; the error says why it could not be loaded.
Result<const ArchiveLibrary*> archive_library();

}  // namespace vorn::update
