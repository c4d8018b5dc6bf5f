// GL textures of the resources' pictures, uploaded on first use and again when a picture is registered anew
// or its version changes. Made pictures' pixels are not kept once uploaded.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/render/gl.h"

namespace engine {

struct TextureInfo {
  GLuint texture = 0;
  int width = 1;
  int height = 1;
  bool found = false;  ///< false: the plain white texture stands in for a missing picture
};

class TextureCache {
 public:
  TextureCache(Resources& resources, Log& log) : resources_(resources), log_(log) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  void Init();
  /// The picture's texture; a missing picture logs one error line (once per path) and draws plain.
  TextureInfo Get(std::string_view path);
  GLuint white() const { return white_; }

 private:
  struct Entry {
    GLuint texture = 0;
    int width = 1, height = 1;
    uint64_t stamp = 0;  // the registration uploaded (Resources::PictureStamp)
    /// Kept only for a picture registered as pixels, whose version tells when they change; a made
    /// picture's pixels are released once uploaded and made again if a new cache needs them.
    std::shared_ptr<const Picture> picture;
    uint64_t version = 0;
  };
  Resources& resources_;
  Log& log_;
  GLuint white_ = 0;
  std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> reported_;
};

}  // namespace engine
