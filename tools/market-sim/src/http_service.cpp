/*
 * Connects the HTTP servers to the simulator: one set of routes answers market requests, the other
 * controls faults and counters. A market request is resolved to a route by host and path, counted
 * and matched against the fault rules, delayed or reset if a rule says so, then answered from the
 * shared universe, cache and clock; a remaining fault finally reshapes that answer. Handlers keep
 * a reference to the service state, so it must outlive the servers. They run on several threads at
 * once.
 */
#include "http_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "router.h"

namespace korvane::sim {

namespace {

constexpr const char* kGatewayPage =
    "<html>\r\n<head><title>501 Not Implemented</title></head>\r\n<body>\r\n<center><h1>501 Not "
    "Implemented</h1></center>\r\n<hr><center>stgw</center>\r\n</body>\r\n</html>\r\n";

// The socket of a plain-HTTP request, found by its two ends.
int plainSocketOf(const httplib::Request& req) {
  // Starts after the three standard streams. Descriptors that are closed, not sockets or not
  // connected fail `getpeername` and are skipped. The local port is compared too, since one client
  // port may be connected to several local ports at once.
  for (int fd = 3; fd < 65536; ++fd) {
    sockaddr_in peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != req.remote_port ||
        ntohs(local.sin_port) != req.local_port)
      continue;
    char address[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address) && req.remote_addr == address)
      return fd;
  }
  return -1;
}

// Drops the connection without an answer, as the live service does with a banned client:
// the peer reads end-of-stream and then a reset.
void resetConnection(const httplib::Request& req) {
  const int fd = req.ssl ? SSL_get_fd(req.ssl) : plainSocketOf(req);
  if (fd < 0) return;
  // Linger on with zero seconds makes the eventual close discard unsent data and send a reset
  // instead of a normal end. The descriptor is only shut down here, not closed, because the HTTP
  // library still owns it and will close it itself.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::shutdown(fd, SHUT_RDWR);
}

bool isDoh(Route route) {
  return route == Route::DohAlidns || route == Route::DohDnspod || route == Route::DohCloudflare;
}

// Takes the finished answer and changes only what the fault concerns. Status and Html discard it
// entirely, Empty keeps its content type, and the others start from its body.
Answer applyFault(const FaultRule& fault, Answer answer) {
  switch (fault.kind) {
    case FaultKind::Status:
      return {fault.status,
              fault.body.starts_with("{") ? "application/json; charset=utf-8"
                                          : "text/plain; charset=utf-8",
              fault.body};
    case FaultKind::Html:
      return {fault.status, "text/html", kGatewayPage};
    case FaultKind::Empty:
      return {200, answer.contentType, ""};
    case FaultKind::Malformed:
      // Cuts by bytes, rounding down: 101 bytes become 50. The cut may fall inside a multi-byte
      // character.
      answer.body.resize(answer.body.size() / 2);
      return answer;
    case FaultKind::Jsonp:
      answer.body = "jQuery35107650410711237189_1765790000000(" + answer.body + ");";
      answer.contentType = "application/javascript; charset=utf-8";
      return answer;
    // These have done their work before this point: the reset returned early, the delay has been
    // slept through, and the replaced addresses went into the answer when it was built.
    case FaultKind::Reset:
    case FaultKind::Delay:
    case FaultKind::Pollute:
      return answer;
  }
  return answer;
}

void handleMarket(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  const std::string host = normaliseHost(req.get_header_value("Host"));
  const Route route = findRoute(host, req.path);
  const auto fault = state.faults.onRequest(host, routeName(route), req.path);
  // The delay goes with any kind of fault, so a reset or an error status can come late as well.
  // The sleep occupies a server worker thread for its whole length.
  if (fault && fault->delayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
  }
  if (fault && fault->kind == FaultKind::Reset) {
    resetConnection(req);
    return;
  }
  Query query;
  for (const auto& [name, value] : req.params) query.emplace(name, value);
  // qt.gtimg.cn takes its codes in the path: /q=sh600519,sz000001
  if (route == Route::TencentQuoteLine) query.emplace("q", req.path.substr(3));
  // The clock is read after the delay, so a late answer carries the time at which it is built, not
  // the time of the request.
  const Market market{state.universe, state.cache, simNowMs(state.clock, wallClockMs())};
  // On a route other than DoH this fault leaves the answer as it is, though the match has already
  // used up one of the rule's requests.
  const bool pollute = fault && fault->kind == FaultKind::Pollute && isDoh(route);
  Answer answer =
      answerRoute(route, market, query, pollute ? fault->addresses : std::vector<std::string>{});
  if (fault) answer = applyFault(*fault, std::move(answer));
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType);
}

void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

void installMarketRoutes(httplib::Server& server, ServiceState& state) {
  // A public JSON API: any page may read it.
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  // Answers the browser's preflight request. The headers it asks for are echoed back, so requests
  // with custom headers are allowed through; the allowed origin comes from the default headers
  // above.
  server.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
    const std::string asked = req.get_header_value("Access-Control-Request-Headers");
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", asked.empty() ? "*" : asked);
    res.set_header("Access-Control-Max-Age", "86400");
  });
  // One catch-all handler serves every path because the choice of endpoint depends on the host as
  // well, which the library's path patterns cannot see.
  server.Get(".*", [&state](const httplib::Request& req, httplib::Response& res) {
    handleMarket(state, req, res);
  });
}

void installControlRoutes(httplib::Server& server, ServiceState& state) {
  server.Get("/status", [&state](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, state.startup);
  });
  server.Get("/faults", [&state](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, state.faults.rules());
  });
  server.Post("/faults", [&state](const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, broken JSON yields a discarded value. That is not an object, so the
    // rule parser turns it down and the client gets a 400 with a message.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    const ParsedRule parsed = parseFaultRule(body);
    if (!parsed.rule) return sendJson(res, 400, {{"error", parsed.error}});
    sendJson(res, 200, {{"id", state.faults.add(*parsed.rule)}});
  });
  server.Delete("/faults", [&state](const httplib::Request&, httplib::Response& res) {
    state.faults.clearRules();
    sendJson(res, 200, {{"ok", true}});
  });
  server.Get("/counters", [&state](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, state.faults.counters());
  });
  // Resets the counts only; scripted rules and their remaining requests stay as they are.
  server.Delete("/counters", [&state](const httplib::Request&, httplib::Response& res) {
    state.faults.clearCounters();
    sendJson(res, 200, {{"ok", true}});
  });
}

}  // namespace korvane::sim
