/*
 * Turns pictures from the resource store into mipmapped GL textures and keeps one per path. A
 * lookup compares the stored stamp, and the version of a picture still held, with the current
 * ones, and uploads again into the same texture name when either differs. Paths without a usable
 * picture get a shared 1 x 1 white texture, which has to be made first. Creation, lookup and
 * destruction all issue GL calls, so they need a current context.
 */
#include "platform/render/textures.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

/// Uploads a picture with its mipmap chain, each level the average of 2 x 2 texels of the one above (the
/// last row or column of an odd size folds into its neighbour). Made here rather than by
/// glGenerateMipmap, which a software renderer does by compiling and running blit shaders: slow at start-up.
void UploadWithMipmaps(int width, int height, int channels, const uint8_t* pixels) {
  GLenum internal = channels == 3 ? GL_RGB8 : GL_RGBA8, format = channels == 3 ? GL_RGB : GL_RGBA;
  // Rows are tightly packed: 5 RGB texels take 15 bytes, and the default alignment of 4 would read
  // 16 per row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  std::vector<uint8_t> above(pixels, pixels + static_cast<size_t>(width) * height * channels), below;
  int level = 0;
  // Runs down to 1 x 1, as mipmapped filtering needs a complete chain: 5 x 2 gives 2 x 1, then 1 x
  // 1.
  while (width > 1 || height > 1) {
    int w = std::max(1, width / 2), h = std::max(1, height / 2);
    below.assign(static_cast<size_t>(w) * h * channels, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The source texels this one covers: 2 x 2, or 3 where an odd size leaves one over at the end.
        int x0 = x * 2, x1 = std::min(width - 1, x == w - 1 ? width - 1 : x * 2 + 1);
        int y0 = y * 2, y1 = std::min(height - 1, y == h - 1 ? height - 1 : y * 2 + 1);
        if (width == 1) x0 = x1 = 0;
        if (height == 1) y0 = y1 = 0;
        for (int c = 0; c < channels; ++c) {
          unsigned sum = 0, n = 0;
          for (int sy = y0; sy <= y1; ++sy)
            for (int sx = x0; sx <= x1; ++sx, ++n) sum += above[(static_cast<size_t>(sy) * width + sx) * channels + c];
          // Adding n / 2 rounds to nearest: a sum of 7 over 4 texels gives 2, not 1.
          below[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>((sum + n / 2) / n);
        }
      }
    glTexImage2D(GL_TEXTURE_2D, ++level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, below.data());
    above.swap(below);
    width = w;
    height = h;
  }
}

}  // namespace

TextureCache::~TextureCache() {
  for (auto& [path, e] : entries_) glDeleteTextures(1, &e.texture);
  if (white_) glDeleteTextures(1, &white_);
}

void TextureCache::Init() {
  const uint8_t px[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The default minifying filter expects mipmaps; this texture has only level 0.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// A hit leaves the GL binding alone while an upload changes it, so callers cannot rely on the
// texture being bound.
TextureInfo TextureCache::Get(std::string_view path) {
  const uint64_t stamp = resources_.PictureStamp(path);
  auto it = entries_.find(path);
  if (it != entries_.end() && it->second.texture && it->second.stamp == stamp &&
      (!it->second.picture || it->second.picture->version == it->second.version))
    return {it->second.texture, it->second.width, it->second.height, true};
  std::shared_ptr<const Picture> pic = resources_.GetPicture(path);
  bool usable = pic && pic->width > 0 && pic->height > 0 && (pic->channels == 3 || pic->channels == 4) &&
                pic->rgba.size() >= static_cast<size_t>(pic->width) * pic->height * pic->channels;
  // Nothing is cached here, so each call tries the picture again, but the error is logged once per
  // path.
  if (!usable) {
    if (reported_.insert(std::string(path)).second)
      log_.Error("No picture at \"" + std::string(path) + "\"; drawing it plain");
    return {white_, 1, 1, false};
  }
  if (it == entries_.end()) it = entries_.emplace(std::string(path), Entry{}).first;
  Entry& e = it->second;
  if (!e.texture) glGenTextures(1, &e.texture);
  glBindTexture(GL_TEXTURE_2D, e.texture);
  UploadWithMipmaps(pic->width, pic->height, pic->channels, pic->rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  e.width = pic->width;
  e.height = pic->height;
  e.stamp = stamp;
  e.version = pic->version;
  // A picture that was not released stays held so that later lookups can notice its version
  // changing; otherwise only the stamp is compared.
  e.picture = resources_.ReleasePicture(path) ? nullptr : pic;
  return {e.texture, e.width, e.height, true};
}

}  // namespace engine
