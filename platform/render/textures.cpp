#include "platform/render/textures.h"

namespace engine {

TextureCache::~TextureCache() {
  for (auto& [path, e] : entries_) glDeleteTextures(1, &e.texture);
  if (white_) glDeleteTextures(1, &white_);
}

void TextureCache::Init() {
  const uint8_t px[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

TextureInfo TextureCache::Get(std::string_view path) {
  std::shared_ptr<const Picture> pic = resources_.GetPicture(path);
  bool usable = pic && pic->width > 0 && pic->height > 0 && (pic->channels == 3 || pic->channels == 4) &&
                pic->rgba.size() >= static_cast<size_t>(pic->width) * pic->height * pic->channels;
  if (!usable) {
    if (reported_.insert(std::string(path)).second)
      log_.Error("No picture at \"" + std::string(path) + "\"; drawing it plain");
    return {white_, 1, 1, false};
  }
  auto it = entries_.find(path);
  if (it == entries_.end()) it = entries_.emplace(std::string(path), Entry{}).first;
  Entry& e = it->second;
  if (!e.texture || e.picture != pic || e.version != pic->version) {
    if (!e.texture) glGenTextures(1, &e.texture);
    glBindTexture(GL_TEXTURE_2D, e.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool rgb = pic->channels == 3;
    glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, pic->width, pic->height, 0, rgb ? GL_RGB : GL_RGBA,
                 GL_UNSIGNED_BYTE, pic->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    e.picture = pic;
    e.version = pic->version;
  }
  return {e.texture, pic->width, pic->height, true};
}

}  // namespace engine
