/*
 * Builds widgets as child objects, from an empty one with a RectLayout up to a button with a plate
 * and a caption. The larger builders go through the smaller ones, so a change to one of those
 * reaches the composites too. The returned reference lets the caller set what the look does not
 * cover, such as an image's fill.
 */
#include "platform/engine/widget_builder.h"

#include <utility>

namespace engine {

Object& Widget(Engine& e, Object& parent, std::string name, const Box& box) {
  Object& o = e.CreateObject(std::move(name), &parent);
  auto& l = o.AddComponent<RectLayout>();
  l.anchorMin = box.anchorMin;
  l.anchorMax = box.anchorMax;
  l.pivot = box.pivot;
  l.position = box.position;
  l.size = box.size;
  return o;
}

Image& AddImage(Object& widget, ImageLook look) {
  auto& img = widget.AddComponent<Image>();
  img.color = look.color;
  img.picture = std::move(look.picture);
  img.cornerRadius = look.cornerRadius;
  img.blocksPointer = look.blocksPointer;
  return img;
}

Label& AddLabel(Object& widget, std::string text, const TextLook& look) {
  auto& label = widget.AddComponent<Label>();
  label.text = std::move(text);
  label.fontSize = look.fontSize;
  label.align = look.align;
  label.color = look.color;
  label.bold = look.bold;
  return label;
}

Label& Text(Engine& e, Object& parent, std::string name, std::string text, const TextLook& look, const Box& box) {
  return AddLabel(Widget(e, parent, std::move(name), box), std::move(text), look);
}

Button& MakeButton(Engine& e, Object& parent, std::string name, ImageLook plate,
                   const std::vector<std::function<void()>>& actions, const Box& box) {
  Object& o = Widget(e, parent, std::move(name), box);
  // Plate and button share one object, so a press on the plate finds this button first.
  AddImage(o, std::move(plate));
  auto& button = o.AddComponent<Button>();
  for (const auto& action : actions)
    if (action) button.AddListener(action);
  return button;
}

Button& CaptionButton(Engine& e, Object& parent, std::string name, std::string caption, const TextLook& text,
                      ImageLook plate, const std::vector<std::function<void()>>& actions, const Box& box,
                      Vec2 captionGrow) {
  Button& button = MakeButton(e, parent, std::move(name), std::move(plate), actions, box);
  // The label catches no pointer itself, so a press on the caption lands on the plate. A
  // captionGrow of {-20, -10} on a 300 x 80 plate leaves the caption 280 x 70 units.
  Text(e, button.object(), kCaptionName, std::move(caption), text, Box::Filling(captionGrow));
  return button;
}

}  // namespace engine
