#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace korvane::sim {

// A loopback HTTP proxy that answers every CONNECT by tunnelling to one local port (the
// simulator's HTTPS server), whatever host the client asked for.
struct ConnectProxy {
  int listenFd = -1;
  int port = 0;
  int targetPort = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
};

// Listens on 127.0.0.1:`port` (0 for a free port); null with `error` set on failure.
std::unique_ptr<ConnectProxy> startConnectProxy(int port, int targetPort, std::string& error);
void stopConnectProxy(ConnectProxy& proxy);

}  // namespace korvane::sim
