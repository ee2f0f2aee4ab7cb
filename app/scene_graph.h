#pragma once
// Which scene graph draws the window. Qt Quick draws through OpenGL by default; where OpenGL
// itself runs on the CPU (Mesa's llvmpipe on a machine without a GPU, a virtual machine, a remote
// session), every animation frame redraws the whole window on the CPU: the mascot's 110 ms
// frames alone cost a sixth of a core. Qt Quick's own software scene graph repaints only what
// changed, so it is chosen there; a real GPU keeps OpenGL.
//
// Asking OpenGL for its renderer loads the driver and makes a context, a tenth of a second before
// the first frame can start. What it answered is kept in a file with a fingerprint of what decides
// it (the display, the graphics devices, the driver files, the environment OpenGL reads), and
// asked again only when the fingerprint changes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::app {

enum class SceneGraph { OpenGl, Software };

// The file in the local data folder that keeps the finding.
inline constexpr std::string_view kSceneGraphProbeFile = "scene-graph-probe";

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser that runs on the CPU.
bool is_cpu_gl_renderer(std::string_view renderer);

// The scene graph for the renderer of a probe OpenGL context; nothing when no context could be
// made, where only the software scene graph can draw.
SceneGraph choose_scene_graph(std::optional<std::string_view> gl_renderer);

// What a probe found: the renderer's name ("" when the context could not name it), or nothing
// when no context could be made.
using GlProbe = std::optional<std::string>;

// The kept finding of `file` when it was made under `fingerprint`; nothing when there is none
// (no file, an unreadable one, another fingerprint).
std::optional<GlProbe> read_kept_probe(const std::filesystem::path& file,
                                       std::string_view fingerprint);
// Keeps a finding for later starts; a file that cannot be written only costs the next start a
// probe.
void keep_probe(const std::filesystem::path& file, std::string_view fingerprint,
                const GlProbe& probe);

// The fingerprint of this start's graphics: the Qt platform, the display, the environment
// variables OpenGL's loaders read, the graphics devices with their kernel drivers, and the size
// and time of the OpenGL driver files.
std::string graphics_fingerprint();

// Selects the scene graph before the first window exists, from the finding kept in
// `kept_probe_file` or a probe. A backend named in the environment (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) is left as it is.
void select_scene_graph(const std::filesystem::path& kept_probe_file);

}  // namespace vorn::app
