// Links the game asks to open: only absolute web addresses leave the game.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Engine;

/// An absolute "http://" or "https://" address with a host, and nothing a shell or an opener could read
/// as more than one argument (no blanks, no control characters).
bool IsWebAddress(std::string_view url);

/// Hands every link the game requested since the last call to `open`, in order; anything that is not a web
/// address gets one error line instead.
void DeliverLinks(Engine& engine, const std::function<void(const std::string&)>& open);

/// The platform's way out for links (a desktop's opener, a browser's new tab), installed as the engine's
/// service; a backend hands it every link that passed DeliverLinks.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual void Open(const std::string& url) = 0;
};

}  // namespace engine
