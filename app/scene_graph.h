#pragma once
// Which scene graph draws the window. Qt Quick draws through OpenGL by default; where OpenGL
// itself runs on the CPU (Mesa's llvmpipe on a machine without a GPU, a virtual machine, a remote
// session), every animation frame redraws the whole window on the CPU: the mascot's 110 ms
// frames alone cost a sixth of a core. Qt Quick's own software scene graph repaints only what
// changed, so it is chosen there; a real GPU keeps OpenGL.
#include <optional>
#include <string_view>

namespace vorn::app {

enum class SceneGraph { OpenGl, Software };

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser that runs on the CPU.
bool is_cpu_gl_renderer(std::string_view renderer);

// The scene graph for the renderer of a probe OpenGL context; nothing when no context could be
// made, where only the software scene graph can draw.
SceneGraph choose_scene_graph(std::optional<std::string_view> gl_renderer);

// Probes OpenGL and selects the scene graph, before the first window exists. A backend named in
// the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left as it is.
void select_scene_graph();

}  // namespace vorn::app
