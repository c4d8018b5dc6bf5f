#include "services/dev_tools.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/game.h"
#include "data/settings_keys.h"

namespace kalo {

void AutoScreenshot::OnStart() { takeScreenshot(); }

std::string AutoScreenshot::ScreenshotFolder() {
  std::string fallback = engine().dataFolder().empty() ? "screenshots/" : engine().dataFolder() + "/screenshots/";
  std::string folder = engine().settings().GetString(keys::kScreenshotFolder.name, fallback);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void AutoScreenshot::takeScreenshot() {
  // A time factor of 2 or less ends the tool for good.
  if (!(timeFactor > 2)) return;
  // Wait in game time, then capture the screen at the end of a drawn frame.
  StartRoutine("takeScreenshot", timeFactor, [this] { Capture(); });
}

void AutoScreenshot::Capture() {
  engine::Weak<AutoScreenshot> self(this);
  engine().requests().captures.push_back([self](std::shared_ptr<const engine::Picture> screen) {
    AutoScreenshot* me = self.Get();
    if (!me) return;
    if (!screen) {
      me->engine().log().Error("AutoScreenshot: this platform cannot capture the screen");
      return;
    }
    // A screen-sized RGB buffer filled from the screen.
    auto rgb = std::make_shared<engine::Picture>();
    rgb->width = screen->width;
    rgb->height = screen->height;
    rgb->channels = 3;
    size_t pixels = static_cast<size_t>(screen->width) * screen->height;
    rgb->rgba.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) rgb->rgba[i * 3 + c] = screen->rgba[i * screen->channels + c];
    me->buffer_ = std::move(rgb);
    // Wait one frame.
    me->StartRoutine("takeScreenshot", 0, [me] { me->Encode(); });
  });
}

void AutoScreenshot::Encode() {
  // PNG encoding happens away from the main thread; the bytes come back in a later frame.
  engine::PngEncoder* encoder = encoder_;
  if (!encoder) {
    engine().log().Error("AutoScreenshot: no PNG encoder on this platform");
    buffer_.reset();
    return;
  }
  engine::Weak<AutoScreenshot> self(this);
  encoder->Encode(buffer_, [self](std::vector<uint8_t> png) {
    if (AutoScreenshot* me = self.Get()) me->Write(std::move(png));
  });
}

void AutoScreenshot::Write(std::vector<uint8_t> png) {
  // The file name carries the last frame's duration.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.7g", engine().clock().realDelta);
  std::string folder = ScreenshotFolder();
  std::string path = folder + "Screenshot" + seconds + ".png";
  engine().log().Info("Took Screenshot at " + path);
  // Replace any file of that name; a failure ends the tool.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (png.empty() || !out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()))) {
    engine().log().Error("AutoScreenshot: cannot write " + path + (png.empty() ? " (encoding failed)" : ""));
    buffer_.reset();
    return;
  }
  out.close();
  buffer_.reset();
  takeScreenshot();
}

void deleteplayer::OnStart() {
  // The loaded profile goes with the store, so a later save cannot write the old one back.
  if (GAME* game = GAME::instance.Get()) return game->DeletePlayer();
  engine::SettingsBatch wipe(engine().settings());
  engine().settings().DeleteAll();
  wipe.Commit();
}

}  // namespace kalo
