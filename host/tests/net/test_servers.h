#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_config.h"

namespace korvane::net::testing {

// The production configuration pointed at loopback servers: the test CA trusted, the
// given ports in place of 443 and 80, and time limits short enough for tests.
NetConfig labConfig(int httpsPort, int httpPort);

// A port free on 127.0.0.1 at the time of asking; the servers of one test all use it,
// each on its own 127.0.0.x address.
int freePort();

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// An HTTPS (or plain HTTP) server on address:port answering every GET with `handler`.
class TestServer {
 public:
  TestServer(const std::string& address, int port, Handler handler, bool tls = true);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

// Handlers for the common cases.
Handler answer(int status, std::string body = "{}");
// Echoes "{Host header} {path}?{query}" with status 200.
Handler echoTarget();

// Accepts TCP connections into its backlog and never answers: every exchange with it
// runs into a time limit.
class BlackHole {
 public:
  BlackHole(const std::string& address, int port);
  ~BlackHole();
  BlackHole(const BlackHole&) = delete;
  BlackHole& operator=(const BlackHole&) = delete;

 private:
  int socket_ = -1;
};

// A loopback proxy of either kind that tunnels every request to target:port, whatever
// name or address the client asked for. `refuseWith` makes the HTTP proxy answer the
// CONNECT with that status instead.
class TunnelProxy {
 public:
  enum class Kind { HttpConnect, Socks5 };
  TunnelProxy(Kind kind, std::string target, int targetPort, int refuseWith = 0);
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  int port() const { return port_; }
  int tunnels() const { return tunnels_; }

 private:
  void acceptLoop();
  void serve(int client);

  Kind kind_;
  std::string target_;
  int targetPort_;
  int refuseWith_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace korvane::net::testing
