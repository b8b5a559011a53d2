#include "app/command_table.h"

#include "core/open_url.h"

#ifdef KORVANE_HAVE_NET
#include "diagnose.h"
#include "fetch_json.h"
#endif

namespace korvane {

namespace {

CommandResult notInThisBuild(const std::string& command) {
  return CommandResult::failure(command + " is not available in this build");
}

// The network diagnosis of the native gateway; without the gateway it says so.
#ifdef KORVANE_HAVE_NET
CommandResult diagnoseNetwork(const std::string& url) {
  return CommandResult::success(net::toJson(net::diagnoseNetwork(url)));
}
#else
CommandResult diagnoseNetwork(const std::string& /*url*/) {
  return notInThisBuild("diagnose_network");
}
#endif

// Both gateway commands take one `url` and run on the worker pool.
Command urlCommand(const std::string& name, std::function<CommandResult(const std::string&)> run) {
  return {CommandRuns::OnWorkerPool,
          [name, run = std::move(run)](const nlohmann::json& args, const CommandContext&) {
            const auto url = readArgument<std::string>(args, name, "url");
            return url.value ? run(*url.value) : CommandResult::failure(url.error);
          }};
}

CommandResult setTrafficLights(const nlohmann::json& args, const CommandContext& context) {
  if (!context.fromMainWebView)
    return CommandResult::failure("current webview is not a WebviewWindow");
  const auto visible = readArgument<bool>(args, "set_traffic_lights", "visible");
  if (!visible.value) return CommandResult::failure(visible.error);
  // Linux has no window buttons drawn over the page: nothing to show or hide.
  return CommandResult::success(nullptr);
}

CommandResult openUrl(const CommandDeps& deps, const nlohmann::json& args) {
  const auto url = readArgument<std::string>(args, "open_url", "url");
  if (!url.value) return CommandResult::failure(url.error);
  if (args.contains("with") && !args["with"].is_null()) {
    return CommandResult::failure(
        "open_url only opens addresses with the system's default handler");
  }
  if (auto refusal = openUrlRefusal(*url.value)) return CommandResult::failure(*refusal);
  if (auto error = deps.openExternally(*url.value)) return CommandResult::failure(*error);
  return CommandResult::success(nullptr);
}

// The web view's clipboard needs a user gesture that a button handled after an await no
// longer has, so the page hands the text to the host instead.
CommandResult copyText(const CommandDeps& deps, const nlohmann::json& args) {
  const auto text = readArgument<std::string>(args, "copy_text", "text");
  if (!text.value) return CommandResult::failure(text.error);
  if (!deps.copyText) return notInThisBuild("copy_text");
  if (auto error = deps.copyText(*text.value)) return CommandResult::failure(*error);
  return CommandResult::success(nullptr);
}

// WebKit gives the page no figure for its own memory; the host can see the web process.
CommandResult webProcessMemory(const CommandDeps& deps) {
  const auto memory = deps.webProcessMemory ? deps.webProcessMemory() : std::nullopt;
  if (!memory) return CommandResult::failure("web process memory is not available");
  return CommandResult::success(
      {{"residentBytes", memory->residentBytes}, {"processes", memory->processes}});
}

}  // namespace

// The native gateway plugs in here. Without it (a build with KORVANE_HOST_WITH_NET off,
// or a tree without host/src/net) its commands say so instead of failing silently.
#ifdef KORVANE_HAVE_NET
CommandResult gatewayFetchJson(const std::string& url) {
  const net::FetchOutcome outcome = net::fetchJson(url);
  return outcome.ok ? CommandResult::success(net::toJson(outcome.result))
                    : CommandResult::failure(net::toJson(outcome.error));
}
#else
CommandResult gatewayFetchJson(const std::string& /*url*/) { return notInThisBuild("fetch_json"); }
#endif

CommandTable buildCommandTable(const CommandDeps& deps) {
  CommandTable table;
  table.emplace("fetch_json", urlCommand("fetch_json", deps.fetchJson));
  table.emplace("diagnose_network", urlCommand("diagnose_network", diagnoseNetwork));
  table.emplace("set_traffic_lights", Command{CommandRuns::InDispatcher, setTrafficLights});
  table.emplace("open_url", Command{CommandRuns::InDispatcher,
                                    [deps](const nlohmann::json& args, const CommandContext&) {
                                      return openUrl(deps, args);
                                    }});
  table.emplace("copy_text", Command{CommandRuns::InDispatcher,
                                     [deps](const nlohmann::json& args, const CommandContext&) {
                                       return copyText(deps, args);
                                     }});
  table.emplace("web_process_memory", Command{CommandRuns::OnWorkerPool,
                                              [deps](const nlohmann::json&, const CommandContext&) {
                                                return webProcessMemory(deps);
                                              }});
  return table;
}

}  // namespace korvane
