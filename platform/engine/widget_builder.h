// Builders of widgets (objects with a layout, an image, a label, a button), for every panel of the game. One
// parameter order throughout: the engine, the parent, the name, then what the widget says, how it looks, what
// it does, and last the box it starts in (a layout usually places it again each frame).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

namespace engine {

/// Where a new widget sits in its parent until a layout places it: anchors and pivot as fractions of the
/// parent, position and size in canvas units. The default is the engine's own: centred, 100 x 100.
struct Box {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};
  Vec2 size{100, 100};

  /// Pinned to one point of the parent.
  static Box At(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) { return {anchor, anchor, pivot, position, size}; }
  /// The parent's whole rectangle, `grow` units larger (negative for a margin).
  static Box Filling(Vec2 grow = {0, 0}) { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, grow}; }
};

struct ImageLook {
  Color color{};
  std::string picture{};   ///< resource path; empty for a plain rectangle
  float cornerRadius = 0;  ///< canvas units
  /// Whether a press on it stops the buttons beneath; off for decoration over touch zones.
  bool blocksPointer = true;
};

struct TextLook {
  float fontSize = 32;  ///< canvas units
  TextAlign align = TextAlign::Center;
  Color color{};
  bool bold = false;
};

/// A widget with nothing on it yet.
Object& Widget(Engine& e, Object& parent, std::string name, const Box& box = {});
Image& AddImage(Object& widget, ImageLook look);
Label& AddLabel(Object& widget, std::string text, const TextLook& look);

/// A text label of its own.
Label& Text(Engine& e, Object& parent, std::string name, std::string text, const TextLook& look, const Box& box = {});

/// A button on a plate; a press runs `actions` in order (empty ones are left out).
Button& MakeButton(Engine& e, Object& parent, std::string name, ImageLook plate,
                   const std::vector<std::function<void()>>& actions, const Box& box = {});

/// The name of a caption button's caption, the child that layouts look for.
inline constexpr const char* kCaptionName = "Text";

/// The same with a caption in its child "Text" (where layouts look for it), which fills the plate but for
/// `captionGrow`.
Button& CaptionButton(Engine& e, Object& parent, std::string name, std::string caption, const TextLook& text,
                      ImageLook plate, const std::vector<std::function<void()>>& actions, const Box& box = {},
                      Vec2 captionGrow = {0, 0});

/// An action that calls a member of a component if it still lives when the action runs: a button outlives
/// nothing it points at.
template <class T, class F>
std::function<void()> Call(T& component, F member) {
  Weak<T> weak(&component);
  return [weak, member] {
    if (T* c = weak.Get()) (c->*member)();
  };
}

}  // namespace engine
