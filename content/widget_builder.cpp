/*
 * Builds interface elements by stacking components on engine objects. Widget creates the object
 * with its RectLayout, while AddImage and AddLabel extend an object that already exists. Text,
 * MakeButton and CaptionButton chain these steps and return the label or button rather than the
 * object, which a button still gives through object().
 */
#include "content/widget_builder.h"

#include <utility>

namespace content {

engine::Object& Widget(engine::Engine& e, engine::Object& parent, std::string name, const Box& box) {
  engine::Object& o = e.CreateObject(std::move(name), &parent);
  auto& l = o.AddComponent<engine::RectLayout>();
  l.anchorMin = box.anchorMin;
  l.anchorMax = box.anchorMax;
  l.pivot = box.pivot;
  l.position = box.position;
  l.size = box.size;
  return o;
}

engine::Image& AddImage(engine::Object& widget, ImageLook look) {
  auto& img = widget.AddComponent<engine::Image>();
  img.color = look.color;
  img.picture = std::move(look.picture);
  img.cornerRadius = look.cornerRadius;
  img.blocksPointer = look.blocksPointer;
  return img;
}

engine::Label& AddLabel(engine::Object& widget, std::string text, const TextLook& look) {
  auto& label = widget.AddComponent<engine::Label>();
  label.text = std::move(text);
  label.fontSize = look.fontSize;
  label.align = look.align;
  label.color = look.color;
  label.bold = look.bold;
  return label;
}

engine::Label& Text(engine::Engine& e, engine::Object& parent, std::string name, std::string text, const TextLook& look,
                    const Box& box) {
  return AddLabel(Widget(e, parent, std::move(name), box), std::move(text), look);
}

// The plate image and the button sit on the same object. Empty functions in the list are skipped,
// so {f, nullptr, g} adds f and then g, and a list with nothing to call still yields a button.
engine::Button& MakeButton(engine::Engine& e, engine::Object& parent, std::string name, ImageLook plate,
                           const std::vector<std::function<void()>>& actions, const Box& box) {
  engine::Object& o = Widget(e, parent, std::move(name), box);
  AddImage(o, std::move(plate));
  auto& button = o.AddComponent<engine::Button>();
  for (const auto& action : actions)
    if (action) button.AddListener(action);
  return button;
}

engine::Button& CaptionButton(engine::Engine& e, engine::Object& parent, std::string name, std::string caption,
                              const TextLook& text, ImageLook plate, const std::vector<std::function<void()>>& actions,
                              const Box& box, engine::Vec2 captionGrow) {
  engine::Button& button = MakeButton(e, parent, std::move(name), std::move(plate), actions, box);
  // The caption is a child object, so its box is separate from the plate's.
  Text(e, button.object(), "Text", std::move(caption), text, Box::Filling(captionGrow));
  return button;
}

}  // namespace content
