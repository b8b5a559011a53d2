#include "test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "test_pki.h"

namespace korvane::net::testing {

namespace {

sockaddr_in socketAddress(const std::string& address, int port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  return where;
}

int listenOn(const std::string& address, int port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const sockaddr_in where = socketAddress(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
      listen(fd, backlog) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  return ntohs(where.sin_port);
}

bool readExactly(int fd, unsigned char* into, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t got = read(fd, into + done, count - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < count;) {
    const ssize_t put = write(fd, bytes + done, count - done);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Copies both ways until either side closes or the proxy stops.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[16384];
  while (!stopping) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(fds, 2, 50) < 0) return;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0 || !writeAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(got))) return;
    }
  }
}

// Reads the SOCKS5 greeting and CONNECT request, ignoring the name or address asked for.
bool socksHandshake(int client) {
  unsigned char head[2];
  if (!readExactly(client, head, 2) || head[0] != 5) return false;
  unsigned char methods[255];
  if (!readExactly(client, methods, head[1])) return false;
  const unsigned char noAuth[2] = {5, 0};
  if (!writeAll(client, noAuth, 2)) return false;
  unsigned char request[4];
  if (!readExactly(client, request, 4) || request[1] != 1) return false;
  unsigned char address[258];
  std::size_t length = request[3] == 1 ? 4 : request[3] == 4 ? 16 : 0;
  if (request[3] == 3) {
    if (!readExactly(client, address, 1)) return false;
    length = address[0];
  }
  return readExactly(client, address, length + 2);
}

bool connectHandshake(int client) {
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (read(client, &c, 1) != 1) return false;
    head += c;
  }
  return head.starts_with("CONNECT ");
}

}  // namespace

NetConfig labConfig(int httpsPort, int httpPort) {
  NetConfig config = productionNetConfig();
  config.caFile = testPki().caFile;
  config.httpsPort = httpsPort;
  config.httpPort = httpPort;
  // Generous for a loaded machine; tests of the limits themselves set their own.
  config.limits.attempt = std::chrono::milliseconds(2000);
  config.limits.doh = std::chrono::milliseconds(1500);
  config.limits.overall = std::chrono::milliseconds(8000);
  // Nothing in a test may reach a real resolver: unlisted names resolve to nothing.
  config.resolve["*"] = {};
  for (const auto& resolver : config.dohResolvers) config.connect[resolver.address] = "127.0.0.250";
  return config;
}

int freePort() {
  const int fd = listenOn("127.0.0.1", 0, 1);
  const int port = boundPort(fd);
  close(fd);
  return port;
}

TestServer::TestServer(const std::string& address, int port, Handler handler, bool tls) {
  if (tls) {
    server_ =
        std::make_unique<httplib::SSLServer>(testPki().certFile.c_str(), testPki().keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->Get(".*", std::move(handler));
  if (!server_->bind_to_port(address.c_str(), port)) {
    throw std::runtime_error("cannot bind test server to " + address + ":" + std::to_string(port));
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

Handler answer(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json");
  };
}

Handler echoTarget() {
  return [](const httplib::Request& request, httplib::Response& response) {
    std::string query;
    for (const auto& [key, value] : request.params)
      query += (query.empty() ? "" : "&") + key + "=" + value;
    response.set_content(request.get_header_value("Host") + " " + request.path + "?" + query,
                         "text/plain");
  };
}

BlackHole::BlackHole(const std::string& address, int port) : socket_(listenOn(address, port, 64)) {}

BlackHole::~BlackHole() { close(socket_); }

TunnelProxy::TunnelProxy(Kind kind, std::string target, int targetPort, int refuseWith)
    : kind_(kind), target_(std::move(target)), targetPort_(targetPort), refuseWith_(refuseWith) {
  listener_ = listenOn("127.0.0.1", 0, 16);
  port_ = boundPort(listener_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TunnelProxy::~TunnelProxy() {
  stopping_ = true;
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  close(listener_);
}

void TunnelProxy::acceptLoop() {
  while (!stopping_) {
    pollfd fd{listener_, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, client] {
      serve(client);
      close(client);
    });
  }
}

void TunnelProxy::serve(int client) {
  const bool asked = kind_ == Kind::Socks5 ? socksHandshake(client) : connectHandshake(client);
  if (!asked) return;
  if (refuseWith_ != 0) {
    const std::string refusal =
        "HTTP/1.1 " + std::to_string(refuseWith_) + " Refused\r\nContent-Length: 0\r\n\r\n";
    writeAll(client, refusal.data(), refusal.size());
    return;
  }
  const int upstream = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in where = socketAddress(target_, targetPort_);
  if (connect(upstream, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
    ++tunnels_;
    static const unsigned char socksGranted[10] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    static const std::string connectGranted = "HTTP/1.1 200 Connection established\r\n\r\n";
    const bool granted = kind_ == Kind::Socks5
                             ? writeAll(client, socksGranted, sizeof socksGranted)
                             : writeAll(client, connectGranted.data(), connectGranted.size());
    if (granted) relay(client, upstream, stopping_);
  }
  close(upstream);
}

}  // namespace korvane::net::testing
