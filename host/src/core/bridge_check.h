#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// One invocation as the injected bridge script posts it: key, command and top as JSON values,
// the arguments as JSON text of their own, so that arguments the host cannot read are an
// argument error of that command rather than an unreadable message.
struct BridgeMessage {
  std::string key;      // the per-run key only the top frame's bridge script holds
  std::string command;  // exact command name
  nlohmann::json args;  // the argument object (anything else fails argument reading)
  bool topFrame = false;
  std::optional<std::string> argsError;  // the rejection when the arguments cannot be read
};

// Arguments beyond these limits are refused before a tree is built from them: a deep tree
// would be walked recursively by whatever touches it next.
inline constexpr std::size_t kMaxBridgeArgsBytes = std::size_t{1} << 20;
inline constexpr int kMaxBridgeArgsDepth = 64;

// None for anything that is not a message of the bridge script (the sender is refused).
std::optional<BridgeMessage> parseBridgeMessage(std::string_view posted);

// True when `uri` is a page of our own origin: exactly our scheme and host, no port or user.
bool isOwnOrigin(std::string_view uri);

// Messages from anywhere but the top frame of our own page, or without this run's key,
// get nothing at all (no reply beyond a refusal).
bool acceptBridgeMessage(const BridgeMessage& message, std::string_view viewUri,
                         std::string_view runKey);

// 128 random bits as hex.
std::string generateBridgeKey();

}  // namespace korvane
