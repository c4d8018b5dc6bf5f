/*
 * Checks which strings count as web addresses and what happens to an engine's queued links on
 * delivery. OpenLink accepts a string of either kind; the sorting happens in DeliverLinks.
 */
#include "platform/services/links.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"

using namespace engine;

TEST(Links, OnlyAbsoluteWebAddressesPass) {
  // Besides other schemes, the rows turn down an empty host, blanks and line breaks, a user name
  // before the host, a host that starts with a dash, and an address in capitals.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/kalo?id=1&x=2#top", true},
      {"http://example.com", true},
      {"https://[::1]:8080/x", true},
      {"", false},
      {"example.com", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"https://user@evil.com", false},
      {"https://-oProxyCommand=x", false},
      {"HTTPS://EXAMPLE.COM", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << c.url;
}

TEST(Links, DeliveryHandsOnWebAddressesInOrderAndLogsTheRest) {
  Engine e;
  LogCapture cap(e.log());
  e.OpenLink("https://a.example/1");
  e.OpenLink("$(reboot)");
  e.OpenLink("https://b.example/2");
  std::vector<std::string> opened;
  DeliverLinks(e, [&](const std::string& url) { opened.push_back(url); });
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/1", "https://b.example/2"}));
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  // The refused link leaves the queue as well.
  EXPECT_TRUE(e.requests().linksToOpen.empty());
}
