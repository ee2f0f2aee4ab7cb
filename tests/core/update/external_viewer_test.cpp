#include "core/update/external_viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "support/files.h"

namespace vorn::update {
namespace {

namespace fs = std::filesystem;
using config::ExternalViewerMode;
using vorn::testing::read_file;
using vorn::testing::write_file;

// A stand-in viewer: writes its own name and every argument it got, each followed by a NUL,
// into the file named by VORN_FAKE_VIEWER_OUT (whole, through a rename).
// (PATH holds only the fakes, so the script calls nothing but shell built-ins and /bin/mv.)
constexpr std::string_view kRecorder =
    "#!/bin/sh\n"
    "out=\"$VORN_FAKE_VIEWER_OUT\"\n"
    "{ printf '%s\\0' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
    " > \"$out.tmp\"\n"
    "/bin/mv \"$out.tmp\" \"$out\"\n";

class ExternalViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("viewer");
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    out_ = dir_ / "argv";
    ::setenv("VORN_FAKE_VIEWER_OUT", out_.c_str(), 1);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  fs::path install_fake(std::string_view name) {
    const fs::path program = bin_ / name;
    write_file(program, kRecorder);
    fs::permissions(program, static_cast<fs::perms>(0755));
    return program;
  }

  // The program name and arguments the fake viewer recorded; waits for it to finish writing.
  std::vector<std::string> recorded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> out;
    std::string text = read_file(out_);
    fs::remove(out_);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        out.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }

  fs::path dir_, bin_, out_;
  std::string saved_path_;
};

TEST(ViewerCommand, TemplateIsSplitBeforeThePlaceholdersAreFilledIn) {
  const std::string path = "/home/u/My PDFs/a b.pdf";
  struct Case {
    std::string_view templ;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {R"(-page {page} "{path}")", {"-page", "12", path}},
      {"", {path}},
      {"--view {page}", {"--view", "12", path}},
      {"--file={path}", {"--file=" + path}},
      {R"("")", {"", path}},
      {R"("-page {page})", {"-page 12", path}},
      {R"('it"s')", {"it\"s", path}},
      {R"(a"b c"'d')", {"ab cd", path}},
      {R"("C:\x\" {path})", {"C:\\x\\", path}},
      {"{PATH}", {"{PATH}", path}},
      {"  -a\u00a0-b\t{page}  ", {"-a", "-b", "12", path}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_viewer_command(c.templ, path, 12), c.args) << c.templ;
  }
  EXPECT_EQ(build_viewer_command("{page}", path, 0), (std::vector<std::string>{"1", path}));
  // "{page}" is filled in before "{path}", so one inside the file name stays.
  EXPECT_EQ(build_viewer_command("{path}", "/x/{page}.pdf", 3),
            (std::vector<std::string>{"/x/{page}.pdf"}));
}

TEST_F(ExternalViewer, HostileFileNamesAndTemplatesArriveAsSeparateArguments) {
  const fs::path viewer = install_fake("myviewer");
  struct Case {
    std::string file_name;
    std::string_view templ;
    std::vector<std::string> args;  // after the program name; "P" stands for the path
  };
  const Case cases[] = {
      {R"(a"; rm -rf ~; ".pdf)", "", {"P"}},
      {R"(a"; rm -rf ~; ".pdf)", R"(--page={page} "{path}")", {"--page=4", "P"}},
      {"$(touch pwned).pdf", "-p {page} {path}", {"-p", "4", "P"}},
      {"`touch pwned` & x.pdf", "'{path}' ; touch pwned", {"P", ";", "touch", "pwned"}},
      {"two\nlines.pdf", "--file={path}", {"--file=P"}},
      {"it's {page}.pdf", "{path} {page}", {"P", "4"}},
  };
  for (const Case& c : cases) {
    const fs::path pdf = dir_ / c.file_name;
    write_file(pdf, "%PDF");
    ASSERT_TRUE(
        open_in_external_viewer(ExternalViewerMode::Custom, viewer.string(), c.templ, pdf, 4))
        << c.file_name;
    std::vector<std::string> expected{"myviewer"};
    for (const std::string& arg : c.args) {
      std::string a = arg;
      if (auto at = a.find('P'); at != std::string::npos && (a == "P" || a.ends_with("=P"))) {
        a.replace(at, 1, pdf.string());
      }
      expected.push_back(a);
    }
    EXPECT_EQ(recorded(), expected) << c.file_name << " with " << c.templ;
  }
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ExternalViewer, CustomViewerPathIsTrimmedAndNeverFallsBack) {
  install_fake("xdg-open");
  const fs::path viewer = install_fake("myviewer");
  const fs::path pdf = dir_ / "a.pdf";
  write_file(pdf, "%PDF");

  auto empty = open_in_external_viewer(ExternalViewerMode::Custom, "   ", "", pdf, 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, ViewerFailure::Kind::InvalidInput);
  EXPECT_EQ(empty.error().message, "No custom PDF viewer configured");

  ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::Custom, "  " + viewer.string() + " ", "",
                                      pdf, 1));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"myviewer", pdf.string()}));
  // A bare name is found on PATH.
  ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::Custom, "myviewer", "-p {page}", pdf, 2));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"myviewer", "-p", "2", pdf.string()}));

  auto missing =
      open_in_external_viewer(ExternalViewerMode::Custom, (dir_ / "nope").string(), "", pdf, 1);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos)
      << missing.error().message;
  EXPECT_FALSE(fs::exists(out_)) << "the system handler is not tried for a custom viewer";
}

TEST_F(ExternalViewer, DetectedViewersAreStartedAtThePageInOrderOfPreference) {
  const fs::path pdf = dir_ / "My PDFs" / "b c.pdf";
  write_file(pdf, "%PDF");
  struct Case {
    std::string_view program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"evince", {"evince", "--page-index=7", pdf.string()}},
      {"okular", {"okular", "-p", "7", pdf.string()}},
      {"zathura", {"zathura", "-P", "7", pdf.string()}},
      {"atril", {"atril", "--page-index=7", pdf.string()}},
  };
  for (const Case& c : cases) install_fake(c.program);
  install_fake("xdg-open");
  // With all of them installed the first is used; removing it reveals the next.
  for (const Case& c : cases) {
    ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::AutoDetect, "", "", pdf, 7))
        << c.program;
    EXPECT_EQ(recorded(), c.args);
    fs::remove(bin_ / c.program);
  }
  // A viewer that fails to start is passed over for the next one.
  install_fake("okular");
  write_file(bin_ / "evince", "#!/nonexistent/interpreter\n");
  fs::permissions(bin_ / "evince", static_cast<fs::perms>(0755));
  ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::AutoDetect, "", "", pdf, 7));
  EXPECT_EQ(recorded(), cases[1].args);
  fs::remove(bin_ / "evince");
  fs::remove(bin_ / "okular");
  // No page-jumping viewer left: the system handler opens the file, without the page.
  ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::AutoDetect, "", "", pdf, 7));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"xdg-open", pdf.string()}));
  ASSERT_TRUE(open_in_external_viewer(ExternalViewerMode::SystemDefault, "", "", pdf, 7));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"xdg-open", pdf.string()}));

  fs::remove(bin_ / "xdg-open");
  auto none = open_in_external_viewer(ExternalViewerMode::AutoDetect, "", "", pdf, 7);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ViewerFailure::Kind::Other);
}

TEST_F(ExternalViewer, DetectionSkipsFilesThatCannotRun) {
  write_file(bin_ / "evince", "not executable");
  install_fake("okular");
  auto found = find_detected_viewer(bin_.string(), "/x.pdf", 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, bin_ / "okular");
  EXPECT_EQ(found->args, (std::vector<std::string>{"-p", "1", "/x.pdf"}));
  EXPECT_EQ(find_detected_viewer("", "/x.pdf", 1), std::nullopt);
}

TEST_F(ExternalViewer, RevealFallsBackToOpeningTheFolder) {
  install_fake("xdg-open");
  const fs::path pdf = dir_ / "docs" / "a,b.pdf";
  write_file(pdf, "%PDF");
  // A file manager service that answers: the file is shown through it.
  write_file(bin_ / "dbus-send", std::string(kRecorder) + "exit 0\n");
  fs::permissions(bin_ / "dbus-send", static_cast<fs::perms>(0755));
  ASSERT_TRUE(reveal_in_folder(pdf));
  const auto call = recorded();
  ASSERT_FALSE(call.empty());
  EXPECT_EQ(call.front(), "dbus-send");
  EXPECT_EQ(call.at(call.size() - 2), "array:string:file://" + dir_.string() + "/docs/a%2Cb.pdf");
  // No service: the folder opens.
  write_file(bin_ / "dbus-send", "#!/bin/sh\nexit 1\n");
  ASSERT_TRUE(reveal_in_folder(pdf));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"xdg-open", (dir_ / "docs").string()}));
}

}  // namespace
}  // namespace vorn::update
