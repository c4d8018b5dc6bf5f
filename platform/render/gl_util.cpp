/*
 * Builds a GL program in two steps: each stage is compiled on its own, then both are linked.
 * Shader objects are released on success and failure alike, so the caller owns just the returned
 * program.
 */
#include "platform/render/gl_util.h"

#include <vector>

namespace engine {

namespace {
GLuint Compile(GLenum type, const char* source, const char* name, Log& log) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // With a reported length of 0 or 1, one zeroed char remains, so the string built below still
    // finds its terminator.
    std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1), 0);
    glGetShaderInfoLog(s, len, nullptr, text.data());
    std::string line(text.data());
    for (auto& c : line)
      if (c == '\n') c = ' ';
    log.Error(std::string("Shader ") + name + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
              " does not compile: " + line);
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

GLuint BuildProgram(const char* vs, const char* fs, const char* name, Log& log) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, name, log);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name, log);
  // Tested after both compiles, so faults in both stages are logged in one run.
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Still attached, the shaders are just marked here; GL frees them along with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {0};
    glGetProgramInfoLog(p, sizeof text, nullptr, text);
    log.Error(std::string("Shader ") + name + " does not link: " + text);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace engine
