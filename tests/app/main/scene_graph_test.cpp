// The window's scene graph follows the OpenGL renderer: a rasteriser on the CPU gets Qt Quick's
// software scene graph, a GPU keeps OpenGL, and no OpenGL at all leaves only the software one.
#include "app/scene_graph.h"

#include <gtest/gtest.h>

#include <optional>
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

}  // namespace
}  // namespace vorn::app
