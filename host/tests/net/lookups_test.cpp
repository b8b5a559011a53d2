/*
 * Exercises the lookups at three levels: parsing a DNS JSON body, asking DoH resolvers, and
 * resolving hosts through the config's overrides or the system resolver. The DoH tests build a
 * DohLab, start loopback servers with handlers taken from it, then pass its config to
 * resolveViaDoh. The handlers log into a list owned by the lab, so the lab has to be declared
 * before the servers and outlive them. The other tests start no servers and work on a literal body
 * or the production config.
 */
#include "lookups.h"

#include <gtest/gtest.h>

#include <mutex>

#include "test_servers.h"

namespace korvane::net {
namespace {

using testing::BlackHole;
using testing::TestServer;

TEST(ParseDohAnswer, KeepsOnlyAddressesOfARecords) {
  struct Case {
    const char* body;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {R"({"Status":0,"Answer":[{"name":"push2.eastmoney.com.","type":5,"data":"push2.eastmoney.com.cdn."},
          {"type":1,"data":"1.2.3.4"},{"type":1,"data":"5.6.7.8"}]})",
       {"1.2.3.4", "5.6.7.8"}},
      {R"({"Answer":[{"type":1,"data":"not-an-ip"},{"type":"1","data":"1.1.1.1"},{"type":1,"data":7},
          {"type":1.0,"data":"2.2.2.2"},{"type":1},"x",{"type":1,"data":"3.3.3.3"}]})",
       {"3.3.3.3"}},
      {R"({"Status":3,"Authority":[]})", {}},
      {R"({"Answer":[]})", {}},
      {R"({"Answer":{"type":1,"data":"1.1.1.1"}})", {}},
      {R"([{"type":1,"data":"1.1.1.1"}])", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDohAnswer(c.body), c.addresses) << c.body;
}

// Three DoH resolvers on loopback, each answering what its entry of `answers` holds.
struct DohLab {
  // One port is enough for all three resolvers because each listens on its own loopback address.
  int port = testing::freePort();
  NetConfig config = testing::labConfig(port, testing::freePort());
  std::mutex mutex;
  std::vector<std::string> queries;

  testing::Handler resolverAnswering(std::string body) {
    // The body is captured by value, since callers pass temporaries, while `this` ties the handler
    // to the lab's lifetime.
    return [this, body](const httplib::Request& request, httplib::Response& response) {
      {
        // Several servers can be answering at once, and they all append to the same list.
        std::lock_guard lock(mutex);
        // The Host header is logged to show that a resolver is still addressed by its public name
        // although the connection goes to loopback.
        queries.push_back(request.get_header_value("Host") + request.path + " " +
                          request.get_param_value("name") + " " + request.get_param_value("type") +
                          " " + request.get_header_value("Accept"));
      }
      response.set_content(body, "application/dns-json");
    };
  }

  DohLab() {
    // The resolvers' fixed public addresses are rewritten to three loopback addresses.
    const char* loopback[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23"};
    // Pairing is by index, so the tests depend on the order of dohResolvers: the first entry goes
    // to .21, the second to .22 and the third to .23.
    for (std::size_t i = 0; i < 3; ++i)
      config.connect[config.dohResolvers[i].address] = loopback[i];
  }
};

// The leading type 5 entry lets each address be added with a comma in front, keeps the JSON valid
// for an empty list, and gives the parser an alias to skip.
std::string answerWith(const std::vector<std::string>& addresses) {
  std::string answer = R"({"Status":0,"Answer":[{"type":5,"data":"alias."})";
  for (const auto& address : addresses) answer += R"(,{"type":1,"data":")" + address + "\"}";
  return answer + "]}";
}

TEST(ResolveViaDoh, MergesInResolverOrderWithoutRepeats) {
  DohLab lab;
  TestServer ali("127.0.0.21", lab.port, lab.resolverAnswering(answerWith({"1.1.1.1", "2.2.2.2"})));
  TestServer dnspod("127.0.0.22", lab.port, lab.resolverAnswering("{bad json"));
  TestServer cloudflare("127.0.0.23", lab.port,
                        lab.resolverAnswering(answerWith({"3.3.3.3", "1.1.1.1"})));
  EXPECT_EQ(resolveViaDoh("push2.eastmoney.com", lab.config, CancelToken()),
            (std::vector<std::string>{"1.1.1.1", "2.2.2.2", "3.3.3.3"}));
  // The order in which the requests arrive is not fixed, so the log is sorted before it is
  // compared.
  std::sort(lab.queries.begin(), lab.queries.end());
  EXPECT_EQ(lab.queries,
            (std::vector<std::string>{
                "cloudflare-dns.com/dns-query push2.eastmoney.com A application/dns-json",
                "dns.alidns.com/resolve push2.eastmoney.com A application/dns-json",
                "doh.pub/dns-query push2.eastmoney.com A application/dns-json"}));
}

TEST(ResolveViaDoh, AResolverThatHangsCostsOnlyItsTimeLimit) {
  DohLab lab;
  // Long enough for the answering resolver's handshake on a busy machine.
  lab.config.limits.doh = std::chrono::milliseconds(1500);
  BlackHole ali("127.0.0.21", lab.port);
  TestServer dnspod("127.0.0.22", lab.port, lab.resolverAnswering(answerWith({"4.4.4.4"})));
  // the third resolver's address has nothing listening: connection refused
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(resolveViaDoh("push2.eastmoney.com", lab.config, CancelToken()),
            std::vector<std::string>{"4.4.4.4"});
  const auto took = std::chrono::steady_clock::now() - started;
  // The call does not return on the first answer: it waits for the silent resolver until the 1500
  // ms limit, then keeps what the other one gave.
  EXPECT_GE(took, lab.config.limits.doh);
  EXPECT_LT(took, std::chrono::seconds(6));  // unbounded without the limit
}

TEST(ResolveAlternativeHosts, SkipsTheOwnHostAndHostsWithoutAddresses) {
  NetConfig config = productionNetConfig();
  config.resolve = {{"19.push2.eastmoney.com", {"1.1.1.19"}},
                    {"39.push2.eastmoney.com", {}},
                    {"82.push2.eastmoney.com", {"1.1.1.82", "::1"}},
                    {"push2his.eastmoney.com", {"1.1.1.2"}},
                    {"push2delay.eastmoney.com", {"1.1.1.3"}}};
  // The asked host is left out although it has an address, and 39 is left out because its list is
  // empty. IPv6 addresses stay in.
  const AltHosts hosts = resolveAlternativeHosts("push2his.eastmoney.com", config, CancelToken());
  EXPECT_EQ(hosts, (AltHosts{{"19.push2.eastmoney.com", {"1.1.1.19"}},
                             {"82.push2.eastmoney.com", {"1.1.1.82", "::1"}},
                             {"push2delay.eastmoney.com", {"1.1.1.3"}}}));
}

TEST(ResolveSystem, AsksTheSystemResolverWithoutAnOverride) {
  const NetConfig config = productionNetConfig();
  const auto addresses = resolveSystem("localhost", 443, config, CancelToken());
  // Must be fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(addresses.empty());
  EXPECT_TRUE(addresses.front() == "127.0.0.1" || addresses.front() == "::1");
  CancelToken cancelled;
  cancelled.cancel();
  EXPECT_TRUE(resolveSystem("localhost", 443, config, cancelled).empty());
}

}  // namespace
}  // namespace korvane::net
