#include "diagnose.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "test_servers.h"

namespace korvane::net {
namespace {

using testing::TestServer;
using testing::TunnelProxy;

const std::string kHost = "push2.eastmoney.com";
const std::string kUrl = "https://push2.eastmoney.com/api/qt/stock/get?secid=1.513090&fields=f43";

// Loopback servers on one HTTPS and one HTTP port, each on its own 127.0.0.x address; an
// address without a server refuses at once.
struct DiagnoseLab {
  int httpsPort = testing::freePort();
  int httpPort = testing::freePort();
  LastGoodSlot slot;
  std::optional<std::string> proxy;
  DiagnoseServices services;

  DiagnoseLab() {
    services.config = testing::labConfig(httpsPort, httpPort);
    services.lastGood = &slot;
    services.readProxy = [this](const std::string&) { return proxy; };
    services.platform = "linux";
    services.version = "9.9.9";
  }
  void resolve(const std::string& host, std::vector<std::string> addresses) {
    services.config.resolve[host] = std::move(addresses);
  }
  // One loopback resolver stands in for all three DoH services.
  void dohAnswers(const std::string& address) {
    for (const auto& resolver : services.config.dohResolvers)
      services.config.connect[resolver.address] = address;
  }
  std::string https(const std::string& address) const {
    return address + ":" + std::to_string(httpsPort);
  }
};

std::vector<std::string> described(const std::vector<FetchAttempt>& attempts) {
  std::vector<std::string> out;
  for (const auto& a : attempts) out.push_back(a.strategy + " " + a.target + (a.ok ? " ok" : " x"));
  return out;
}

TEST(DiagnoseNetwork, TriesCandidatesInOrderAndStopsAtTheFirstAnswer) {
  DiagnoseLab lab;
  // A configured proxy that refuses every tunnel: it is reported, never tried.
  TunnelProxy proxy(TunnelProxy::Kind::HttpConnect, "127.0.0.63", lab.httpsPort, 502);
  lab.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
  TestServer doh("127.0.0.62", lab.httpsPort,
                 testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.63"}]})"));
  std::atomic<int> good{0}, later{0};
  TestServer working("127.0.0.63", lab.httpsPort,
                     [&](const httplib::Request&, httplib::Response& response) {
                       ++good;
                       response.set_content(R"({"rc":0})", "application/json");
                     });
  TestServer mirror("127.0.0.64", lab.httpsPort,
                    [&](const httplib::Request&, httplib::Response&) { ++later; });
  lab.dohAnswers("127.0.0.62");
  lab.resolve(kHost, {"127.0.0.61"});  // refuses
  lab.resolve("39.push2.eastmoney.com", {"127.0.0.64"});
  lab.slot.store({"push2his.eastmoney.com", "127.0.0.9", std::chrono::steady_clock::now()});
  const auto remembered = lab.slot.read();

  const NetworkDiagnosis diagnosis = diagnoseNetworkWith(kUrl, lab.services);

  EXPECT_EQ(diagnosis.url, kUrl);
  EXPECT_EQ(diagnosis.host, kHost);
  EXPECT_EQ(diagnosis.proxy, lab.proxy);
  EXPECT_EQ(proxy.tunnels(), 0);
  EXPECT_EQ(diagnosis.systemDns, std::vector<std::string>{"127.0.0.61"});
  EXPECT_EQ(diagnosis.dohDns, std::vector<std::string>{"127.0.0.63"});
  ASSERT_EQ(diagnosis.fallbacks.size(), 1u);
  EXPECT_EQ(diagnosis.fallbacks[0].first, "39.push2.eastmoney.com");
  EXPECT_EQ(described(diagnosis.attempts),
            (std::vector<std::string>{
                "https-ipv4@push2.eastmoney.com " + lab.https("127.0.0.61") + " x",
                "https-ipv4@push2.eastmoney.com " + lab.https("127.0.0.63") + " ok"}));
  EXPECT_TRUE(diagnosis.attempts[0].detail.starts_with("connect | "))
      << diagnosis.attempts[0].detail;
  EXPECT_EQ(diagnosis.attempts[1].detail, "HTTP 200");
  EXPECT_EQ(good, 1);
  EXPECT_EQ(later, 0);
  // The success is not remembered: the slot still holds what it held before.
  ASSERT_TRUE(lab.slot.read());
  EXPECT_EQ(lab.slot.read()->host, remembered->host);
  EXPECT_EQ(lab.slot.read()->address, remembered->address);
  EXPECT_EQ(lab.slot.read()->storedAt, remembered->storedAt);

  const auto json = toJson(diagnosis);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "version", "url", "host", "proxy",
                                            "systemDns", "dohDns", "fallbacks", "attempts"}));
  EXPECT_EQ(json["fallbacks"][0]["addresses"], nlohmann::ordered_json::array({"127.0.0.64"}));
  EXPECT_EQ(json["attempts"][1]["ok"], true);
}

TEST(DiagnoseNetwork, NothingAnsweringStopsAfterTwelveAttempts) {
  DiagnoseLab lab;
  // Fourteen candidates, every address refusing: the remembered one and three system
  // addresses, then three DoH addresses, two per alternative host cut to eight, and two
  // plain-HTTP copies.
  lab.slot.store({kHost, "127.0.0.70", std::chrono::steady_clock::now()});
  lab.resolve(kHost, {"127.0.0.71", "127.0.0.72", "127.0.0.73"});
  TestServer doh("127.0.0.74", lab.httpsPort,
                 testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.75"},
                                                     {"type":1,"data":"127.0.0.76"},
                                                     {"type":1,"data":"127.0.0.77"}]})"));
  lab.dohAnswers("127.0.0.74");
  for (const auto& alt : lab.services.config.alternativeQuoteHosts)
    lab.resolve(alt, {"127.0.0.78", "127.0.0.79"});

  const NetworkDiagnosis diagnosis = diagnoseNetworkWith(kUrl, lab.services);

  ASSERT_EQ(diagnosis.attempts.size(), 12u);
  for (const auto& attempt : diagnosis.attempts) EXPECT_FALSE(attempt.ok) << attempt.target;
  EXPECT_EQ(diagnosis.attempts[0].target, lab.https("127.0.0.70"));
  EXPECT_EQ(diagnosis.attempts[4].target, lab.https("127.0.0.75"));
  EXPECT_EQ(diagnosis.attempts[11].strategy, "https-ipv4@82.push2.eastmoney.com");
  EXPECT_EQ(lab.slot.read()->address, "127.0.0.70");
}

TEST(DiagnoseNetwork, UnparseableUrlFallsBackToTheQuoteHostAndRoot) {
  DiagnoseLab lab;
  std::mutex mutex;
  std::string seen;
  TestServer root("127.0.0.81", lab.httpsPort,
                  [&](const httplib::Request& request, httplib::Response& response) {
                    std::lock_guard lock(mutex);
                    seen = request.get_header_value("Host") + " " + request.path;
                    response.status = 404;
                  });
  lab.resolve(kHost, {"127.0.0.81"});
  const NetworkDiagnosis diagnosis = diagnoseNetworkWith("not a url", lab.services);
  EXPECT_EQ(diagnosis.url, "not a url");
  EXPECT_EQ(diagnosis.host, kHost);
  EXPECT_FALSE(diagnosis.proxy);
  ASSERT_EQ(diagnosis.attempts.size(), 1u);
  EXPECT_TRUE(diagnosis.attempts[0].ok);
  EXPECT_EQ(diagnosis.attempts[0].detail, "HTTP 404");
  EXPECT_EQ(seen, kHost + " /");
  EXPECT_FALSE(lab.slot.read());
}

}  // namespace
}  // namespace korvane::net
