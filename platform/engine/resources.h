// Resources by path: templates (builder functions instantiated into the current scene), pictures and clips.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio.h"

namespace engine {

class Engine;
class Object;

/// 8-bit pixels, rows from the top: RGBA (4 channels) unless `channels` says RGB (3).
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<uint8_t> rgba;
  uint64_t version = 0;  ///< bumped when the pixels change, so a renderer re-uploads
};

class Resources {
 public:
  /// Builds the template's objects into the current scene and returns its root.
  using TemplateBuilder = std::function<Object&(Engine&)>;
  using PictureMaker = std::function<Picture()>;
  using ClipMaker = std::function<SoundClip()>;

  void RegisterTemplate(std::string path, TemplateBuilder builder);
  void RegisterPicture(std::string path, PictureMaker maker);
  void RegisterPicture(std::string path, std::shared_ptr<const Picture> picture);
  void RegisterClip(std::string path, ClipMaker maker);

  bool HasTemplate(std::string_view path) const { return templates_.count(path) > 0; }
  const TemplateBuilder* FindTemplate(std::string_view path) const;
  /// Made on first use and kept until released; null when nothing is registered under the path.
  std::shared_ptr<const Picture> GetPicture(std::string_view path);
  /// Forgets the pixels of a picture that a maker makes (made again by its next GetPicture), once a
  /// renderer has uploaded them; true when it did. A picture registered as pixels is kept: nothing could
  /// make it again.
  bool ReleasePicture(std::string_view path);
  /// Changes each time something is registered under the path (0: never): what was made or uploaded from
  /// an earlier registration is stale.
  uint64_t PictureStamp(std::string_view path) const;
  std::shared_ptr<const SoundClip> GetClip(std::string_view path);
  std::vector<std::string> PicturePaths() const;

 private:
  std::map<std::string, TemplateBuilder, std::less<>> templates_;
  std::map<std::string, PictureMaker, std::less<>> pictureMakers_;
  std::map<std::string, std::shared_ptr<const Picture>, std::less<>> pictures_;
  std::map<std::string, uint64_t, std::less<>> pictureStamps_;
  uint64_t lastPictureStamp_ = 0;
  std::map<std::string, ClipMaker, std::less<>> clipMakers_;
  std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>> clips_;
};

}  // namespace engine
