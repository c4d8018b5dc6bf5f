/*
 * Screens the addresses a game asks to open and passes on the acceptable ones. DeliverLinks
 * empties the engine's request list and puts each entry through IsWebAddress before calling the
 * opener.
 */
#include "platform/services/links.h"

#include "platform/engine/engine.h"

namespace engine {

bool IsWebAddress(std::string_view url) {
  std::string_view rest;
  if (url.substr(0, 7) == "http://")
    rest = url.substr(7);
  else if (url.substr(0, 8) == "https://")
    rest = url.substr(8);
  else
    return false;
  if (url.size() > 2048) return false;
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f) return false;
  size_t hostEnd = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, hostEnd);
  if (host.empty() || host.find('@') != std::string_view::npos) return false;
  for (unsigned char ch : host)
    if (!(std::isalnum(ch) || ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']')) return false;
  return host.front() != '.' && host.front() != '-' && host.front() != ':';
}

void DeliverLinks(Engine& engine, const std::function<void(const std::string&)>& open) {
  // Taken out first, so a link requested from inside open waits for the next call instead of
  // changing the list being walked.
  auto links = std::move(engine.requests().linksToOpen);
  engine.requests().linksToOpen.clear();
  for (auto& link : links) {
    if (!IsWebAddress(link)) {
      engine.log().Error("Not opening \"" + link + "\": only http and https addresses are opened");
      continue;
    }
    open(link);
  }
}

}  // namespace engine
