#include "core/bridge_check.h"

#include <cstdio>
#include <random>

#include "core/identity.h"
#include "core/router.h"
#include "url/url.h"

namespace korvane {

namespace {

using ParseEvent = nlohmann::json::parse_event_t;

bool opensContainer(ParseEvent event) {
  return event == ParseEvent::object_start || event == ParseEvent::array_start;
}

// The envelope is one flat object; anything nested in it is not from the bridge script.
nlohmann::json parseEnvelope(std::string_view text) {
  const auto flat = [](int depth, ParseEvent event, const nlohmann::json&) {
    return !(opensContainer(event) && depth > 0);
  };
  return nlohmann::json::parse(text, flat, false);
}

// Parses the argument text within the limits; the reading error names the top-level
// argument it was in ("args" when it was in none).
void readArguments(std::string_view text, BridgeMessage& message) {
  if (text.size() > kMaxBridgeArgsBytes) {
    message.argsError =
        argumentError(message.command, "args",
                      "arguments larger than " + std::to_string(kMaxBridgeArgsBytes) + " bytes");
    return;
  }
  std::string argument = "args";
  bool tooDeep = false;
  // Containers past the limit are dropped as they open, so no deep tree is ever built.
  const auto limit = [&](int depth, ParseEvent event, const nlohmann::json& parsed) {
    if (event == ParseEvent::key && depth == 1 && !tooDeep) argument = parsed.get<std::string>();
    if (opensContainer(event) && depth >= kMaxBridgeArgsDepth) tooDeep = true;
    return !tooDeep;
  };
  try {
    message.args = nlohmann::json::parse(text, limit);
  } catch (const nlohmann::json::exception& e) {
    message.argsError = argumentError(message.command, argument, e.what());
    return;
  }
  if (tooDeep) {
    message.args = nullptr;
    message.argsError =
        argumentError(message.command, argument,
                      "nested deeper than " + std::to_string(kMaxBridgeArgsDepth) + " levels");
  }
}

}  // namespace

std::optional<BridgeMessage> parseBridgeMessage(std::string_view posted) {
  const nlohmann::json envelope = parseEnvelope(posted);
  if (!envelope.is_object()) return std::nullopt;
  const auto key = envelope.find("key");
  const auto command = envelope.find("command");
  const auto args = envelope.find("args");
  const auto top = envelope.find("top");
  if (key == envelope.end() || !key->is_string() || command == envelope.end() ||
      !command->is_string() || args == envelope.end() || !args->is_string() ||
      top == envelope.end() || !top->is_boolean()) {
    return std::nullopt;
  }
  BridgeMessage message{key->get<std::string>(), command->get<std::string>(), nullptr,
                        top->get<bool>(), std::nullopt};
  readArguments(args->get_ref<const std::string&>(), message);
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
