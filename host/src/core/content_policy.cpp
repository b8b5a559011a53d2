#include "core/content_policy.h"

#include "core/identity.h"
#include "korvane_hosts.h"

namespace korvane {

std::string contentSecurityPolicy() {
  // Commands travel over script messages, so the bridge origin is our own app origin. The
  // page's own fetch reaches the Eastmoney history and real-time hosts.
  const std::string bridge(identity::appOrigin);
  const auto https = [](std::string_view host) { return "https://" + std::string(host); };
  return "default-src 'self' ipc: " + bridge +
         "; img-src 'self' data: blob:"
         "; style-src 'self' 'unsafe-inline'"
         "; script-src 'self'"
         "; connect-src 'self' ipc: " +
         bridge + " " + https(hosts::eastmoneyHistory) + " " + https(hosts::eastmoneyQuote) +
         " https:";
}

}  // namespace korvane
