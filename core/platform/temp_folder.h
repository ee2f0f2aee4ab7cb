#pragma once
// A private scratch folder in the system's temporary folder: created with a unique name that
// nobody else can have made first, and removed with everything in it when released.
#include <filesystem>

#include "core/error.h"

namespace vorn::platform {

class TempFolder {
 public:
  // A new folder named ".tmp" and six random letters and digits, readable only by this user.
  static Result<TempFolder> create();

  TempFolder() = default;
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();
  std::filesystem::path path_;
};

// Removes `folder` with everything in it. Another thread or process may still add or remove a
// file inside (a database closing, a download giving up) and fail one pass; a few passes run.
void remove_folder_tree(const std::filesystem::path& folder);

// A new private folder ("<prefix>XXXXXX") in `parent`, which must exist; kept when released.
Result<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent,
                                                 std::string_view prefix);

// The path of the running executable.
Result<std::filesystem::path> current_executable_path();

}  // namespace vorn::platform
