#include "app/scene_graph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "core/log/log.h"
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

}  // namespace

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

void select_scene_graph() {
  auto logger = log::get("vornpdf::controller");
  for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
    if (qEnvironmentVariableIsSet(name)) {
      logger->info("scene graph: {}={} (from the environment)", name,
                   qEnvironmentVariable(name).toStdString());
      return;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::string> renderer = probe_gl_renderer();
  const SceneGraph choice =
      choose_scene_graph(renderer ? std::optional<std::string_view>(*renderer) : std::nullopt);
  if (choice == SceneGraph::Software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  logger->info("scene graph: {} (OpenGL renderer: {}; probed in {} ms)",
               choice == SceneGraph::Software ? "software" : "OpenGL",
               renderer ? (renderer->empty() ? "unnamed" : *renderer) : "none", ms);
}

}  // namespace vorn::app
