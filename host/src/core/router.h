#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_result.h"

namespace korvane {

// Who sent a command, as far as a command needs to know.
struct CommandContext {
  bool fromMainWebView = false;
};

enum class CommandRuns { InDispatcher, OnWorkerPool };

struct Command {
  CommandRuns runs = CommandRuns::InDispatcher;
  std::function<CommandResult(const nlohmann::json& args, const CommandContext& context)> body;
};

// Exact command name -> command.
using CommandTable = std::map<std::string, Command, std::less<>>;

using Task = std::function<void()>;

// Where work goes: the worker pool, and back to the main thread for every reply.
struct Dispatch {
  std::function<void(Task)> toWorkerPool;
  std::function<void(Task)> toMainThread;
};

// Runs `name` from `table` and calls `reply` exactly once, always on the main thread (at
// once for commands of the dispatcher, later for those of the worker pool). A body that
// throws is turned into a rejection of that one invocation.
void dispatchCommand(const CommandTable& table, const std::string& name, nlohmann::json args,
                     const CommandContext& context, const Dispatch& dispatch,
                     std::function<void(CommandResult)> reply);

std::string argumentError(std::string_view command, std::string_view key, std::string_view reason);

// A required argument, or the rejection text the page receives when it is missing or of
// the wrong type (the JSON reader's own description).
template <class T>
struct ArgumentRead {
  std::optional<T> value;
  std::string error;
};

template <class T>
ArgumentRead<T> readArgument(const nlohmann::json& args, std::string_view command,
                             std::string_view key) {
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || found == args.end()) {
    return {std::nullopt, argumentError(command, key,
                                        "command " + std::string(command) +
                                            " missing required key " + std::string(key))};
  }
  try {
    return {found->template get<T>(), {}};
  } catch (const nlohmann::json::exception& e) {
    return {std::nullopt, argumentError(command, key, e.what())};
  }
}

}  // namespace korvane
