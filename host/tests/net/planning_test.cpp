/*
 * Checks how candidate connections are chosen and ordered, using fixed address lists and made-up
 * times so that no network or clock is involved. planDirectCandidates covers the remembered and
 * system addresses, planFallbackCandidates covers DoH answers, alternative hosts and plain-HTTP
 * copies, and planRaceCandidates combines both kinds as lookups complete. Order matters
 * throughout, so the expectations compare whole lists. RecentMarks, tested last, is a time-limited
 * and size-limited set of addresses whose current() list has the same form as the slow list given
 * to the race planner.
 */
#include <gtest/gtest.h>

#include "candidates.h"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;

const std::string kHost = "push2.eastmoney.com";

// "scheme host address" per candidate, for compact expectations.
std::vector<std::string> describe(const std::vector<FetchCandidate>& list) {
  // IPv6 addresses are not bracketed here, so 2001:db8::1 on port 443 reads as 2001:db8::1:443.
  std::vector<std::string> out;
  for (const auto& c : list)
    out.push_back(c.scheme + " " + c.host + " " + c.address + ":" + std::to_string(c.port));
  return out;
}

// The first three IPv4 addresses are taken before duplicates go, so a repeated system
// address costs a place.
TEST(PlanDirectCandidates, RememberedAddressThenFirstThreeIpv4) {
  const NetConfig config = productionNetConfig();
  const SteadyTime now = SteadyTime(1000s);
  const std::vector<std::string> sys = {"2001:db8::1", "1.1.1.1", "1.1.1.2",
                                        "1.1.1.1",     "1.1.1.3", "1.1.1.4"};
  struct Case {
    const char* name;
    std::optional<LastGoodAddress> lastGood;
    std::vector<std::string> expected;
  };
  // A remembered address is used only for the same host and only while younger than 300 s: 299 s
  // is accepted and exactly 300 s is not. It goes in front without using up one of the three
  // system places, and if it is also a system address it moves to the front instead of appearing
  // twice.
  const Case cases[] = {
      {"no memory",
       std::nullopt,
       {"https push2.eastmoney.com 1.1.1.1:443", "https push2.eastmoney.com 1.1.1.2:443"}},
      {"fresh memory first",
       LastGoodAddress{kHost, "9.9.9.9", now - 299s},
       {"https push2.eastmoney.com 9.9.9.9:443", "https push2.eastmoney.com 1.1.1.1:443",
        "https push2.eastmoney.com 1.1.1.2:443"}},
      {"memory equal to a system address is not repeated",
       LastGoodAddress{kHost, "1.1.1.2", now},
       {"https push2.eastmoney.com 1.1.1.2:443", "https push2.eastmoney.com 1.1.1.1:443"}},
      {"stale memory ignored",
       LastGoodAddress{kHost, "9.9.9.9", now - 300s},
       {"https push2.eastmoney.com 1.1.1.1:443", "https push2.eastmoney.com 1.1.1.2:443"}},
      {"memory of another host ignored",
       LastGoodAddress{"push2his.eastmoney.com", "9.9.9.9", now},
       {"https push2.eastmoney.com 1.1.1.1:443", "https push2.eastmoney.com 1.1.1.2:443"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(planDirectCandidates(kHost, sys, c.lastGood, now, config)), c.expected)
        << c.name;
  }
  EXPECT_EQ(describe(planDirectCandidates(kHost, {"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4"},
                                          std::nullopt, now, config)),
            (std::vector<std::string>{"https push2.eastmoney.com 1.1.1.1:443",
                                      "https push2.eastmoney.com 1.1.1.2:443",
                                      "https push2.eastmoney.com 1.1.1.3:443"}));
  // System IPv6 addresses do not become direct candidates, so a host with nothing else gives an
  // empty plan.
  EXPECT_TRUE(planDirectCandidates(kHost, {"2001:db8::1"}, std::nullopt, now, config).empty());
}

TEST(PlanFallbackCandidates, OrderFilterTruncateAndPlainCopies) {
  const NetConfig config = productionNetConfig();
  struct Case {
    const char* name;
    std::vector<std::string> sys;
    std::vector<std::string> doh;
    AltHosts alts;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"doh first three, two per alternative, IPv6 from DoH, plain copies last",
       {},
       {"2.2.2.1", "2001:db8::1", "2.2.2.2", "2.2.2.3", "2.2.2.4", "2001:db8::2"},
       {{"19.push2.eastmoney.com", {"3.3.3.1", "3.3.3.2", "3.3.3.3"}},
        {"push2delay.eastmoney.com", {"4.4.4.1"}}},
       {"https push2.eastmoney.com 2.2.2.1:443", "https push2.eastmoney.com 2.2.2.2:443",
        "https push2.eastmoney.com 2.2.2.3:443", "https 19.push2.eastmoney.com 3.3.3.1:443",
        "https 19.push2.eastmoney.com 3.3.3.2:443", "https push2delay.eastmoney.com 4.4.4.1:443",
        "https push2.eastmoney.com 2001:db8::1:443", "http push2.eastmoney.com 2.2.2.1:80",
        "http push2.eastmoney.com 2.2.2.2:80"}},
      {"system addresses removed for the own host only, IPv6 from DoH when the system has none",
       {"2.2.2.1", "3.3.3.1"},
       {"2.2.2.1", "2.2.2.2", "2001:db8::9"},
       {{"39.push2.eastmoney.com", {"3.3.3.1"}}},
       {"https push2.eastmoney.com 2.2.2.2:443", "https 39.push2.eastmoney.com 3.3.3.1:443",
        "https push2.eastmoney.com 2001:db8::9:443", "http push2.eastmoney.com 2.2.2.2:80",
        "http 39.push2.eastmoney.com 3.3.3.1:80"}},
      {"system IPv6 is removed again, so it is never tried", {"2001:db8::1"}, {}, {}, {}},
      {"same addresses from system and DoH leave nothing", {"2.2.2.1"}, {"2.2.2.1"}, {}, {}},
      {"duplicates across alternatives of the same host kept once",
       {},
       {"2.2.2.1", "2.2.2.1"},
       {{"82.push2.eastmoney.com", {"5.5.5.1", "5.5.5.1"}}},
       {"https push2.eastmoney.com 2.2.2.1:443", "https 82.push2.eastmoney.com 5.5.5.1:443",
        "http push2.eastmoney.com 2.2.2.1:80", "http 82.push2.eastmoney.com 5.5.5.1:80"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(planFallbackCandidates(kHost, c.sys, c.doh, c.alts, config)), c.expected)
        << c.name;
  }
}

TEST(PlanFallbackCandidates, TruncatesToEightBeforeTheTwoPlainCopies) {
  const NetConfig config = productionNetConfig();
  AltHosts alts;
  for (const char* alt :
       {"19.push2.eastmoney.com", "39.push2.eastmoney.com", "82.push2.eastmoney.com"}) {
    alts.push_back({alt, {std::string("7.0.0.") + alt[0], std::string("7.0.1.") + alt[0]}});
  }
  const auto list = planFallbackCandidates(kHost, {"2001:db8::1"},
                                           {"2.2.2.1", "2.2.2.2", "2.2.2.3"}, alts, config);
  // Three DoH addresses plus two for each of three alternatives make nine, so the cut to eight
  // leaves the last alternative with only its first address, at index 7. The two plain copies are
  // added after the cut, giving ten. The check is fatal because the lines below index up to 9.
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(list[i].scheme, "https") << i;
  EXPECT_EQ(list[7].host, "82.push2.eastmoney.com");  // the IPv6 candidate fell off the end
  EXPECT_EQ(describe({list[8], list[9]}),
            (std::vector<std::string>{"http push2.eastmoney.com 2.2.2.1:80",
                                      "http push2.eastmoney.com 2.2.2.2:80"}));
}

TEST(PlanCandidates, UseTheOverridePorts) {
  NetConfig config = productionNetConfig();
  // HTTPS candidates and their plain copies take their ports from separate settings, so a copy
  // must not inherit the HTTPS port.
  config.httpsPort = 44300;
  config.httpPort = 8080;
  const auto list = planFallbackCandidates(kHost, {}, {"2.2.2.1"}, {}, config);
  EXPECT_EQ(describe(list), (std::vector<std::string>{"https push2.eastmoney.com 2.2.2.1:44300",
                                                      "http push2.eastmoney.com 2.2.2.1:8080"}));
}

// Candidates join as their lookups answer; slow addresses go after the other HTTPS ones and,
// like the plain-HTTP copies, wait for every lookup.
TEST(PlanRaceCandidates, GrowsWithTheLookupsAndHoldsSlowAddressesBack) {
  const NetConfig config = productionNetConfig();
  const SteadyTime now = SteadyTime(1000s);
  const AltHosts alts = {{"19.push2.eastmoney.com", {"3.3.3.1"}}};
  const std::vector<std::string> sys = {"6.6.6.6", "1.1.1.1"};
  const std::optional<LastGoodAddress> remembered = LastGoodAddress{kHost, "9.9.9.9", now};
  struct Case {
    const char* name;
    // The fields are the system, DoH and alternative-host answers in that order. An absent value
    // means the lookup is still running, which differs from an empty list, where it has answered
    // without addresses.
    KnownAddresses known;
    std::optional<LastGoodAddress> lastGood;
    std::vector<std::string> slow;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing answered yet: only the remembered address", {}, remembered, {}, {"https 9.9.9.9"}},
      {"system first",
       {sys, std::nullopt, std::nullopt},
       std::nullopt,
       {},
       {"https 6.6.6.6", "https 1.1.1.1"}},
      {"DoH before the system answers",
       {std::nullopt, std::vector<std::string>{"2.2.2.2"}, std::nullopt},
       std::nullopt,
       {},
       {"https 2.2.2.2"}},
      {"a slow system address waits while lookups run",
       {sys, std::vector<std::string>{"2.2.2.2"}, std::nullopt},
       std::nullopt,
       {"6.6.6.6"},
       {"https 1.1.1.1", "https 2.2.2.2"}},
      {"all answered: slow after the HTTPS ones, plain copies last",
       {sys, std::vector<std::string>{"2.2.2.2", "6.6.6.6"}, alts},
       remembered,
       {"6.6.6.6", "3.3.3.1"},
       {"https 9.9.9.9", "https 1.1.1.1", "https 2.2.2.2", "https 6.6.6.6", "https 3.3.3.1",
        "http 2.2.2.2", "http 3.3.3.1"}},
  };
  for (const auto& c : cases) {
    // Host and port are left out of the comparison, as the addresses in these cases already tell
    // the candidates apart.
    std::vector<std::string> got;
    for (const auto& candidate :
         planRaceCandidates(kHost, c.known, c.lastGood, c.slow, now, config))
      got.push_back(candidate.scheme + " " + candidate.address);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(RecentMarks, ForgetAfterTheirLifetimeOrOnRequestAndKeepTheNewest) {
  // Marks live for 180 s and at most two are kept.
  RecentMarks slow(180s, 2);
  const SteadyTime t0 = SteadyTime(1000s);
  slow.mark("1.1.1.1", t0);
  slow.mark("2.2.2.2", t0 + 10s);
  // Age counts from each mark's own time, and the end is exclusive. At t0 + 180 s the first mark
  // is exactly 180 s old and gone, while the second is 170 s old and remains.
  EXPECT_EQ(slow.current(t0 + 179s), (std::vector<std::string>{"1.1.1.1", "2.2.2.2"}));
  EXPECT_EQ(slow.current(t0 + 180s), (std::vector<std::string>{"2.2.2.2"}));
  EXPECT_TRUE(slow.marked("2.2.2.2", t0 + 180s));
  EXPECT_FALSE(slow.marked("1.1.1.1", t0 + 180s));
  slow.mark("3.3.3.3", t0 + 20s);  // over capacity: the oldest goes
  EXPECT_EQ(slow.current(t0 + 20s), (std::vector<std::string>{"2.2.2.2", "3.3.3.3"}));
  // Forgetting works regardless of age: this mark is only 10 s old at the time asked about.
  slow.forget("2.2.2.2");
  EXPECT_EQ(slow.current(t0 + 20s), (std::vector<std::string>{"3.3.3.3"}));
}

}  // namespace
}  // namespace korvane::net
