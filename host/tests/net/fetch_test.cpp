#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "attempt.h"
#include "fetch_json.h"
#include "test_servers.h"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using testing::BlackHole;
using testing::TestServer;
using testing::TunnelProxy;

const std::string kHost = "push2his.eastmoney.com";
const std::string kUrl =
    "https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&klt=101";

// Loopback servers share one HTTPS and one HTTP port, each on its own 127.0.0.x address;
// an address with no server refuses connections.
struct Lab {
  int httpsPort = testing::freePort();
  int httpPort = testing::freePort();
  LastGoodSlot slot;
  GatewayMemory memory{NetLimits{}};
  std::vector<std::string> log;
  std::optional<std::string> proxy;
  FetchServices services;

  Lab() {
    services.config = testing::labConfig(httpsPort, httpPort);
    services.lastGood = &slot;
    services.memory = &memory;
    services.readProxy = [this](const std::string&) { return proxy; };
    services.log = [this](const std::string& line) { log.push_back(line); };
  }
  void resolve(const std::string& host, std::vector<std::string> addresses) {
    services.config.resolve[host] = std::move(addresses);
  }
  // DoH answers come from one loopback resolver standing in for all three.
  void dohAnswers(const std::string& address) {
    for (const auto& resolver : services.config.dohResolvers)
      services.config.connect[resolver.address] = address;
  }
  FetchOutcome fetch(const std::string& url = kUrl) { return fetchJsonWith(url, services); }
};

std::vector<std::string> strategies(const std::vector<FetchAttempt>& attempts) {
  std::vector<std::string> out;
  for (const auto& a : attempts)
    out.push_back(a.strategy + " " + a.target + " " + (a.ok ? "ok" : "x"));
  return out;
}

TEST(FetchJson, InvalidUrlsFailAtOnceWithoutAttempts) {
  Lab lab;
  for (const auto& [url, message] : std::vector<std::pair<std::string, std::string>>{
           {"http://push2his.eastmoney.com/x?secid=0.1", "only HTTPS requests are allowed"},
           {"https://www.eastmoney.com/x", "host is not allowed: www.eastmoney.com"}}) {
    const FetchOutcome outcome = lab.fetch(url);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, message);
    EXPECT_TRUE(outcome.error.attempts.empty());
  }
  ASSERT_EQ(lab.log.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lab.log[0],
      std::regex(R"(\[api\] x 0\.1 FAIL \d+ms only HTTPS requests are allowed attempts=0)")))
      << lab.log[0];
}

TEST(FetchJson, DirectAnswerIsReturnedAndRemembered) {
  struct Case {
    int status;
    bool ok;
  };
  for (const Case c : {Case{200, true}, Case{404, true}}) {
    Lab lab;
    TestServer server("127.0.0.11", lab.httpsPort,
                      testing::answer(c.status, R"({"rc":0,"name":"招商轮船"})"));
    lab.resolve(kHost, {"::1", "127.0.0.11"});
    const FetchOutcome outcome = lab.fetch();
    ASSERT_EQ(outcome.ok, c.ok) << outcome.error.message;
    EXPECT_EQ(outcome.result.status, c.status);
    EXPECT_EQ(outcome.result.body, R"({"rc":0,"name":"招商轮船"})");
    EXPECT_EQ(outcome.result.via,
              "https-ipv4@push2his.eastmoney.com 127.0.0.11:" + std::to_string(lab.httpsPort));
    ASSERT_TRUE(lab.slot.read());
    EXPECT_EQ(lab.slot.read()->address, "127.0.0.11");
    ASSERT_EQ(lab.log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lab.log[0],
        std::regex(
            R"(\[api\] get 1\.600000 ok \d+ms via=https-ipv4@push2his\.eastmoney\.com 127\.0\.0\.11:\d+ bytes=30)")))
        << lab.log[0];
  }
}

TEST(FetchJson, RememberedAddressIsTriedFirstAndPlainHttpDoesNotReplaceIt) {
  Lab lab;
  TestServer good("127.0.0.12", lab.httpsPort, testing::answer(200));
  lab.slot.store({kHost, "127.0.0.12", std::chrono::steady_clock::now()});
  lab.resolve(kHost, {"127.0.0.13"});  // refuses
  const FetchOutcome remembered = lab.fetch();
  ASSERT_TRUE(remembered.ok) << remembered.error.message;
  EXPECT_EQ(remembered.result.via,
            "https-ipv4@push2his.eastmoney.com 127.0.0.12:" + std::to_string(lab.httpsPort));

  // Another host answers only over plain HTTP on its alternative host's address.
  TestServer plain("127.0.0.14", lab.httpPort, testing::answer(200), false);
  lab.resolve("ifzq.gtimg.cn", {});
  lab.resolve("19.push2.eastmoney.com", {"127.0.0.14"});
  const FetchOutcome viaHttp =
      lab.fetch("https://ifzq.gtimg.cn/appstock/app/fqkline/get?param=sh600000");
  ASSERT_TRUE(viaHttp.ok) << viaHttp.error.message;
  EXPECT_EQ(viaHttp.result.via,
            "http@19.push2.eastmoney.com 127.0.0.14:" + std::to_string(lab.httpPort));
  EXPECT_EQ(lab.slot.read()->host, kHost);
  EXPECT_EQ(lab.slot.read()->address, "127.0.0.12");
}

TEST(FetchJson, FallsBackToAnAlternativeHostWithTheSamePathAndQuery) {
  Lab lab;
  TestServer busy("127.0.0.15", lab.httpsPort, testing::answer(501, "<html>busy</html>"));
  TestServer mirror("127.0.0.16", lab.httpsPort, testing::echoTarget());
  lab.resolve("web.ifzq.gtimg.cn", {"127.0.0.15"});
  lab.resolve("39.push2.eastmoney.com", {"127.0.0.16"});
  const FetchOutcome outcome =
      lab.fetch("https://web.ifzq.gtimg.cn/appstock/app/fqkline/get?param=sh600000,day");
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  EXPECT_EQ(outcome.result.body,
            "39.push2.eastmoney.com /appstock/app/fqkline/get?param=sh600000,day");
  EXPECT_EQ(outcome.result.via,
            "https-ipv4@39.push2.eastmoney.com 127.0.0.16:" + std::to_string(lab.httpsPort));
  EXPECT_EQ(lab.slot.read()->host, "39.push2.eastmoney.com");
}

TEST(FetchJson, NoFallbackCandidateMessages) {
  struct Case {
    std::vector<std::string> sys;
    std::string dohAnswer;
    std::string message;
  };
  const Case cases[] = {
      {{"127.0.0.17"},
       R"({"Answer":[{"type":1,"data":"127.0.0.17"}]})",
       "没有可用候选路径：push2his.eastmoney.com"},
      {{},
       R"({"Status":3})",
       "域名解析失败：push2his.eastmoney.com（系统 DNS 与 DoH 都没有返回地址）"},
  };
  for (const auto& c : cases) {
    Lab lab;
    TestServer failing("127.0.0.17", lab.httpsPort, testing::answer(502));
    TestServer doh("127.0.0.18", lab.httpsPort, testing::answer(200, c.dohAnswer));
    lab.dohAnswers("127.0.0.18");
    lab.resolve(kHost, c.sys);
    const FetchOutcome outcome = lab.fetch();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, c.message);
    EXPECT_EQ(strategies(outcome.error.attempts),
              std::vector<std::string>{"dns push2his.eastmoney.com x"});
    EXPECT_EQ(outcome.error.attempts[0].detail, "no usable address");
  }
}

TEST(FetchJson, EveryPathFailedCountsAllAttempts) {
  Lab lab;
  TestServer failing("127.0.0.19", lab.httpsPort, testing::answer(503));
  TestServer doh("127.0.0.20", lab.httpsPort,
                 testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.21"}]})"));
  lab.dohAnswers("127.0.0.20");
  lab.resolve(kHost, {"127.0.0.19"});
  const FetchOutcome outcome = lab.fetch();
  ASSERT_FALSE(outcome.ok);
  const std::string https = std::to_string(lab.httpsPort), http = std::to_string(lab.httpPort);
  ASSERT_EQ(outcome.error.attempts.size(), 3u);
  EXPECT_EQ(outcome.error.attempts[0].strategy, "https-ipv4@push2his.eastmoney.com");
  EXPECT_EQ(outcome.error.attempts[0].detail, "HTTP 503");
  std::vector<std::string> fallback =
      strategies({outcome.error.attempts[1], outcome.error.attempts[2]});
  std::sort(fallback.begin(), fallback.end());
  EXPECT_EQ(fallback, (std::vector<std::string>{
                          "http@push2his.eastmoney.com 127.0.0.21:" + http + " x",
                          "https-ipv4@push2his.eastmoney.com 127.0.0.21:" + https + " x"}));
  EXPECT_TRUE(outcome.error.attempts[2].detail.starts_with("connect | "))
      << outcome.error.attempts[2].detail;
  EXPECT_EQ(outcome.error.message,
            "所有传输路径均失败（3 条）：" + outcome.error.attempts[2].detail);
  EXPECT_TRUE(lab.log.back().ends_with(" attempts=3")) << lab.log.back();
}

TEST(FetchJson, OverallLimitReportsOnlyTheTimeout) {
  Lab lab;
  lab.services.config.limits.overall = 1000ms;
  lab.services.config.limits.attempt = 5s;
  BlackHole hole("127.0.0.22", lab.httpsPort);
  TestServer doh("127.0.0.23", lab.httpsPort,
                 testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.22"}]})"));
  lab.dohAnswers("127.0.0.23");
  lab.resolve(kHost, {"127.0.0.24"});  // refuses at once, leaving a stage-2 record behind
  const auto started = std::chrono::steady_clock::now();
  const FetchOutcome outcome = lab.fetch();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);  // attempts alone would take 5 s
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error.message, "request timed out");
  EXPECT_TRUE(outcome.error.attempts.empty());
  ASSERT_EQ(lab.log.size(), 1u);
  EXPECT_TRUE(std::regex_match(lab.log[0], std::regex(R"(\[api\] get 1\.600000 TIMEOUT \d+ms)")))
      << lab.log[0];
}

// The system resolver answers an address that accepts connections and never replies; DoH,
// asked at the same time, knows the real one. The call does not wait out the first attempt
// (here longer than the whole call may take), and the address is remembered as slow.
TEST(FetchJson, ALyingSystemResolverCostsAStaggerNotAnAttempt) {
  Lab lab;
  lab.services.config.limits.attempt = 5s;
  lab.services.config.limits.overall = 3s;
  BlackHole hole("127.0.0.25", lab.httpsPort);
  TestServer real("127.0.0.26", lab.httpsPort, testing::answer(200, "[2]"));
  TestServer doh("127.0.0.27", lab.httpsPort,
                 testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.26"}]})"));
  lab.dohAnswers("127.0.0.27");
  lab.resolve(kHost, {"127.0.0.25"});
  lab.resolve("push2.eastmoney.com", {"127.0.0.25"});
  for (const std::string& url :
       {kUrl, std::string("https://push2.eastmoney.com/api/qt/stock/get?secid=1.600000")}) {
    const FetchOutcome outcome = lab.fetch(url);
    ASSERT_TRUE(outcome.ok) << url << ": " << outcome.error.message;
    EXPECT_EQ(outcome.result.body, "[2]");
    EXPECT_TRUE(outcome.result.via.ends_with(" 127.0.0.26:" + std::to_string(lab.httpsPort)))
        << outcome.result.via;
    EXPECT_EQ(lab.memory.slowAddresses.current(std::chrono::steady_clock::now()),
              std::vector<std::string>{"127.0.0.25"});
  }
  EXPECT_EQ(lab.log.size(), 2u);
}

TEST(FetchJson, SystemProxyStage) {
  struct Case {
    const char* name;
    TunnelProxy::Kind kind;
    int refuseWith;
    int upstreamStatus;
    bool viaProxy;
    long status;
  };
  const Case cases[] = {
      {"HTTP proxy answering 404", TunnelProxy::Kind::HttpConnect, 0, 404, true, 404},
      {"SOCKS5 proxy", TunnelProxy::Kind::Socks5, 0, 200, true, 200},
      {"upstream 502 through the proxy", TunnelProxy::Kind::HttpConnect, 0, 502, false, 200},
      {"proxy refusing with 502", TunnelProxy::Kind::HttpConnect, 502, 200, false, 200},
  };
  for (const auto& c : cases) {
    Lab lab;
    TestServer upstream("127.0.0.25", lab.httpsPort, testing::answer(c.upstreamStatus));
    TestServer direct("127.0.0.26", lab.httpsPort, testing::answer(200));
    TunnelProxy proxy(c.kind, "127.0.0.25", lab.httpsPort, c.refuseWith);
    const std::string scheme = c.kind == TunnelProxy::Kind::Socks5 ? "socks5h" : "http";
    lab.proxy = scheme + "://127.0.0.1:" + std::to_string(proxy.port());
    lab.resolve(kHost, {"127.0.0.26"});
    const FetchOutcome outcome = lab.fetch();
    ASSERT_TRUE(outcome.ok) << c.name << ": " << outcome.error.message;
    EXPECT_EQ(outcome.result.status, c.status) << c.name;
    const std::string via = c.viaProxy ? "system-proxy " + *lab.proxy
                                       : "https-ipv4@push2his.eastmoney.com 127.0.0.26:" +
                                             std::to_string(lab.httpsPort);
    EXPECT_EQ(outcome.result.via, via) << c.name;
  }
}

TEST(FetchJson, AProxyPasswordIsNeitherShownNorLogged) {
  Lab lab;
  TestServer upstream("127.0.0.28", lab.httpsPort, testing::answer(200));
  TunnelProxy proxy(TunnelProxy::Kind::HttpConnect, "127.0.0.28", lab.httpsPort);
  lab.proxy = "http://trader:s3cret@127.0.0.1:" + std::to_string(proxy.port());
  const FetchOutcome outcome = lab.fetch();
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  EXPECT_EQ(outcome.result.via,
            "system-proxy http://***@127.0.0.1:" + std::to_string(proxy.port()));
  ASSERT_EQ(lab.log.size(), 1u);
  EXPECT_EQ(lab.log[0].find("s3cret"), std::string::npos) << lab.log[0];
  EXPECT_EQ(lab.log[0].find("trader"), std::string::npos) << lab.log[0];
}

TEST(FetchJson, UnusableProxyUrlGoesStraightToTheDirectStage) {
  Lab lab;
  TestServer direct("127.0.0.27", lab.httpsPort, testing::answer(200));
  lab.resolve(kHost, {"127.0.0.27"});
  for (const char* unusable : {"http://", "ftp://127.0.0.1:21", "http://:8080"}) {
    lab.proxy = unusable;
    const FetchOutcome outcome = lab.fetch();
    ASSERT_TRUE(outcome.ok) << unusable;
    EXPECT_TRUE(outcome.result.via.starts_with("https-ipv4@")) << unusable;
  }
}

testing::Handler redirectTo(const std::string& location) {
  return [location](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(location);
  };
}

TEST(FetchJson, ARedirectToAnotherAllowedHostIsFollowedButNotRemembered) {
  Lab lab;
  TestServer bounce("127.0.0.61", lab.httpsPort, redirectTo("https://push2.eastmoney.com/y"));
  TestServer other("127.0.0.62", lab.httpsPort, testing::echoTarget());
  lab.resolve(kHost, {"127.0.0.61"});
  lab.resolve("push2.eastmoney.com", {"127.0.0.62"});
  const FetchOutcome outcome = lab.fetch();
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  EXPECT_EQ(outcome.result.body, "push2.eastmoney.com /y?");
  EXPECT_FALSE(lab.slot.read()) << "127.0.0.61 never answered for " << kHost;
}

TEST(RunAttempt, EveryRedirectHopMustStayOnTheAllowlist) {
  Lab lab;
  // Not on the allowlist, yet reachable and trusted: following it would hand its body over.
  lab.resolve("dns.alidns.com", {"127.0.0.64"});
  TestServer outsideTls("127.0.0.64", lab.httpsPort, testing::answer(200, "stolen"));
  TestServer outsidePlain("127.0.0.64", lab.httpPort, testing::answer(200, "stolen"), false);
  struct Case {
    std::string scheme;
    std::string location;
    std::string refusal;
  };
  const Case cases[] = {
      {"https", "https://dns.alidns.com/steal", "host is not allowed: dns.alidns.com"},
      {"https", "//dns.alidns.com/steal", "host is not allowed: dns.alidns.com"},
      {"http", "http://dns.alidns.com/steal", "host is not allowed: dns.alidns.com"},
      {"http", "https://dns.alidns.com/steal", "host is not allowed: dns.alidns.com"},
  };
  for (const auto& c : cases) {
    const int port = c.scheme == "https" ? lab.httpsPort : lab.httpPort;
    TestServer bounce("127.0.0.63", port, redirectTo(c.location), c.scheme == "https");
    const AttemptResult result =
        runAttempt({kHost, c.scheme, port, "127.0.0.63"}, "/x", lab.services.config, CancelToken());
    EXPECT_FALSE(result.record.ok) << c.location;
    EXPECT_FALSE(result.answer) << c.location;
    EXPECT_TRUE(result.record.detail.starts_with("error | redirect to ")) << result.record.detail;
    EXPECT_TRUE(result.record.detail.ends_with(" refused: " + c.refusal)) << result.record.detail;
  }
}

// Counts the questions a DNS-over-HTTPS resolver gets and never knows the answer.
struct CountingResolver {
  std::atomic<int> asked{0};
  TestServer server;
  CountingResolver(const std::string& address, int port)
      : server(address, port, [this](const httplib::Request&, httplib::Response& response) {
          ++asked;
          response.set_content(R"({"Status":3})", "application/dns-json");
        }) {}
};

TEST(FetchJson, AHostThatFailedEverywhereIsLeftAloneForItsCooldown) {
  Lab lab;
  CountingResolver doh("127.0.0.71", lab.httpsPort);
  lab.dohAnswers("127.0.0.71");
  lab.resolve(kHost, {"127.0.0.72"});  // refuses
  const FetchOutcome first = lab.fetch();
  ASSERT_FALSE(first.ok);
  const int asked = doh.asked;  // 3, unless a loaded machine let one run out of time
  const FetchOutcome again = lab.fetch();
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error.message, first.error.message);
  EXPECT_EQ(strategies(again.error.attempts), strategies(first.error.attempts));
  EXPECT_EQ(doh.asked, asked) << "no resolver is asked while the host cools down";
  ASSERT_EQ(lab.log.size(), 2u);
  EXPECT_TRUE(lab.log[1].find(" FAIL ") != std::string::npos) << lab.log[1];
}

TEST(FetchJson, ANameNoResolverKnowsIsNotAskedAgainAtOnce) {
  Lab lab;
  CountingResolver doh("127.0.0.73", lab.httpsPort);
  lab.dohAnswers("127.0.0.73");
  // The first answer comes late enough for the resolvers to have said they do not know.
  std::atomic<bool> first{true};
  TestServer mirror("127.0.0.74", lab.httpsPort,
                    [&](const httplib::Request& request, httplib::Response& response) {
                      if (first.exchange(false)) std::this_thread::sleep_for(1s);
                      testing::echoTarget()(request, response);
                    });
  lab.resolve("19.push2.eastmoney.com", {"127.0.0.74"});
  int asked = 0;
  for (int call = 0; call < 3; ++call) {
    const FetchOutcome outcome = lab.fetch();
    ASSERT_TRUE(outcome.ok) << outcome.error.message;
    EXPECT_TRUE(outcome.result.via.starts_with("https-ipv4@19.push2.eastmoney.com"));
    if (call == 0) asked = doh.asked;
  }
  EXPECT_EQ(doh.asked, asked) << "only the first call asks the resolvers";
}

TEST(Cooldowns, DoubleUpToTheCapAndEndWithASuccess) {
  using namespace std::chrono;
  Cooldowns<int> cooldowns(1000ms, 3000ms);
  const steady_clock::time_point t0{};
  EXPECT_FALSE(cooldowns.active("h", t0));
  cooldowns.failed("h", 1, t0);
  EXPECT_EQ(cooldowns.active("h", t0 + 999ms), 1);
  EXPECT_FALSE(cooldowns.active("h", t0 + 1000ms));
  EXPECT_FALSE(cooldowns.active("other", t0));
  cooldowns.failed("h", 2, t0 + 1000ms);  // 2 s
  EXPECT_EQ(cooldowns.active("h", t0 + 2999ms), 2);
  EXPECT_FALSE(cooldowns.active("h", t0 + 3000ms));
  cooldowns.failed("h", 3, t0 + 3000ms);  // 4 s, capped at 3 s
  EXPECT_TRUE(cooldowns.active("h", t0 + 5999ms));
  EXPECT_FALSE(cooldowns.active("h", t0 + 6000ms));
  cooldowns.succeeded("h");
  cooldowns.failed("h", 4, t0 + 6000ms);  // a fresh start: 1 s again
  EXPECT_FALSE(cooldowns.active("h", t0 + 7000ms));
}

std::function<CandidatePlan()> fixedPlan(std::vector<FetchCandidate> candidates) {
  return [candidates] { return CandidatePlan{candidates, true}; };
}

// A candidate that has not connected within the stagger is overtaken; the first answer
// wins, and the losers still running are cancelled, recorded and noted as stalled.
TEST(RaceCandidates, AStalledCandidateIsOvertakenAndCancelled) {
  Lab lab;
  lab.services.config.limits.attempt = 5s;
  lab.services.config.limits.stagger = 50ms;
  BlackHole hole("127.0.0.41", lab.httpsPort);
  TestServer winner("127.0.0.42", lab.httpsPort, testing::answer(200, "[1]"));
  std::atomic<int> third{0};
  TestServer unused("127.0.0.43", lab.httpsPort,
                    [&](const httplib::Request&, httplib::Response&) { ++third; });
  const RaceResult race = raceCandidates(fixedPlan({{kHost, "https", lab.httpsPort, "127.0.0.41"},
                                                    {kHost, "https", lab.httpsPort, "127.0.0.42"},
                                                    {kHost, "https", lab.httpsPort, "127.0.0.43"}}),
                                         "/x", lab.services.config, CancelToken());
  ASSERT_TRUE(race.win);
  EXPECT_EQ(race.winner->address, "127.0.0.42");
  EXPECT_EQ(race.win->answer->body, "[1]");
  EXPECT_EQ(race.win->record.detail, "HTTP 200");
  ASSERT_EQ(race.failures.size(), 1u);
  EXPECT_EQ(race.failures[0].target, "127.0.0.41:" + std::to_string(lab.httpsPort));
  EXPECT_EQ(race.failures[0].detail, "cancelled | another path answered first");
  EXPECT_EQ(race.stalled, std::vector<std::string>{"127.0.0.41"});
  EXPECT_EQ(third, 0);
}

// Rules of the stagger, each shown by which candidates got to start.
TEST(RaceCandidates, StartingRules) {
  Lab lab;
  std::mutex mutex;
  std::vector<std::string> served;  // server address per request, in arrival order
  const auto serve = [&](std::chrono::milliseconds delay, int status) -> testing::Handler {
    return [&, delay, status](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex);
        served.push_back(request.local_addr);
      }
      std::this_thread::sleep_for(delay);
      response.status = status;
    };
  };
  BlackHole hole1("127.0.0.44", lab.httpsPort), hole2("127.0.0.45", lab.httpsPort);
  TestServer slowAnswer("127.0.0.46", lab.httpsPort, serve(600ms, 200));
  TestServer fast("127.0.0.47", lab.httpsPort, serve(0ms, 200));
  TestServer plain("127.0.0.48", lab.httpPort, serve(0ms, 200), false);
  const auto https = [&](const char* address) {
    return FetchCandidate{kHost, "https", lab.httpsPort, address};
  };
  struct Case {
    const char* name;
    std::vector<FetchCandidate> candidates;
    std::chrono::milliseconds stagger;
    std::size_t inFlight;
    const char* winner;
    std::vector<std::string> served;
    std::vector<std::string> timedOut;  // targets whose attempt ran into its limit
  };
  const Case cases[] = {
      {"a connected candidate is not overtaken, however slow its answer",
       {https("127.0.0.46"), https("127.0.0.47")},
       250ms,  // room for a handshake on a loaded machine
       4,
       "127.0.0.46",
       {"127.0.0.46"},
       {}},
      {"no more in flight than the limit: the third waits for a turn",
       {https("127.0.0.44"), https("127.0.0.45"), https("127.0.0.47")},
       30ms,
       2,
       "127.0.0.47",
       {"127.0.0.47"},
       {"127.0.0.44"}},
      {"plain HTTP waits until no HTTPS attempt runs",
       {https("127.0.0.44"), {kHost, "http", lab.httpPort, "127.0.0.48"}},
       30ms,
       4,
       "127.0.0.48",
       {"127.0.0.48"},
       {"127.0.0.44"}},
  };
  for (const auto& c : cases) {
    served.clear();
    NetConfig config = lab.services.config;
    config.limits.attempt = c.timedOut.empty() ? 2s : 400ms;
    config.limits.stagger = c.stagger;
    config.limits.attemptsInFlight = c.inFlight;
    const RaceResult race = raceCandidates(fixedPlan(c.candidates), "/x", config, CancelToken());
    ASSERT_TRUE(race.win) << c.name;
    EXPECT_EQ(race.winner->address, c.winner) << c.name;
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(served, c.served) << c.name;
    }
    for (const auto& address : c.timedOut) {
      EXPECT_TRUE(std::any_of(race.failures.begin(), race.failures.end(),
                              [&](const auto& f) {
                                return f.target.starts_with(address) &&
                                       f.detail.starts_with("timeout+connect");
                              }))
          << c.name << ": " << address;
      EXPECT_NE(std::find(race.stalled.begin(), race.stalled.end(), address), race.stalled.end())
          << c.name;
    }
  }
}

TEST(RunAttempt, FailureDetails) {
  Lab lab;
  lab.services.config.limits.maxBodyBytes = 1000;
  BlackHole hole("127.0.0.51", lab.httpsPort);
  TestServer big("127.0.0.52", lab.httpsPort, testing::answer(200, std::string(5000, 'x')));
  TestServer redirect("127.0.0.53", lab.httpsPort,
                      [&](const httplib::Request&, httplib::Response& response) {
                        response.set_redirect("http://push2his.eastmoney.com/plain");
                      });
  TestServer moved("127.0.0.54", lab.httpsPort,
                   [&](const httplib::Request& request, httplib::Response& response) {
                     if (request.path == "/x") {
                       response.set_redirect("/y");
                     } else {
                       response.set_content(request.path, "text/plain");
                     }
                   });
  struct Case {
    const char* address;
    std::string scheme;
    const char* detailPattern;
  };
  const Case cases[] = {
      {"127.0.0.51", "https", R"(timeout\+connect \| Timeout was reached \| .*)"},
      {"127.0.0.55", "https", R"(connect \| Couldn't connect to server \| .*)"},
      {"127.0.0.52", "https", R"(body: response body exceeds 1000 bytes)"},
      {"127.0.0.53", "https",
       R"(error \| redirect to http://push2his\.eastmoney\.com/plain refused: only HTTPS requests are allowed)"},
      {"127.0.0.54", "https", R"(HTTP 200)"},
  };
  for (const auto& c : cases) {
    // Only the black hole should meet the time limit, so only it gets a short one.
    NetConfig config = lab.services.config;
    if (std::string(c.address) == "127.0.0.51") config.limits.attempt = 300ms;
    const AttemptResult result =
        runAttempt({kHost, c.scheme, lab.httpsPort, c.address}, "/x", config, CancelToken());
    EXPECT_TRUE(std::regex_match(result.record.detail, std::regex(c.detailPattern)))
        << c.address << ": " << result.record.detail;
  }
  // A certificate that does not name the host fails the handshake.
  const AttemptResult wrongName =
      runAttempt({"search.example.com", "https", lab.httpsPort, "127.0.0.54"}, "/x",
                 lab.services.config, CancelToken());
  EXPECT_TRUE(wrongName.record.detail.starts_with("connect | ")) << wrongName.record.detail;
}

TEST(RunAttempt, OnlyTheSystemRootsAndTheConfiguredCaAreTrusted) {
  Lab lab;
  TestServer server("127.0.0.56", lab.httpsPort, testing::answer(200, "[1]"));
  NetConfig systemRootsOnly = lab.services.config;
  systemRootsOnly.caFile.clear();
  const auto detail = [&](const NetConfig& config) {
    return runAttempt({kHost, "https", lab.httpsPort, "127.0.0.56"}, "/x", config, CancelToken())
        .record.detail;
  };
  // The test CA is no system root; the store read once follows the configuration both ways.
  EXPECT_EQ(detail(lab.services.config), "HTTP 200");
  EXPECT_TRUE(detail(systemRootsOnly).starts_with("connect | ")) << detail(systemRootsOnly);
  EXPECT_EQ(detail(lab.services.config), "HTTP 200");
}

}  // namespace
}  // namespace korvane::net
