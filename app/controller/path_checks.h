#pragma once
// The file checks that window tasks run on the blocking pool. A file's stamp (last write and
// size), which tells whether cached page data is still current, is the viewer's
// (read_file_stamp in viewer/viewer_stage.h); here is whether a dropped path is a folder.
#include <filesystem>

namespace vorn::app {

// True for a folder or a link to one; false for a file, a missing path, a broken link and a
// path whose metadata cannot be read.
bool is_directory_path(const std::filesystem::path& path);

}  // namespace vorn::app
