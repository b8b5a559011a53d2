#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cancel_token.h"
#include "net_config.h"

namespace korvane::net {

// One GET as the gateway sends it: certificates always verified, no connection shared
// with any other call, redirects followed (at most 10, each hop checked first), a limit for
// the whole exchange.
struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;
  std::vector<std::string> connectTo;  // "host:port:address:port" pins, so no name lookup
  std::string proxy;                   // empty: no proxy, whatever the environment says
  bool httpsOnly = true;
  std::chrono::milliseconds timeout{4000};
  // Why the redirect to this absolute URL may not be followed; none follows it. Unset:
  // redirects are followed within the protocols above.
  std::function<std::optional<std::string>(const std::string& next)> redirectRefusal;
};

struct HttpOutcome {
  enum class Kind { Answered, ClientFailed, TransportFailed, BodyFailed };
  Kind kind = Kind::ClientFailed;
  long status = 0;
  std::string body;
  std::string detail;        // why it failed, in the wording of the attempt records
  bool changedHost = false;  // the answer came from another host after a redirect
};

// What the client reports about a failed exchange, reduced to what the detail needs.
struct TransportError {
  int code = 0;         // CURLcode
  std::string message;  // the client's own description of this failure
  long osErrno = 0;
  bool connected = false;  // TCP (and TLS for https) established
};

// "timeout", "connect", "decode", "body" joined by "+" (or "error"), then " | " and each
// of the first three causes.
std::string transportDetail(const TransportError& error);

// "host:port:address:port" pin for `host`, dialling `address` through the override's
// connect rewrite; IPv6 addresses are bracketed.
std::string connectPin(const std::string& host, int urlPort, const std::string& address, int port,
                       const NetConfig& config);

// Runs the requests at the same time. `onFinish` is called in finishing order; returning
// true cancels the ones still running, which are then dropped without a call. Returns
// when all are done, one finish asked to stop, or `token` stopped.
void performConcurrently(const std::vector<HttpRequest>& requests, const CancelToken& token,
                         const NetConfig& config,
                         const std::function<bool(std::size_t, HttpOutcome)>& onFinish);

HttpOutcome performOne(const HttpRequest& request, const CancelToken& token,
                       const NetConfig& config);

}  // namespace korvane::net
