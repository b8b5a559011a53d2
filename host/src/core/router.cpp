/*
 * Looks up a command by name and runs it either at once or on the worker pool, then hands its
 * result to the reply callback. Both routes go through runGuarded, so an exception from a command
 * body becomes a failure result and does not reach the dispatcher or the pool.
 */
#include "core/router.h"

#include <exception>
#include <memory>

namespace korvane {

namespace {

CommandResult runGuarded(const Command& command, const std::string& name,
                         const nlohmann::json& args, const CommandContext& context) {
  try {
    return command.body(args, context);
  } catch (const std::exception& e) {
    return CommandResult::failure("command " + name + " failed: " + e.what());
  } catch (...) {
    // Catches thrown values not derived from std::exception, which have no message to pass on.
    return CommandResult::failure("command " + name + " failed");
  }
}

}  // namespace

// For command "open_url", key "url" and reason "empty" this gives: invalid args `url` for command
// `open_url`: empty.
std::string argumentError(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

void dispatchCommand(const CommandTable& table, const std::string& name, nlohmann::json args,
                     const CommandContext& context, const Dispatch& dispatch,
                     std::function<void(CommandResult)> reply) {
  const auto found = table.find(name);
  if (found == table.end()) {
    reply(CommandResult::failure("command " + name + " not found"));
    return;
  }
  if (found->second.runs == CommandRuns::InDispatcher) {
    reply(runGuarded(found->second, name, args, context));
    return;
  }
  // The task owns everything it touches: it may outlive the dispatcher's caller. The
  // arguments move in, so the main thread never walks their tree to copy it.
  dispatch.toWorkerPool([command = found->second, name, args = std::move(args), context,
                         toMain = dispatch.toMainThread, reply = std::move(reply)]() mutable {
    // The body runs here on the worker; only the reply goes to the main thread. Holding the result
    // by shared pointer keeps the closure copyable, as std::function requires, and lets the reply
    // move the result out of it. That task must therefore run only once.
    auto result = std::make_shared<CommandResult>(runGuarded(command, name, args, context));
    toMain([reply = std::move(reply), result] { reply(std::move(*result)); });
  });
}

}  // namespace korvane
