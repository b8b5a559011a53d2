#include "core/bridge_check.h"

#include <cstdio>
#include <random>

#include "core/identity.h"
#include "url/url.h"

namespace korvane {

std::optional<BridgeMessage> parseBridgeMessage(const nlohmann::json& posted) {
  if (!posted.is_object()) return std::nullopt;
  const auto key = posted.find("key");
  const auto command = posted.find("command");
  const auto top = posted.find("top");
  if (key == posted.end() || !key->is_string() || command == posted.end() ||
      !command->is_string() || top == posted.end() || !top->is_boolean()) {
    return std::nullopt;
  }
  BridgeMessage message{key->get<std::string>(), command->get<std::string>(),
                        posted.value("args", nlohmann::json()), top->get<bool>()};
  return message;
}

bool isOwnOrigin(std::string_view uri) {
  const auto parts = parseUrlWithHost(uri);
  return parts && parts->scheme == identity::appScheme && parts->host == identity::appHost &&
         parts->port.empty() && !parts->hasUserInfo;
}

bool acceptBridgeMessage(const BridgeMessage& message, std::string_view viewUri,
                         std::string_view runKey) {
  if (runKey.empty() || message.key.size() != runKey.size()) return false;
  // Compare every byte so the time taken says nothing about how much of a guess was right.
  unsigned difference = 0;
  for (std::size_t i = 0; i < runKey.size(); ++i)
    difference |= static_cast<unsigned char>(message.key[i] ^ runKey[i]);
  return difference == 0 && message.topFrame && isOwnOrigin(viewUri);
}

std::string generateBridgeKey() {
  std::random_device device;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char chunk[9];
    std::snprintf(chunk, sizeof chunk, "%08x", device());
    key += chunk;
  }
  return key;
}

}  // namespace korvane
