// market-sim: answers like the public quote services, on loopback, for the demo and the tests.
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connect_proxy.h"
#include "http_service.h"
#include "router.h"
#include "tls_certs.h"

namespace sim = korvane::sim;

namespace {

// Settings from the command line, with the values used when a flag is absent. An empty `tlsDir`
// means a temporary directory that is removed at exit.
struct Options {
  int httpsPort = 0, httpPort = 0, proxyPort = 0, controlPort = 0;
  std::string tlsDir;
  std::string clock = "now";
  uint64_t seed = 20261215;
  int threads = 48;
  std::string overrideFile;
  bool exitWithStdin = false;
};

constexpr const char* kUsage =
    "usage: market-sim [--https-port N] [--http-port N] [--proxy-port N] [--control-port N]\n"
    "                  [--tls-dir DIR] [--clock now|shift|2026-12-15T10:30:00+08:00] [--seed N]\n"
    "                  [--threads N] [--override-file PATH] [--exit-with-stdin]\n"
    "Ports default to 0 (a free port). Prints one JSON line on stdout when ready.\n";

// Reads flags from left to right and stops at the first unknown flag, missing value or bad number.
// The target may be partly filled by then, so it is of use only after a true result; a repeated
// flag keeps its last value.
bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances the loop index as it takes a value, so the loop does not see that value as a flag.
    // Null means the flag was the last argument.
    const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const auto number = [&](auto& target) {
      const char* v = next();
      if (!v) return false;
      char* end = nullptr;
      const unsigned long long n = std::strtoull(v, &end, 10);
      // The whole text must be digits to its end: "80x" stops at the x and is refused.
      if (*end != '\0') return false;
      target = static_cast<std::remove_reference_t<decltype(target)>>(n);
      return true;
    };
    const auto text = [&](std::string& target) {
      const char* v = next();
      if (!v) return false;
      target = v;
      return true;
    };
    bool ok = true;
    if (arg == "--https-port")
      ok = number(o.httpsPort);
    else if (arg == "--http-port")
      ok = number(o.httpPort);
    else if (arg == "--proxy-port")
      ok = number(o.proxyPort);
    else if (arg == "--control-port")
      ok = number(o.controlPort);
    else if (arg == "--seed")
      ok = number(o.seed);
    else if (arg == "--threads")
      ok = number(o.threads) && o.threads > 0;
    else if (arg == "--tls-dir")
      ok = text(o.tlsDir);
    else if (arg == "--clock")
      ok = text(o.clock);
    else if (arg == "--override-file")
      ok = text(o.overrideFile);
    else if (arg == "--exit-with-stdin")
      o.exitWithStdin = true;
    else
      ok = false;
    if (!ok) return false;
  }
  return true;
}

// Keep-alive connections each hold a worker, so the pool is sized for many clients.
void tune(httplib::Server& server, int threads) {
  // The server calls this when it starts to listen and owns the pool it gets. Each tuned server
  // has its own, so 48 threads means 48 for HTTPS and another 48 for plain HTTP.
  server.new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  server.set_keep_alive_max_count(1000);
  // Headers and body go out in separate writes; Nagle would hold the body back for an ACK.
  server.set_tcp_nodelay(true);
  // In seconds: an idle connection gives its worker back after this time.
  server.set_keep_alive_timeout(10);
}

// Returns the port actually bound, or -1 on failure, so callers can treat a free port and a fixed
// one alike.
int bindLoopback(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Describes to a client how to reach the simulator in place of the real hosts: names resolve to
// loopback, connections to the DoH addresses are redirected there, and the CA file lets it verify
// the certificates. The ports must be the bound ones, not the requested ones, which may be 0.
nlohmann::json overrideDocument(const sim::TlsFiles& tls, int httpsPort, int httpPort) {
  nlohmann::json connect = nlohmann::json::object();
  for (const std::string& address : sim::dohAddresses()) connect[address] = "127.0.0.1";
  return {{"resolve", {{"*", {"127.0.0.1"}}}},
          {"connect", connect},
          {"caFile", tls.caFile},
          {"httpsPort", httpsPort},
          {"httpPort", httpPort}};
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path);
  out << content << '\n';
  return static_cast<bool>(out);
}

}  // namespace

// Exit status 2 means bad arguments, 1 a failed start and 0 a stop by signal.
int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  const auto clock = sim::parseClockOption(options.clock, sim::wallClockMs());
  if (!clock) {
    std::cerr << "market-sim: bad --clock value: " << options.clock << "\n" << kUsage;
    return 2;
  }
  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked signals stay pending until `sigwait` takes them. Unblocked, their default action would
  // end the process before the servers are stopped and the temporary directory is removed.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // Remembered now because `tlsDir` is filled in below; at exit only a directory created here is
  // deleted, never one the user named.
  const bool ownTlsDir = options.tlsDir.empty();
  if (ownTlsDir) {
    // A writable array, since `mkdtemp` replaces the X characters in place.
    char pattern[] = "/tmp/korvane-sim-XXXXXX";
    if (!::mkdtemp(pattern)) {
      std::perror("market-sim: mkdtemp");
      return 1;
    }
    options.tlsDir = pattern;
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(options.tlsDir, ignored);
  }
  // The certificate must list each name and address a client may connect to, or its host check
  // fails. DoH servers are reached by IP, so their addresses go in beside the host names.
  std::vector<std::string> dnsNames = sim::productionHosts();
  dnsNames.push_back("localhost");
  std::vector<std::string> ips = sim::dohAddresses();
  ips.push_back("127.0.0.1");
  std::string error;
  const auto tls = sim::writeTestCertificates(options.tlsDir, dnsNames, ips, error);
  if (!tls) {
    std::cerr << "market-sim: " << error << "\n";
    return 1;
  }

  // Declared before the servers so that it is destroyed after them; their handlers hold references
  // into it. The universe and clock are set before any listener can run.
  auto state = std::make_unique<sim::ServiceState>();
  state->universe = sim::buildUniverse(options.seed);
  state->clock = *clock;

  httplib::SSLServer https(tls->certFile.c_str(), tls->keyFile.c_str());
  httplib::Server http;
  httplib::Server control;
  if (!https.is_valid()) {
    std::cerr << "market-sim: TLS server could not load its certificate\n";
    return 1;
  }
  // Both servers get the same routes and the same state, so a fault rule or counter covers HTTPS
  // and plain HTTP together. The cast gives the list a single pointer type.
  for (httplib::Server* server : {static_cast<httplib::Server*>(&https), &http}) {
    tune(*server, options.threads);
    sim::installMarketRoutes(*server, *state);
  }
  sim::installControlRoutes(control, *state);
  // All ports are bound before any listener thread starts: the proxy needs the real HTTPS port,
  // and a port already in use can still end the program with a plain return.
  const int httpsPort = bindLoopback(https, options.httpsPort);
  const int httpPort = bindLoopback(http, options.httpPort);
  const int controlPort = bindLoopback(control, options.controlPort);
  if (httpsPort <= 0 || httpPort <= 0 || controlPort <= 0) {
    std::cerr << "market-sim: cannot listen on the requested ports\n";
    return 1;
  }
  auto proxy = sim::startConnectProxy(options.proxyPort, httpsPort, error);
  if (!proxy) {
    std::cerr << "market-sim: " << error << "\n";
    return 1;
  }
  std::vector<std::thread> listeners;
  for (httplib::Server* server : {static_cast<httplib::Server*>(&https), &http, &control}) {
    listeners.emplace_back([server] { server->listen_after_bind(); });
  }
  // Written before the ready line, so a parent that waits for that line finds the file in place.
  if (!options.overrideFile.empty() &&
      !writeFile(options.overrideFile, overrideDocument(*tls, httpsPort, httpPort).dump(2))) {
    std::cerr << "market-sim: cannot write " << options.overrideFile << "\n";
    return 1;
  }
  const int64_t simNow = sim::simNowMs(state->clock, sim::wallClockMs());
  state->startup = {{"event", "ready"},
                    {"pid", ::getpid()},
                    {"httpsPort", httpsPort},
                    {"httpPort", httpPort},
                    {"proxyPort", proxy->port},
                    {"controlPort", controlPort},
                    {"tlsDir", options.tlsDir},
                    {"caFile", tls->caFile},
                    {"certFile", tls->certFile},
                    {"keyFile", tls->keyFile},
                    {"spkiHash", tls->spkiHash},
                    {"hosts", sim::productionHosts()},
                    {"dohAddresses", sim::dohAddresses()},
                    {"overrideFile", options.overrideFile},
                    {"seed", options.seed},
                    {"clock", options.clock},
                    {"simNow", sim::formatChinaTime(simNow)}};
  // The flush matters: stdout to a pipe is buffered, and a waiting parent would otherwise not see
  // the line.
  std::cout << state->startup.dump() << std::endl;

  if (options.exitWithStdin) {
    // The parent going away closes our stdin: stop with it rather than linger.
    std::thread([] {
      char buf[256];
      // Input is read and thrown away; only its end, or a read error, leaves the loop. The signal
      // sent then wakes the `sigwait` below, so this case shuts down the same way as Ctrl-C. The
      // thread is detached because it may still be blocked in the read when the program ends.
      while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
      }
      ::kill(::getpid(), SIGTERM);
    }).detach();
  }
  int received = 0;
  sigwait(&stopSignals, &received);

  // The proxy goes first because it was set up to lead to the HTTPS server. Each `stop` makes the
  // matching listen call return, so the joins below can finish; destroying a thread that has not
  // been joined would terminate the process.
  sim::stopConnectProxy(*proxy);
  https.stop();
  http.stop();
  control.stop();
  for (std::thread& t : listeners) t.join();
  if (ownTlsDir) std::filesystem::remove_all(options.tlsDir);
  return 0;
}
