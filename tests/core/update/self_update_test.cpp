#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "core/hash/sha256.h"
#include "core/platform/files.h"
#include "core/update/release_archive.h"
#include "core/update/release_check.h"
#include "core/update/release_signature.h"
#include "core/update/update_install.h"
#include "core/update/update_swap.h"
#include "support/loopback_server.h"
#include "support/release_fixture.h"
#include "support/required_setup.h"
#include "support/temp_home.h"

extern char** environ;

namespace vorn::update {
namespace {

namespace fs = std::filesystem;
using vorn::testing::ArchiveEntry;
using vorn::testing::file_entry;
using vorn::testing::LoopbackServer;
using vorn::testing::read_file;
using vorn::testing::SigningKey;
using vorn::testing::special_entry;
using Kind = vorn::testing::ArchiveEntry::Kind;
using vorn::testing::write_file;
using vorn::testing::write_release_archive;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old\n";
constexpr std::string_view kNewProgram = "#!/bin/sh\necho new\n";
constexpr std::string_view kExeName = "vornpdf";

std::string hex_of(std::string_view bytes) { return hash::to_hex(hash::sha256(bytes)); }

std::string hex_of_file(const fs::path& path) { return hex_of(read_file(path)); }

int mode_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Every entry below `root` (links not followed) with its kind, mode and contents, except the
// staging folder, which may keep a partial download by design, and the empty lock file.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (rel == kStagingFolderName) {
      it.disable_recursion_pending();
      continue;
    }
    if (rel == kUpdateLockName) continue;
    const auto status = it->symlink_status();
    std::string facts = std::to_string(mode_of(it->path())) + " ";
    if (fs::is_symlink(status)) {
      facts += "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      facts += "dir";
    } else {
      facts += hex_of_file(it->path());
    }
    out[rel] = facts;
  }
  return out;
}

// Runs `program args...` and returns its exit status (-1 when it did not exit normally) and
// its standard output.
std::pair<int, std::string> run_program(const fs::path& program,
                                        const std::vector<std::string>& args) {
  const fs::path out = fs::temp_directory_path() / ("vorn-run-" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {-1, ""};
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text = read_file(out);
  fs::remove(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// ---------------------------------------------------------------------------------------------

TEST(ReleaseVersions, OfferedVersionIsNewerOnlyWhenItReadsAndIsGreater) {
  struct Case {
    std::string_view offered;
    bool newer;
  };
  const Case cases[] = {
      {"0.6.1", false},     {"0.6.1.0", false},
      {"0.6", false},       {"0.6.10", true},
      {"0.7", true},        {"1.0.0", true},
      {"v0.7.0", true},     {" 0.7.0 ", true},
      {"0.7.0-beta", true}, {"0.7.0+7", true},
      {"V0.7.0", false},    {"0.7.x", false},
      {"0.7.", false},      {"", false},
      {"-1", false},        {"99999999999999999999.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.offered, "0.6.1"), c.newer) << "offered \"" << c.offered << "\"";
  }
  EXPECT_EQ(parse_version_numbers("vv1.2"), (std::vector<std::uint64_t>{1, 2}));
}

TEST(ReleaseEndpointRule, OnlyHttpsOrALoopbackAddressIsUsed) {
  EXPECT_TRUE(is_acceptable_endpoint("https://releases.example.org"));
  EXPECT_TRUE(is_acceptable_endpoint("http://127.0.0.1:8080/x"));
  EXPECT_TRUE(is_acceptable_endpoint("http://localhost:1"));
  EXPECT_FALSE(is_acceptable_endpoint("http://releases.example.org"));
  EXPECT_FALSE(is_acceptable_endpoint("http://127.0.0.1.example.org"));
  EXPECT_FALSE(is_acceptable_endpoint("ftp://127.0.0.1"));
  EXPECT_FALSE(is_acceptable_endpoint("https://"));
  EXPECT_TRUE(built_in_release_endpoint().base.starts_with("https://"));
}

TEST(ReleaseSignature, CoversVersionPlatformSizeAndDigest) {
  const SigningKey key;
  const SigningKey other;
  const std::string digest = hex_of("archive");
  const std::string signature =
      key.sign_base64(release_signing_text("0.7.0", kPlatformKey, 7, digest));
  const std::string public_key = key.public_key_base64();

  Latest latest;
  latest.version = "0.7.0";
  latest.files[std::string(kPlatformKey)] = Artifact{std::nullopt, std::nullopt, 7, digest};
  latest.signature = signature;
  EXPECT_TRUE(verify_release_signature(latest, public_key));

  // The digest in upper case is the same digest.
  Latest upper = latest;
  for (char& c : upper.files[std::string(kPlatformKey)].sha256)
    c = static_cast<char>(std::toupper(c));
  EXPECT_TRUE(verify_release_signature(upper, public_key));

  auto refused = [&](Latest changed, std::string_view key_text) {
    auto r = verify_release_signature(changed, key_text);
    return !r && r.error().message == "update signature invalid";
  };
  Latest v = latest;
  v.version = "0.7.1";
  EXPECT_TRUE(refused(v, public_key)) << "another version";
  Latest build_version = latest;
  build_version.files[std::string(kPlatformKey)].version = "9.0.0";
  EXPECT_TRUE(refused(build_version, public_key)) << "the build's own version is the one signed";
  Latest size = latest;
  size.files[std::string(kPlatformKey)].size = 8;
  EXPECT_TRUE(refused(size, public_key)) << "another size";
  Latest sha = latest;
  sha.files[std::string(kPlatformKey)].sha256 = hex_of("other");
  EXPECT_TRUE(refused(sha, public_key)) << "another digest";
  Latest platform = latest;
  platform.files.clear();
  platform.files["windows-x64"] = latest.files[std::string(kPlatformKey)];
  EXPECT_TRUE(refused(platform, public_key)) << "signed for another platform";
  Latest missing = latest;
  missing.signature.reset();
  EXPECT_TRUE(refused(missing, public_key)) << "no signature";
  Latest garbage = latest;
  garbage.signature = "not base64!";
  EXPECT_TRUE(refused(garbage, public_key));
  EXPECT_TRUE(refused(latest, other.public_key_base64())) << "another key";
  EXPECT_TRUE(refused(latest, "")) << "no key built in";
}

// ---------------------------------------------------------------------------------------------

class ReleaseArchive : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = vorn::testing::make_temp_folder("archive"); }
  void TearDown() override { fs::remove_all(dir_); }

  Result<void> extract(const std::vector<ArchiveEntry>& entries, std::string name = "r.tar.gz") {
    write_release_archive(dir_ / name, entries);
    return extract_update_archive(dir_ / name, dir_ / "staging" / "unpacked");
  }

  fs::path dir_;
};

TEST_F(ReleaseArchive, RestoresModeBitsAndFindsTheReleaseRoot) {
  for (const std::string name : {"r.tar.gz", "r.zip"}) {
    fs::remove_all(dir_ / "staging");
    ASSERT_TRUE(extract({special_entry(Kind::Folder, "VornPdf-0.7.0/"),
                         file_entry("VornPdf-0.7.0/vornpdf", std::string(kNewProgram), 0755),
                         file_entry("VornPdf-0.7.0/a/./c.txt", "c", 0640),
                         file_entry("VornPdf-0.7.0/models/m.txt", "m")},
                        name))
        << name;
    const fs::path root = dir_ / "staging" / "unpacked" / "VornPdf-0.7.0";
    EXPECT_EQ(mode_of(root / "vornpdf"), 0755) << name;
    EXPECT_EQ(mode_of(root / "a" / "c.txt"), 0640) << name;
    EXPECT_EQ(read_file(root / "a" / "c.txt"), "c") << name;
    EXPECT_EQ(find_unpacked_release_root(dir_ / "staging" / "unpacked", kExeName), root) << name;
  }
}

TEST_F(ReleaseArchive, RefusesLinksDevicesAndNamesOutsideTheFolder) {
  // Somewhere of this run's own, outside the folder the archive unpacks into.
  const fs::path outside = vorn::testing::make_temp_folder("outside") / "outside.txt";
  struct Case {
    const char* what;
    ArchiveEntry entry;
    std::string_view message;
  };
  const Case cases[] = {
      {"symbolic link", special_entry(Kind::Symlink, "VornPdf/escape", "/etc"),
       "symbolic link entry"},
      {"hard link", special_entry(Kind::Hardlink, "VornPdf/hard", "VornPdf/vornpdf"),
       "hard link entry"},
      {"device", special_entry(Kind::CharDevice, "VornPdf/null"), "not a plain file or folder"},
      {"parent name", file_entry("../outside.txt", "x"), "leaves the folder"},
      {"parent inside", file_entry("VornPdf/../../outside.txt", "x"), "leaves the folder"},
      {"absolute name", file_entry(outside.string(), "x"), "absolute entry name"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "staging");
    auto r = extract({file_entry("VornPdf/vornpdf", std::string(kNewProgram), 0755), c.entry});
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos)
        << c.what << ": " << r.error().message;
    EXPECT_FALSE(fs::exists(dir_ / "outside.txt")) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "staging" / "outside.txt")) << c.what;
  }
  EXPECT_FALSE(fs::exists(outside));
  fs::remove_all(outside.parent_path());
}

TEST_F(ReleaseArchive, LayoutNeedsOneFolderWithAnExecutableProgram) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> entries;
  };
  const Case cases[] = {
      {"files at the top", {file_entry("vornpdf", "x", 0755), file_entry("b.txt", "b")}},
      {"two folders", {file_entry("A/vornpdf", "x", 0755), file_entry("B/vornpdf", "x", 0755)}},
      {"program is a folder", {file_entry("A/vornpdf/x", "x", 0755)}},
      {"exec bit missing", {file_entry("A/vornpdf", "x", 0644)}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "staging");
    ASSERT_TRUE(extract(c.entries)) << c.what;
    EXPECT_EQ(find_unpacked_release_root(dir_ / "staging" / "unpacked", kExeName), std::nullopt)
        << c.what;
  }
}

// ---------------------------------------------------------------------------------------------

// An installed copy (a folder with the program, a "models" folder and a file of the release),
// a release endpoint on 127.0.0.1 and a key pair for signing.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("selfupdate");
    www_ = dir_ / "www";
    install_ = dir_ / "VornPdf";
    data_ = dir_ / "data";
    fs::create_directories(www_);
    fs::create_directories(install_ / "models");
    fs::create_directories(data_);
    write_file(install_ / "models" / "old-model.txt", "old model");
    write_file(install_ / "readme.txt", "old readme");
    write_file(install_ / kExeName, kOldProgram);
    fs::permissions(install_ / kExeName, static_cast<fs::perms>(0755));
    server_.emplace(www_, dir_ / "requests.log");
    (void)take_pending_update();
  }
  void TearDown() override {
    release_update_folder_lock();
    server_.reset();
    fs::remove_all(dir_);
  }

  std::vector<ArchiveEntry> good_release(std::string_view program = kNewProgram) const {
    return {file_entry("VornPdf-0.7.0/vornpdf", std::string(program), 0755),
            file_entry("VornPdf-0.7.0/models/new-model.txt", "new model"),
            file_entry("VornPdf-0.7.0/readme.txt", "new readme")};
  }

  struct Publish {
    std::string version;
    std::optional<std::string> sha256;  // what the manifest claims; the real digest when none
    bool sign;
    const SigningKey* signer;  // the fixture's key when none
  };
  static Publish normal() { return {"0.7.0", std::nullopt, true, nullptr}; }
  static Publish unsigned_release() { return {"0.7.0", std::nullopt, false, nullptr}; }
  static Publish signed_by(const SigningKey& key) { return {"0.7.0", std::nullopt, true, &key}; }
  static Publish claiming(std::string sha) { return {"0.7.0", std::move(sha), true, nullptr}; }
  static Publish version(std::string v) { return {std::move(v), std::nullopt, true, nullptr}; }

  // Writes the archive under "dl/" and a signed "latest.json" that offers it.
  std::string publish(const std::vector<ArchiveEntry>& entries, Publish how = normal()) {
    const std::string name = "VornPdf-" + how.version + "-linux-x86_64.tar.gz";
    write_release_archive(www_ / "dl" / name, entries);
    const std::string archive = read_file(www_ / "dl" / name);
    const std::string sha = how.sha256.value_or(hex_of(archive));
    nlohmann::json manifest = {{"version", how.version},
                               {"files",
                                {{std::string(kPlatformKey),
                                  {{"size", archive.size()}, {"sha256", sha}, {"name", name}}}}}};
    if (how.sign) {
      const SigningKey& signer = how.signer ? *how.signer : key_;
      manifest["signature"] =
          signer.sign_base64(release_signing_text(how.version, kPlatformKey, archive.size(), sha));
    }
    write_file(www_ / "latest.json", manifest.dump());
    return name;
  }

  InstallRequest request(std::string_view rules = "-") {
    InstallRequest r;
    r.endpoint = ReleaseEndpoint{server_->base(rules)};
    r.running_version = "0.6.1";
    r.executable = install_ / kExeName;
    r.trust.public_key = key_.public_key_base64();
    r.trust.timeouts = vorn::testing::loopback_download_timeouts();
    r.download_timeouts = vorn::testing::loopback_download_timeouts();
    r.on_progress = [this](std::uint64_t done, std::uint64_t total) {
      progress_.emplace_back(done, total);
    };
    return r;
  }

  Result<PendingUpdate> install(std::string_view rules = "-") {
    auto ticket = begin_update_install();
    if (!ticket) return std::unexpected(ticket.error());
    return run_update_install(request(rules), *ticket);
  }

  std::vector<std::string> archive_requests() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) {
      if (r.path.find("/dl/") != std::string::npos) out.push_back(r.range);
    }
    return out;
  }

  fs::path dir_, www_, install_, data_;
  std::optional<LoopbackServer> server_;
  SigningKey key_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

TEST_F(SelfUpdate, CheckReportsASignedNewerReleaseAndRefusesAForgedOne) {
  publish(good_release());
  const ReleaseTrust trust{key_.public_key_base64(), vorn::testing::loopback_download_timeouts()};
  const ReleaseEndpoint endpoint{server_->base()};

  auto newer = fetch_release_manifest(endpoint, "0.6.1", trust);
  ASSERT_TRUE(std::holds_alternative<NewerRelease>(newer));
  EXPECT_EQ(std::get<NewerRelease>(newer).latest.version, "0.7.0");
  EXPECT_EQ(server_->requests().back().path, "/-/latest.json?v=0.6.1&p=linux-x86_64");
  EXPECT_TRUE(
      std::holds_alternative<NoNewerRelease>(fetch_release_manifest(endpoint, "0.7.0", trust)));

  const SigningKey stranger;
  publish(good_release(), signed_by(stranger));
  auto forged = fetch_release_manifest(endpoint, "0.6.1", trust);
  ASSERT_TRUE(std::holds_alternative<CheckFailed>(forged));
  EXPECT_EQ(std::get<CheckFailed>(forged).message, "update signature invalid");

  // A copy without a built-in key still learns that a release exists (for the manual download).
  EXPECT_TRUE(std::holds_alternative<NewerRelease>(
      fetch_release_manifest(endpoint, "0.6.1", ReleaseTrust{"", trust.timeouts})));

  auto missing =
      fetch_release_manifest(ReleaseEndpoint{server_->base("status=404")}, "0.6.1", trust);
  ASSERT_TRUE(std::holds_alternative<CheckFailed>(missing));
  EXPECT_EQ(std::get<CheckFailed>(missing).message, "HTTP 404");

  auto plain =
      fetch_release_manifest(ReleaseEndpoint{"http://releases.example.org"}, "0.6.1", trust);
  EXPECT_TRUE(std::holds_alternative<CheckFailed>(plain));
}

TEST_F(SelfUpdate, InstallLocationNeedsAModelsFolderAndAWritableFolder) {
  EXPECT_TRUE(check_self_update_supported(install_ / kExeName, key_.public_key_base64()));
  EXPECT_FALSE(check_self_update_supported(install_ / kExeName, "")) << "no key built in";
  fs::remove_all(install_ / "models");
  write_file(install_ / "models", "a file, not a folder");
  auto located = locate_install_folder(install_ / kExeName);
  ASSERT_FALSE(located);
  EXPECT_EQ(located.error().message, "this copy was not installed from a release archive");
  EXPECT_FALSE(check_self_update_supported(install_ / kExeName, key_.public_key_base64()));
}

TEST_F(SelfUpdate, GoodReleaseIsDownloadedWithResumeUnpackedAndSwappedIn) {
  // Big enough that the manifest (under 1000 bytes) passes whole where the archive is cut.
  auto entries = good_release();
  entries.push_back(file_entry("VornPdf-0.7.0/data.bin", vorn::testing::random_bytes(300000, 7)));
  const std::string name = publish(entries);
  write_file(install_ / kInstalledListName, "readme.txt\nvornpdf\ngone/stale.txt\n../outside");
  write_file(install_ / "gone" / "stale.txt", "stale");
  const std::uint64_t size = fs::file_size(www_ / "dl" / name);

  // The first answer breaks off after 100000 bytes; the second attempt resumes from there.
  auto plan = install("cut=100000x1");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(archive_requests(), (std::vector<std::string>{"-", "bytes=100000-"}));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), std::make_pair(size, size));
  EXPECT_EQ(plan->install_folder, fs::canonical(install_));
  EXPECT_EQ(plan->executable, fs::canonical(install_) / kExeName);
  EXPECT_EQ(plan->release_root, fs::canonical(install_) / ".update" / "unpacked" / "VornPdf-0.7.0");
  EXPECT_FALSE(fs::exists(install_ / ".update" / name)) << "the archive is deleted once unpacked";

  ASSERT_TRUE(apply_staged_update(*plan));
  EXPECT_EQ(read_file(install_ / kExeName), kNewProgram);
  EXPECT_EQ(mode_of(install_ / kExeName), 0755);
  EXPECT_EQ(read_file(install_ / "readme.txt"), "new readme");
  EXPECT_EQ(read_file(install_ / "models" / "new-model.txt"), "new model");
  EXPECT_EQ(read_file(install_ / "models" / "old-model.txt"), "old model") << "not ours to remove";
  EXPECT_FALSE(fs::exists(install_ / "gone")) << "a stale file and its emptied folder go";
  EXPECT_EQ(read_file(install_ / kOldFolderName / "gone" / "stale.txt"), "stale");
  EXPECT_EQ(read_file(install_ / kOldFolderName / kExeName), kOldProgram);
  EXPECT_EQ(read_file(install_ / kInstalledListName),
            "data.bin\nmodels/new-model.txt\nreadme.txt\nvornpdf");
  EXPECT_FALSE(fs::exists(install_ / kStagingFolderName));
  EXPECT_FALSE(fs::exists(install_ / kSwapJournalName));
  EXPECT_EQ(run_program(install_ / kExeName, {}), std::make_pair(0, std::string("new\n")));

  // The next start (another process, without this one's lock) clears what the swap moved aside.
  release_update_folder_lock();
  const LeftoverReport report = remove_update_leftovers(install_, data_);
  EXPECT_FALSE(report.rolled_back);
  EXPECT_FALSE(report.error);
  EXPECT_FALSE(fs::exists(install_ / kOldFolderName));
  EXPECT_FALSE(fs::exists(data_ / kUpdateErrorFileName));
}

TEST_F(SelfUpdate, EveryRefusedReleaseLeavesTheInstallationAsItWas) {
  const auto before = snapshot(install_);
  const SigningKey stranger;
  struct Case {
    const char* what;
    std::function<void()> publish_it;
    std::string message;
    bool downloads;  // whether the archive may be requested at all
  };
  std::vector<Case> cases = {
      {"unsigned", [&] { publish(good_release(), unsigned_release()); }, "update signature invalid",
       false},
      {"signed by another key", [&] { publish(good_release(), signed_by(stranger)); },
       "update signature invalid", false},
      {"wrong digest", [&] { publish(good_release(), claiming(hex_of("something else"))); },
       "the download does not match its SHA-256 checksum", true},
      {"symbolic link entry",
       [&] {
         auto entries = good_release();
         entries.push_back(special_entry(Kind::Symlink, "VornPdf-0.7.0/link", "/etc/passwd"));
         publish(entries);
       },
       "cannot unpack VornPdf-0.7.0-linux-x86_64.tar.gz: symbolic link entry VornPdf-0.7.0/link is "
       "not allowed",
       true},
      {"parent name",
       [&] {
         auto entries = good_release();
         entries.push_back(file_entry("../../escaped.txt", "x"));
         publish(entries);
       },
       "cannot unpack VornPdf-0.7.0-linux-x86_64.tar.gz: entry name ../../escaped.txt leaves the "
       "folder",
       true},
      {"absolute name",
       [&] {
         auto entries = good_release();
         entries.push_back(file_entry(dir_.string() + "/escaped.txt", "x"));
         publish(entries);
       },
       "cannot unpack VornPdf-0.7.0-linux-x86_64.tar.gz: absolute entry name", true},
      {"exec bit missing",
       [&] { publish({file_entry("VornPdf-0.7.0/vornpdf", std::string(kNewProgram), 0644)}); },
       "VornPdf-0.7.0-linux-x86_64.tar.gz does not have the expected layout", true},
      {"same version", [&] { publish(good_release(), version("0.6.1")); }, "already up to date",
       false},
      {"version with letters", [&] { publish(good_release(), version("v0.7.0")); },
       "unexpected version v0.7.0", false},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "requests.log");
    c.publish_it();
    auto plan = install();
    ASSERT_FALSE(plan) << c.what;
    EXPECT_TRUE(plan.error().message.starts_with(c.message))
        << c.what << ": " << plan.error().message;
    EXPECT_EQ(snapshot(install_), before) << c.what;
    EXPECT_FALSE(fs::exists(install_ / kStagingFolderName / kUnpackedFolderName)) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt")) << c.what;
    if (!c.downloads) {
      EXPECT_TRUE(archive_requests().empty()) << c.what;
    }
    EXPECT_FALSE(has_pending_update());
  }
}

TEST_F(SelfUpdate, ASecondInstallIsRefusedWhileOneRuns) {
  publish(good_release());
  std::promise<void> downloading;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto r = request();
  bool first_report = true;
  r.on_progress = [&](std::uint64_t, std::uint64_t) {
    if (!std::exchange(first_report, false)) return;
    downloading.set_value();
    released.wait();
  };
  auto ticket = begin_update_install();
  ASSERT_TRUE(ticket);
  auto first = std::async(std::launch::async, [&, t = std::move(*ticket)]() mutable {
    return run_update_install(r, t);
  });
  downloading.get_future().wait();
  auto second = begin_update_install();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "another update is already being installed");
  release.set_value();
  auto plan = first.get();
  EXPECT_TRUE(plan) << plan.error().message;
  EXPECT_TRUE(begin_update_install()) << "the next install may start once the first is done";
}

TEST_F(SelfUpdate, StagingFolderClearingNeverFollowsLinks) {
  publish(good_release());
  const fs::path outside = dir_ / "outside";
  write_file(outside / "precious.txt", "keep me");
  fs::create_directories(install_ / kStagingFolderName);
  fs::create_directory_symlink(outside, install_ / kStagingFolderName / "old-unpacked");
  write_file(install_ / kStagingFolderName / "junk.bin", "junk");
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
  EXPECT_FALSE(fs::exists(install_ / kStagingFolderName / "junk.bin"));
  EXPECT_FALSE(fs::is_symlink(install_ / kStagingFolderName / "old-unpacked"));

  // The staging folder itself as a link to elsewhere is replaced, not written through.
  fs::remove_all(install_ / kStagingFolderName);
  fs::create_directory_symlink(outside, install_ / kStagingFolderName);
  ASSERT_TRUE(install());
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "precious.txt");
  EXPECT_FALSE(fs::is_symlink(install_ / kStagingFolderName));
}

// A swap killed after k moves leaves the journal; the next start puts every file back.
TEST_F(SelfUpdate, SwapKilledHalfWayIsUndoneAtTheNextStart) {
  publish(good_release());
  write_file(install_ / kInstalledListName, "readme.txt\nvornpdf\ngone/stale.txt");
  write_file(install_ / "gone" / "stale.txt", "stale");
  auto plan = install();
  ASSERT_TRUE(plan) << plan.error().message;
  const auto before = snapshot(install_);
  // Staged: vornpdf, models/new-model.txt, readme.txt; replaced: vornpdf, readme.txt; stale: one.
  const std::size_t total_moves = 6;
  const fs::path staged_copy = dir_ / "staged-copy";
  fs::copy(install_ / kStagingFolderName, staged_copy, fs::copy_options::recursive);

  for (std::size_t kill_after = 0; kill_after <= total_moves; ++kill_after) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (kill_after == 0) {
        // Killed once the journal is written, before the first move.
        (void)apply_staged_update(*plan, [](std::size_t) { ::kill(::getpid(), SIGKILL); });
      } else {
        (void)apply_staged_update(*plan, [&](std::size_t done) {
          if (done == kill_after) ::kill(::getpid(), SIGKILL);
        });
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // After the last move the journal is still there: a kill then is undone as well.
    ASSERT_TRUE(WIFSIGNALED(status)) << kill_after;
    ASSERT_TRUE(fs::exists(install_ / kSwapJournalName)) << kill_after;
    // The program's path is never empty, whatever moment the swap stopped at.
    const std::string program = read_file(install_ / kExeName);
    EXPECT_TRUE(program == kOldProgram || program == kNewProgram) << kill_after;

    fs::remove(data_ / kUpdateErrorFileName);
    release_update_folder_lock();
    const LeftoverReport report = remove_update_leftovers(install_, data_);
    EXPECT_TRUE(report.rolled_back) << kill_after;
    EXPECT_FALSE(report.error) << kill_after;
    EXPECT_EQ(read_file(data_ / kUpdateErrorFileName), kInterruptedSwapMessage);
    EXPECT_EQ(snapshot(install_), before) << "after a kill at move " << kill_after;
    EXPECT_FALSE(fs::exists(install_ / kOldFolderName));
    EXPECT_FALSE(fs::exists(install_ / kSwapJournalName));
    EXPECT_EQ(run_program(install_ / kExeName, {}), std::make_pair(0, std::string("old\n")));

    // Stage the same release again for the next round.
    fs::copy(staged_copy, install_ / kStagingFolderName, fs::copy_options::recursive);
  }
}

TEST_F(SelfUpdate, FailedSwapIsRolledBackAndTheOldProgramIsRelaunched) {
  auto entries = good_release();
  entries.push_back(file_entry("VornPdf-0.7.0/tools/helper.txt", "helper"));
  publish(entries);
  auto plan = install();
  ASSERT_TRUE(plan) << plan.error().message;
  // "tools" is a file in the installation, so the release's tools/helper.txt cannot be placed.
  write_file(install_ / "tools", "a file in the way");
  const auto before = snapshot(install_);
  const auto identity = platform::read_file_identity(plan->executable);

  auto applied = apply_staged_update(*plan);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find("tools"), std::string::npos) << applied.error().message;
  auto after = snapshot(install_);
  std::erase_if(after, [](const auto& e) { return e.first.starts_with(".update-old"); });
  auto expected = before;
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(fs::exists(install_ / kSwapJournalName));
  EXPECT_EQ(choose_relaunch(*plan, false, identity), plan->executable);
  EXPECT_EQ(run_program(*choose_relaunch(*plan, false, identity), {}).second, "old\n");

  // When the previous program is not back at its path, nothing is started.
  // (A link elsewhere keeps the old file alive, so its inode number cannot be handed out again.)
  fs::create_hard_link(plan->executable, dir_ / "old-program");
  write_file(dir_ / "other-program", kNewProgram);
  fs::rename(dir_ / "other-program", plan->executable);
  EXPECT_EQ(choose_relaunch(*plan, false, identity), std::nullopt);
  EXPECT_EQ(choose_relaunch(*plan, true, identity), plan->executable);
}

TEST_F(SelfUpdate, AnotherStartLeavesTheFilesOfAnInstallInProgressAlone) {
  publish(good_release());
  ASSERT_TRUE(install());  // this process now holds the folder's update lock
  const LeftoverReport report = remove_update_leftovers(install_, data_);
  EXPECT_FALSE(report.rolled_back);
  EXPECT_TRUE(fs::exists(install_ / kStagingFolderName / kUnpackedFolderName));
  release_update_folder_lock();
  remove_update_leftovers(install_, data_);
  EXPECT_FALSE(fs::exists(install_ / kStagingFolderName));
}

TEST_F(SelfUpdate, ExitSequenceWithoutAPlanDoesNothing) {
  EXPECT_FALSE(run_update_exit_sequence(data_));
  EXPECT_FALSE(fs::exists(data_ / kUpdateErrorFileName));
}

TEST(UpdateManifestLines, OnlyPlainRelativePathsAreEntries) {
  struct Case {
    std::string_view line;
    std::optional<std::string> entry;
  };
  const Case cases[] = {
      {"  tools/a.so  ", "tools/a.so"},
      {"a/./b", "a/./b"},
      {"../x", std::nullopt},
      {"/x", std::nullopt},
      {"\\x", std::nullopt},
      {"./x", std::nullopt},
      {".update/y", std::nullopt},
      {".update-old/y", std::nullopt},
      {".update-manifest", std::nullopt},
      {".update-journal", std::nullopt},
      {"a/../b", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_manifest_line(c.line), c.entry) << c.line;
}

// The real program started on a swap that was killed after its last move: its start-up step
// undoes the swap and hands over to the previous program, which is back at the path.
TEST_F(SelfUpdate, StartAfterAKilledSwapRunsThePreviousProgram) {
  const fs::path root = install_ / kStagingFolderName / kUnpackedFolderName / "VornPdf-0.7.0";
  fs::create_directories(root);
  std::error_code ec;
  fs::create_hard_link(VORN_EXE_PATH, root / kExeName, ec);
  if (ec) fs::copy_file(VORN_EXE_PATH, root / kExeName);
  const PendingUpdate plan{fs::canonical(install_), fs::canonical(root),
                           fs::canonical(install_) / kExeName};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)apply_staged_update(plan, [](std::size_t done) {
      if (done == 2) ::kill(::getpid(), SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_NE(read_file(install_ / kExeName), kOldProgram) << "the new program is at the path";

  vorn::testing::ScopedEnv env;
  env.set("HOME", (dir_ / "home").string());
  env.set("XDG_DATA_HOME", data_.string());
  env.set("QT_QPA_PLATFORM", "offscreen");
  // The GUI mode; the time limit only guards against a start that does not hand over.
  const auto [code, output] =
      run_program("/usr/bin/timeout", {"60", (install_ / kExeName).string()});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(output, "old\n");
  EXPECT_EQ(read_file(install_ / kExeName), kOldProgram);
  EXPECT_FALSE(fs::exists(install_ / kSwapJournalName));
  EXPECT_FALSE(fs::exists(install_ / kOldFolderName));
  EXPECT_EQ(read_file(data_ / "VornPdf" / kUpdateErrorFileName), kInterruptedSwapMessage);
}

// The whole road with the real program: an installed copy of the built executable is updated to
// a release that carries the executable too, and the swapped-in program runs.
TEST_F(SelfUpdate, RealProgramStartsAfterTheSwap) {
  fs::remove(install_ / kExeName);
  std::error_code ec;
  fs::create_hard_link(VORN_EXE_PATH, install_ / kExeName, ec);
  if (ec) fs::copy_file(VORN_EXE_PATH, install_ / kExeName);
  // Other test runs share the disk: without debug information the program is a third of its
  // size, and on a nearly full disk the test does not start at all.
  struct statvfs disk;
  if (::statvfs(dir_.c_str(), &disk) == 0 && disk.f_bavail * disk.f_frsize < (1ull << 30)) {
    // A CI machine has the room: a full disk there is a broken setup, not a pass.
    VORN_SKIP_UNLESS_CI() << "less than 1 GiB free for the release archive and its unpacked copy";
  }
  const fs::path stripped = dir_ / "stripped-vornpdf";
  ArchiveEntry program = file_entry("VornPdf-0.7.0/vornpdf", "", 0755);
  program.source =
      run_program("/usr/bin/objcopy", {"--strip-all", VORN_EXE_PATH, stripped.string()}).first == 0
          ? stripped
          : fs::path(VORN_EXE_PATH);
  const std::string name =
      publish({program, file_entry("VornPdf-0.7.0/models/new-model.txt", "new model")});
  fs::remove(stripped);
  const std::uint64_t cut = fs::file_size(www_ / "dl" / name) / 2;

  auto plan = install("cut=" + std::to_string(cut) + "x1");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(archive_requests(),
            (std::vector<std::string>{"-", "bytes=" + std::to_string(cut) + "-"}));
  const auto old_identity = platform::read_file_identity(install_ / kExeName);
  store_pending_update(*plan);
  EXPECT_TRUE(has_pending_update());
  auto taken = take_pending_update();
  ASSERT_TRUE(taken);
  ASSERT_TRUE(apply_staged_update(*taken));
  EXPECT_NE(platform::read_file_identity(install_ / kExeName), old_identity);

  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  vorn::testing::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir_ / "xdg").string());
  EXPECT_EQ(run_program(install_ / kExeName, {"--bench-index", empty.string()}).first, 0);
}

}  // namespace
}  // namespace vorn::update
