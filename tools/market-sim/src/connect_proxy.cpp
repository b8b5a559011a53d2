/*
 * Runs a small HTTP CONNECT proxy on the loopback address. One accept thread takes connections and
 * hands each to its own detached thread, which reads the request head, answers it, connects to the
 * fixed target port and then copies bytes both ways. The accept thread shares the ConnectProxy
 * object with its owner, so stopConnectProxy has to run before that object is destroyed.
 */
#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace korvane::sim {

namespace {

// Tested before each read, so a head can pass this by up to one 4096-byte buffer.
constexpr size_t kMaxHead = size_t{16} * 1024;

// send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer show up as
// an error return; without it SIGPIPE would end the process.
void sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes.
void pump(int a, int b) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (true) {
    // A timeout returns 0, so a tunnel with no traffic either way for 60 seconds ends as well.
    if (::poll(fds, 2, 60000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      sendAll(fds[1 - i].fd, buf, static_cast<size_t>(n));
    }
  }
}

void serveClient(int client, int targetPort) {
  std::string head;
  char buf[4096];
  size_t end = std::string::npos;
  while (end == std::string::npos && head.size() < kMaxHead) {
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
    end = head.find("\r\n\r\n");
  }
  if (end == std::string::npos) {
    ::close(client);
    return;
  }
  if (!head.starts_with("CONNECT ")) {
    const char* refused =
        "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(client, refused, std::strlen(refused));
    ::close(client);
    return;
  }
  const int upstream = connectLoopback(targetPort);
  if (upstream < 0) {
    const char* failed =
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(client, failed, std::strlen(failed));
    ::close(client);
    return;
  }
  const char* ok = "HTTP/1.1 200 Connection Established\r\n\r\n";
  sendAll(client, ok, std::strlen(ok));
  // The client may send its first tunnel bytes right behind the head. They are already in our
  // buffer, so they must go upstream before pump reads anything newer.
  const std::string early = head.substr(end + 4);
  if (!early.empty()) sendAll(upstream, early.data(), early.size());
  pump(client, upstream);
  ::close(upstream);
  ::close(client);
}

}  // namespace

std::unique_ptr<ConnectProxy> startConnectProxy(int port, int targetPort, std::string& error) {
  auto proxy = std::make_unique<ConnectProxy>();
  proxy->targetPort = targetPort;
  proxy->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(proxy->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (proxy->listenFd < 0 ||
      ::bind(proxy->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(proxy->listenFd, 128) != 0 ||
      ::getsockname(proxy->listenFd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    // errno is read before close, which could overwrite it.
    error = std::string("proxy: ") + std::strerror(errno);
    if (proxy->listenFd >= 0) ::close(proxy->listenFd);
    return nullptr;
  }
  // With port 0 the system picks the port; getsockname has put the real one in addr.
  proxy->port = ntohs(addr.sin_port);
  ConnectProxy* self = proxy.get();
  proxy->acceptThread = std::thread([self] {
    while (!self->stopping) {
      const int client = ::accept(self->listenFd, nullptr, nullptr);
      if (client < 0) {
        if (self->stopping) return;
        // Out of descriptors or similar: back off instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      // The detached thread gets copies of the descriptor and port, so it can outlive the proxy
      // object.
      std::thread(serveClient, client, self->targetPort).detach();
    }
  });
  return proxy;
}

void stopConnectProxy(ConnectProxy& proxy) {
  // Set before the shutdown wakes accept, so the loop sees it and exits. The descriptor is closed
  // only after the join, so its number can't be reused under a running accept.
  proxy.stopping = true;
  ::shutdown(proxy.listenFd, SHUT_RDWR);
  if (proxy.acceptThread.joinable()) proxy.acceptThread.join();
  ::close(proxy.listenFd);
}

}  // namespace korvane::sim
