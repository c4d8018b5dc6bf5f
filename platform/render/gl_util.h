// Small helpers over GL ES 3.0: shader programs and the frame's draw counters.
#pragma once

#include <string>

#include "platform/engine/log.h"
#include "platform/render/gl.h"

namespace engine {

/// Compiles and links a program; 0 (and one error line with the compiler's words) on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, const char* name, Log& log);

/// What a frame cost the GPU in submissions.
struct RenderStats {
  int drawCalls = 0;
  int64_t triangles = 0;
  int meshesDrawn = 0;   ///< mesh renderers that passed culling (camera pass)
  int meshesCulled = 0;  ///< mesh renderers outside the view
  int shadowCasters = 0;
  int sceneWidth = 0, sceneHeight = 0;  ///< pixels the 3D scene was drawn at (the screen's size unless scaled)
  void Count(int64_t tris) {
    ++drawCalls;
    triangles += tris;
  }
};

}  // namespace engine
