/*
 * Maps paths to template builders, picture and clip makers, and finished assets. A lookup tries
 * the finished map first, then runs the maker and stores its result, so later callers share one
 * object. Registering a maker drops the finished asset under that path, which keeps a lookup from
 * serving the old one.
 */
#include "platform/engine/resources.h"

namespace engine {

void Resources::RegisterTemplate(std::string path, TemplateBuilder builder) {
  templates_.insert_or_assign(std::move(path), std::move(builder));
}

void Resources::RegisterPicture(std::string path, PictureMaker maker) {
  pictures_.erase(path);
  // The path is copied here because the next line moves it away; swapping the two would stamp an
  // emptied string.
  pictureStamps_.insert_or_assign(path, ++lastPictureStamp_);
  pictureMakers_.insert_or_assign(std::move(path), std::move(maker));
}

void Resources::RegisterPicture(std::string path, std::shared_ptr<const Picture> picture) {
  pictureMakers_.erase(path);
  pictureStamps_.insert_or_assign(path, ++lastPictureStamp_);
  pictures_.insert_or_assign(std::move(path), std::move(picture));
}

// The answer depends on the maker alone, so true also comes back when no pixels were held. Callers
// that still hold the shared pointer keep their picture.
bool Resources::ReleasePicture(std::string_view path) {
  if (!pictureMakers_.count(path)) return false;
  if (auto it = pictures_.find(path); it != pictures_.end()) pictures_.erase(it);
  return true;
}

uint64_t Resources::PictureStamp(std::string_view path) const {
  auto it = pictureStamps_.find(path);
  return it == pictureStamps_.end() ? 0 : it->second;
}

void Resources::RegisterClip(std::string path, ClipMaker maker) {
  clips_.erase(path);
  clipMakers_.insert_or_assign(std::move(path), std::move(maker));
}

const Resources::TemplateBuilder* Resources::FindTemplate(std::string_view path) const {
  auto it = templates_.find(path);
  return it == templates_.end() ? nullptr : &it->second;
}

std::shared_ptr<const Picture> Resources::GetPicture(std::string_view path) {
  if (auto it = pictures_.find(path); it != pictures_.end()) return it->second;
  auto mk = pictureMakers_.find(path);
  if (mk == pictureMakers_.end()) return nullptr;
  auto pic = std::make_shared<const Picture>(mk->second());
  pictures_.emplace(std::string(path), pic);
  return pic;
}

std::shared_ptr<const SoundClip> Resources::GetClip(std::string_view path) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  auto mk = clipMakers_.find(path);
  if (mk == clipMakers_.end()) return nullptr;
  auto clip = std::make_shared<const SoundClip>(mk->second());
  clips_.emplace(std::string(path), clip);
  return clip;
}

std::vector<std::string> Resources::PicturePaths() const {
  std::vector<std::string> out;
  // A picture already made from a maker sits in both maps, so the second loop skips it to list
  // each path once.
  for (auto& [k, v] : pictureMakers_) out.push_back(k);
  for (auto& [k, v] : pictures_)
    if (!pictureMakers_.count(k)) out.push_back(k);
  return out;
}

}  // namespace engine
