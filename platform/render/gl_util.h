// Small helpers over GL ES 3.0: shader programs and the frame's draw counters.
#pragma once

#include <span>
#include <string>

#include "platform/engine/log.h"
#include "platform/render/gl.h"

namespace engine {

/// A program whose compile and link were asked for and not yet looked at. Asking the driver for a result
/// waits for it; a browser compiles in another process meanwhile, so a caller that starts all of its
/// programs first and reads them later (after a frame, or once ProgramsDone says so) waits far less.
struct PendingProgram {
  GLuint program = 0, vertex = 0, fragment = 0;
  std::string name;
  bool waited = false;  ///< WaitForPrograms waited for it: FinishProgram will not
};

/// Compiles and links without waiting for either.
PendingProgram StartProgram(const char* vertexSource, const char* fragmentSource, const char* name);
/// False while the driver can tell that one of the links is still going (KHR_parallel_shader_compile); true
/// once all are done, or when the driver cannot tell without waiting.
bool ProgramsDone(std::span<const PendingProgram> pending);
/// Waits for the links' results without taking them yet, at most `budget` of them (what is left of it stays
/// in `budget`), so that a caller can spread the waits over several frames before FinishProgram. True once
/// none is left to wait for.
bool WaitForPrograms(std::span<PendingProgram> pending, int& budget);
/// The linked program, or 0 (and one error line with the compiler's words) when it failed; waits for
/// the result when it is not there yet. Clears `pending`.
GLuint FinishProgram(PendingProgram& pending, Log& log);
/// Deletes a program that was started and not finished (and its shaders).
void DropProgram(PendingProgram& pending);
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
