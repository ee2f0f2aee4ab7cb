// The window's scene graph follows the OpenGL renderer: a rasteriser on the CPU gets Qt Quick's
// software scene graph, a GPU keeps OpenGL, and no OpenGL at all leaves only the software one.
#include "app/scene_graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace vorn::app {
namespace {

TEST(SceneGraph, FollowsWhereTheOpenGlRendererRuns) {
  struct Case {
    std::string_view renderer;
    SceneGraph expected;
  };
  const Case cases[] = {
      // On the CPU.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::Software},
      {"llvmpipe (LLVM 11.0.1, 128 bits)", SceneGraph::Software},
      {"softpipe", SceneGraph::Software},
      {"Software Rasterizer", SceneGraph::Software},
      {"SWR (LLVM 10.0.0, 256 bits)", SceneGraph::Software},
      {"D3D12 (Microsoft Basic Render Driver)", SceneGraph::Software},
      {"LLVMPIPE (LLVM 15.0.6, 256 BITS)", SceneGraph::Software},
      // GPUs, some of whose names mention LLVM.
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", SceneGraph::OpenGl},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", SceneGraph::OpenGl},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", SceneGraph::OpenGl},
      {"D3D12 (NVIDIA GeForce RTX 3060)", SceneGraph::OpenGl},
      {"virgl (Intel(R) UHD Graphics 620)", SceneGraph::OpenGl},
      {"Mali-G52 (Panfrost)", SceneGraph::OpenGl},
      {"SVGA3D; build: RELEASE;  LLVM;", SceneGraph::OpenGl},
      // A context that names no renderer still draws: left to OpenGL.
      {"", SceneGraph::OpenGl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_scene_graph(c.renderer), c.expected) << c.renderer;
    EXPECT_EQ(is_cpu_gl_renderer(c.renderer), c.expected == SceneGraph::Software) << c.renderer;
  }
}

TEST(SceneGraph, NoOpenGlContextLeavesTheSoftwareSceneGraph) {
  EXPECT_EQ(choose_scene_graph(std::nullopt), SceneGraph::Software);
}

// A start finds what an earlier one learnt of the same graphics, and asks OpenGL again once the
// display, a driver or the environment it reads differ.
TEST(SceneGraph, KeepsTheProbeForTheSameGraphics) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("vorn-scene-graph-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path file = dir / kSceneGraphProbeFile;
  EXPECT_EQ(read_kept_probe(file, "graphics A"), std::nullopt) << "nothing kept yet";

  struct Case {
    const char* name;
    GlProbe probe;
  };
  const Case cases[] = {{"a renderer", "llvmpipe (LLVM 15.0.6, 256 bits)"},
                        {"an unnamed renderer", ""},
                        {"no context", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keep_probe(file, "graphics A", c.probe);
    EXPECT_EQ(read_kept_probe(file, "graphics A"), std::optional<GlProbe>(c.probe));
    EXPECT_EQ(read_kept_probe(file, "graphics B"), std::nullopt) << "other graphics probe again";
  }
  std::ofstream(file) << "half a line";
  EXPECT_EQ(read_kept_probe(file, "graphics A"), std::nullopt) << "a damaged file probes again";
  fs::remove_all(dir);
}

TEST(SceneGraph, FingerprintFollowsTheEnvironmentOpenGlReads) {
  const char* before = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  const std::string saved = before ? before : "";
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  const std::string plain = graphics_fingerprint();
  EXPECT_EQ(graphics_fingerprint(), plain) << "the same graphics, the same fingerprint";
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EXPECT_NE(graphics_fingerprint(), plain);
  if (before) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", saved.c_str(), 1);
  } else {
    ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }
}

}  // namespace
}  // namespace vorn::app
