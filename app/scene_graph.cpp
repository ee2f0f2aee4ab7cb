#include "app/scene_graph.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/log/log.h"
#include "core/platform/files.h"
#include "core/unicode/unicode.h"

namespace vorn::app {

namespace {

// The renderer of a throw-away OpenGL context; nothing when the platform makes no context, and
// an empty name when the context made cannot name its renderer (then left to Qt Quick's default).
std::optional<std::string> probe_gl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::string();
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

namespace fs = std::filesystem;

// A stable 64-bit hash (FNV-1a), so that the kept file stays short and means the same to every
// build.
std::string fnv1a_hex(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

std::string read_first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Name, size and modification time of a file: a driver update replaces the file.
void add_file(std::ostringstream& out, const fs::directory_entry& entry) {
  std::error_code ec;
  const auto size = entry.file_size(ec);
  const auto time = entry.last_write_time(ec);
  out << entry.path().filename().string() << ':' << size << ':' << time.time_since_epoch().count()
      << ';';
}

}  // namespace

std::string graphics_fingerprint() {
  std::ostringstream out;
  out << "qt " << QT_VERSION_STR << "; platform " << QGuiApplication::platformName().toStdString()
      << "; ";
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "LIBGL_ALWAYS_SOFTWARE",
        "LIBGL_ALWAYS_INDIRECT", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
        "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "QT_XCB_GL_INTEGRATION",
        "QT_OPENGL", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH"}) {
    if (const char* value = std::getenv(name)) out << name << '=' << value << "; ";
  }
  std::error_code ec;
  // The graphics devices and the kernel drivers that serve them.
  std::vector<std::string> devices;
  for (const auto& card : fs::directory_iterator("/sys/class/drm", ec)) {
    const fs::path device = card.path() / "device";
    if (!fs::exists(device / "vendor", ec)) continue;
    devices.push_back(card.path().filename().string() + ' ' + read_first_line(device / "vendor") +
                      ' ' + read_first_line(device / "device") + ' ' +
                      fs::read_symlink(device / "driver", ec).filename().string());
  }
  std::ranges::sort(devices);
  for (const auto& d : devices) out << d << "; ";
  out << read_first_line("/proc/driver/nvidia/version") << "; ";
  // The user-space drivers: the OpenGL vendor libraries (the versioned NVIDIA ones follow the
  // kernel module's version above) and Mesa's per-device drivers.
  std::vector<std::string> files;
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64",
                          "/usr/lib", "/usr/local/lib"}) {
    if (!fs::is_directory(dir, ec)) continue;
    std::ostringstream one;
    for (const char* name : {"libGL.so.1", "libGLX_mesa.so.0", "libGLX_nvidia.so.0",
                             "libEGL_mesa.so.0", "libEGL_nvidia.so.0", "libGLX.so.0"}) {
      const fs::directory_entry entry(fs::path(dir) / name, ec);
      if (entry.exists(ec)) add_file(one, entry);
    }
    for (const auto& driver : fs::directory_iterator(fs::path(dir) / "dri", ec)) {
      add_file(one, driver);
    }
    if (!one.str().empty()) files.push_back(std::string(dir) + '/' + one.str());
  }
  std::ranges::sort(files);
  for (const auto& f : files) out << f;
  return out.str();
}

std::optional<GlProbe> read_kept_probe(const fs::path& file, std::string_view fingerprint) {
  std::ifstream in(file);
  std::string key, kind;
  if (!std::getline(in, key) || key != "fingerprint " + fnv1a_hex(fingerprint)) return std::nullopt;
  if (!std::getline(in, kind)) return std::nullopt;
  if (kind == "no context") return GlProbe();
  if (kind.starts_with("renderer ")) return GlProbe(kind.substr(9));
  return std::nullopt;
}

void keep_probe(const fs::path& file, std::string_view fingerprint, const GlProbe& probe) {
  std::string text = "fingerprint " + fnv1a_hex(fingerprint) + "\n";
  text += probe ? "renderer " + *probe + "\n" : std::string("no context\n");
  (void)platform::write_file_atomically(file, text);
}

bool is_cpu_gl_renderer(std::string_view renderer) {
  const std::string name = unicode::to_lower(renderer);
  // Mesa's rasterisers (llvmpipe, softpipe, the old swrast "Software Rasterizer", OpenSWR) and
  // the fallback adapter of Windows' GPU layer under WSL ("Microsoft Basic Render Driver").
  // Hardware names may mention LLVM (Mesa's radeonsi compiles with it): only these count.
  static constexpr std::array<std::string_view, 4> kMarks{"llvmpipe", "softpipe", "software",
                                                          "basic render driver"};
  if (std::ranges::any_of(kMarks, [&](std::string_view mark) { return name.contains(mark); })) {
    return true;
  }
  return name.starts_with("swr ") || name == "swr";
}

SceneGraph choose_scene_graph(std::optional<std::string_view> gl_renderer) {
  if (!gl_renderer || is_cpu_gl_renderer(*gl_renderer)) return SceneGraph::Software;
  return SceneGraph::OpenGl;
}

void select_scene_graph(const fs::path& kept_probe_file) {
  auto logger = log::get("vornpdf::controller");
  for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
    if (qEnvironmentVariableIsSet(name)) {
      logger->info("scene graph: {}={} (from the environment)", name,
                   qEnvironmentVariable(name).toStdString());
      return;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const std::string fingerprint = graphics_fingerprint();
  std::optional<GlProbe> renderer = read_kept_probe(kept_probe_file, fingerprint);
  const bool kept = renderer.has_value();
  if (!kept) {
    renderer = probe_gl_renderer();
    keep_probe(kept_probe_file, fingerprint, *renderer);
  }
  const SceneGraph choice =
      choose_scene_graph(*renderer ? std::optional<std::string_view>(**renderer) : std::nullopt);
  if (choice == SceneGraph::Software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  logger->info("scene graph: {} (OpenGL renderer: {}; {} in {} ms)",
               choice == SceneGraph::Software ? "software" : "OpenGL",
               *renderer ? ((*renderer)->empty() ? "unnamed" : **renderer) : "none",
               kept ? "as found before" : "probed", ms);
}

}  // namespace vorn::app
