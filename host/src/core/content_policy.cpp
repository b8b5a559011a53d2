#include "core/content_policy.h"

#include "core/identity.h"

namespace korvane {

std::string contentSecurityPolicy() {
  // Commands travel over script messages, so the bridge origin is our own app origin.
  const std::string bridge(identity::appOrigin);
  return "default-src 'self' ipc: " + bridge +
         "; img-src 'self' data: blob:"
         "; style-src 'self' 'unsafe-inline'"
         "; script-src 'self'"
         "; connect-src 'self' ipc: " +
         bridge + " " + std::string(identity::eastmoneyHistoryOrigin) + " " +
         std::string(identity::eastmoneyQuoteOrigin) + " https:";
}

}  // namespace korvane
