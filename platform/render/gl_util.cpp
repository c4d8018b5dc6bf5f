#include "platform/render/gl_util.h"

#include <cstring>
#include <vector>

namespace engine {

namespace {

// KHR_parallel_shader_compile's query: whether a compile or link has finished, answered without waiting.
constexpr GLenum kCompletionStatus = 0x91B1;

/// Whether the current context can say a link is done without waiting for it (looked up once: the
/// renderer uses one kind of context for its whole run).
bool CanPollLinks() {
  static const bool can = [] {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (name && std::strstr(name, "KHR_parallel_shader_compile")) return true;
    }
    return false;
  }();
  return can;
}

GLuint StartShader(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

/// The compiler's words on a shader that did not compile, on one line; empty when it compiled.
std::string CompileProblem(GLuint shader) {
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return {};
  GLint len = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1), 0);
  glGetShaderInfoLog(shader, len, nullptr, text.data());
  std::string line(text.data());
  for (auto& c : line)
    if (c == '\n') c = ' ';
  return line.empty() ? "(no reason given)" : line;
}

}  // namespace

PendingProgram StartProgram(const char* vs, const char* fs, const char* name) {
  PendingProgram p;
  p.name = name;
  p.vertex = StartShader(GL_VERTEX_SHADER, vs);
  p.fragment = StartShader(GL_FRAGMENT_SHADER, fs);
  p.program = glCreateProgram();
  glAttachShader(p.program, p.vertex);
  glAttachShader(p.program, p.fragment);
  glLinkProgram(p.program);
  return p;
}

bool ProgramsDone(std::span<const PendingProgram> pending) {
  if (!CanPollLinks()) return true;
  for (const PendingProgram& p : pending) {
    if (!p.program) continue;
    GLint done = 1;
    glGetProgramiv(p.program, kCompletionStatus, &done);
    if (!done) return false;
  }
  return true;
}

bool WaitForPrograms(std::span<PendingProgram> pending, int& budget) {
  for (PendingProgram& p : pending) {
    if (!p.program || p.waited) continue;
    if (budget-- <= 0) return false;
    GLint ok = 0;
    glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
    p.waited = true;
  }
  return true;
}

GLuint FinishProgram(PendingProgram& p, Log& log) {
  GLuint program = p.program;
  GLuint shaders[2] = {p.vertex, p.fragment};
  std::string name = p.name;
  p = {};
  if (!program) return 0;
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    // A shader that did not compile says why; otherwise the link does.
    std::string problem;
    for (int i = 0; i < 2 && problem.empty(); ++i)
      if (std::string why = CompileProblem(shaders[i]); !why.empty())
        problem = std::string(i == 0 ? " (vertex)" : " (fragment)") + " does not compile: " + why;
    if (problem.empty()) {
      char text[1024] = {0};
      glGetProgramInfoLog(program, sizeof text, nullptr, text);
      problem = std::string(" does not link: ") + text;
    }
    log.Error("Shader " + name + problem);
  }
  for (GLuint s : shaders) glDeleteShader(s);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void DropProgram(PendingProgram& p) {
  if (p.program) glDeleteProgram(p.program);
  if (p.vertex) glDeleteShader(p.vertex);
  if (p.fragment) glDeleteShader(p.fragment);
  p = {};
}

GLuint BuildProgram(const char* vs, const char* fs, const char* name, Log& log) {
  PendingProgram p = StartProgram(vs, fs, name);
  return FinishProgram(p, log);
}

}  // namespace engine
