#pragma once
// What the self-update tests publish: Ed25519 key pairs made for the test, signatures over a
// release, and gzip-compressed tar archives written entry by entry (including the hostile
// entries a release must never contain).
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

inline std::string base64_of(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("no Ed25519 key");
  }
  std::string public_key_base64() const {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) != 1) throw std::runtime_error("key");
    return base64_of(std::string_view(reinterpret_cast<const char*>(raw), size));
  }
  std::string sign_base64(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
      throw std::runtime_error("signing failed");
    }
    return base64_of(std::string_view(reinterpret_cast<const char*>(signature), size));
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, CharDevice };
  std::string name;
  std::string data;  // contents of a file; target of a link
  int mode = 0644;
  Kind kind = Kind::File;
  std::filesystem::path source;  // a file's contents are read from here when set
};

inline ArchiveEntry file_entry(std::string name, std::string data, int mode = 0644) {
  ArchiveEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.mode = mode;
  return e;
}

// A folder, link or device entry; `data` is a link's target.
inline ArchiveEntry special_entry(ArchiveEntry::Kind kind, std::string name, std::string data = "",
                                  int mode = 0755) {
  ArchiveEntry e = file_entry(std::move(name), std::move(data), mode);
  e.kind = kind;
  return e;
}

// Writes the entries, as they are, into a gzip-compressed tar archive (or a zip archive when the
// name ends in ".zip").
inline void write_release_archive(const std::filesystem::path& out,
                                  const std::vector<ArchiveEntry>& entries) {
  std::filesystem::create_directories(out.parent_path());
  archive* a = archive_write_new();
  if (out.extension() == ".zip") {
    archive_write_set_format_zip(a);
  } else {
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(a);
  }
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const ArchiveEntry& entry : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, entry.name.c_str());
    archive_entry_set_perm(e, static_cast<mode_t>(entry.mode));
    std::uint64_t size = 0;
    switch (entry.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(e, AE_IFREG);
        size = entry.source.empty() ? entry.data.size() : std::filesystem::file_size(entry.source);
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, entry.data.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, entry.data.c_str());
        break;
      case ArchiveEntry::Kind::CharDevice:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdevmajor(e, 1);
        archive_entry_set_rdevminor(e, 3);
        break;
    }
    archive_entry_set_size(e, static_cast<la_int64_t>(size));
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (entry.kind == ArchiveEntry::Kind::File) {
      if (entry.source.empty()) {
        archive_write_data(a, entry.data.data(), entry.data.size());
      } else {
        std::ifstream in(entry.source, std::ios::binary);
        std::string buffer(1 << 20, '\0');
        while (in) {
          in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          if (in.gcount() > 0)
            archive_write_data(a, buffer.data(), static_cast<size_t>(in.gcount()));
        }
      }
    }
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace vorn::testing
