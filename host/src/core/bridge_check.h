#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// One invocation as the injected bridge script posts it.
struct BridgeMessage {
  std::string key;      // the per-run key only the top frame's bridge script holds
  std::string command;  // exact command name
  nlohmann::json args;  // the argument object (anything else fails argument reading)
  bool topFrame = false;
};

std::optional<BridgeMessage> parseBridgeMessage(const nlohmann::json& posted);

// True when `uri` is a page of our own origin: exactly our scheme and host, no port or user.
bool isOwnOrigin(std::string_view uri);

// Messages from anywhere but the top frame of our own page, or without this run's key,
// get nothing at all (no reply beyond a refusal).
bool acceptBridgeMessage(const BridgeMessage& message, std::string_view viewUri,
                         std::string_view runKey);

// 128 random bits as hex.
std::string generateBridgeKey();

}  // namespace korvane
