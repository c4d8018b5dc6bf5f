// A social network's link-share dialog. The local stand-in shows what would be shared, with a close button.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"

namespace engine {

struct ShareContent {
  std::string contentLink;
  std::string title;
  std::string description;
  std::string pictureLink;
};

enum class ShareResult { Completed, Cancelled, Failed };

class ShareDialog {
 public:
  virtual ~ShareDialog() = default;
  /// Starts the client once per run (no callbacks, no stored login).
  virtual void Start() = 0;
  virtual bool started() const = 0;
  /// Opens the dialog; `done` is called on the main thread when the player leaves it.
  virtual void ShareLink(const ShareContent& content, std::function<void(ShareResult)> done) = 0;
};

/// Shows the link, title, description and picture address in an overlay with a close button; closing it
/// answers Cancelled. Nothing leaves the machine.
class LocalShareDialog : public ShareDialog {
 public:
  /// The dialog's root and its close button, which tests and tools look for.
  static constexpr const char* kOverlayName = "ShareDialogOverlay";
  static constexpr const char* kCloseButtonName = "Button_Close";

  explicit LocalShareDialog(Engine& engine) : engine_(engine) {}
  void Start() override { ++starts_; }
  bool started() const override { return starts_ > 0; }
  int starts() const { return starts_; }
  void ShareLink(const ShareContent& content, std::function<void(ShareResult)> done) override;
  /// The overlay while it is on screen.
  Object* overlay() const { return overlay_.Get(); }
  const ShareContent& lastShared() const { return last_; }
  /// Closes the overlay as its button does.
  void Close();

 private:
  Engine& engine_;
  Weak<Object> overlay_;
  ShareContent last_;
  std::function<void(ShareResult)> done_;
  int starts_ = 0;
};

}  // namespace engine
