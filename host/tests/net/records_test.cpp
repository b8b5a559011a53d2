/*
 * Pins down the text that leaves the network code: the strategy and target labels of an attempt,
 * the JSON of results and errors, bodies repaired to valid UTF-8, and the detail line built from a
 * libcurl failure. It also checks the connect pin string that sends a host name to a chosen
 * address. Each test compares exact strings, so a change in wording, field order or separators
 * shows up here.
 */
#include "records.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "transfer.h"

namespace korvane::net {
namespace {

TEST(Records, StrategyAndTargetByFamilyAndScheme) {
  struct Case {
    FetchCandidate candidate;
    const char* strategy;
    const char* target;
  };
  // The IP family appears in the strategy only for HTTPS; plain HTTP reads the same for both.
  // Targets bracket IPv6 addresses so that the port can be told from the address.
  const Case cases[] = {
      {{"push2.eastmoney.com", "https", 443, "1.2.3.4"},
       "https-ipv4@push2.eastmoney.com",
       "1.2.3.4:443"},
      {{"push2.eastmoney.com", "https", 443, "2001:db8::1"},
       "https-ipv6@push2.eastmoney.com",
       "[2001:db8::1]:443"},
      {{"19.push2.eastmoney.com", "http", 80, "1.2.3.4"},
       "http@19.push2.eastmoney.com",
       "1.2.3.4:80"},
      {{"push2.eastmoney.com", "http", 80, "::1"}, "http@push2.eastmoney.com", "[::1]:80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidateStrategy(c.candidate), c.strategy);
    EXPECT_EQ(candidateTarget(c.candidate), c.target);
  }
}

TEST(Records, SerialiseWithTheFieldsInOrder) {
  const NativeFetchError error{
      "所有传输路径均失败（1 条）：HTTP 502",
      {{"https-ipv4@push2.eastmoney.com", "1.2.3.4:443", false, "HTTP 502"}}};
  // Compared as text because field order is part of the check. A plain nlohmann::json object sorts
  // its keys and would put attempts before message.
  EXPECT_EQ(
      toJson(error).dump(),
      R"({"message":"所有传输路径均失败（1 条）：HTTP 502","attempts":[{"strategy":"https-ipv4@push2.eastmoney.com",)"
      R"("target":"1.2.3.4:443","ok":false,"detail":"HTTP 502"}]})");
  EXPECT_EQ(toJson(NativeFetchResult{404, "{}", "system-proxy http://p:1"}).dump(),
            R"({"status":404,"body":"{}","via":"system-proxy http://p:1"})");
}

TEST(Records, BodyBecomesValidUtf8) {
  struct Case {
    // Held as std::string because one case contains a NUL byte, where a C string would end early.
    std::string bytes;
    std::string text;
  };
  // A sequence that starts well but is cut short becomes one replacement character, so E6 8B gives
  // one. If the second byte can never follow the first, every byte is replaced separately: C0 AF
  // gives two, ED A0 80 three and F4 90 80 80 four. The literal after \xFF is split because a
  // following b would be read as another hex digit.
  const Case cases[] = {
      {"{\"name\":\"\xE6\x8B\x9B\xE5\x95\x86\"}", "{\"name\":\"\xE6\x8B\x9B\xE5\x95\x86\"}"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE6\x8B", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"\xE6\x8B"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(toValidUtf8(c.bytes), c.text);
}

TEST(TransportDetail, KindsThenCauses) {
  struct Case {
    TransportError error;
    std::string detail;
  };
  // The wording of system errors differs between platforms, so it is fetched at run time instead
  // of being written out.
  const std::string timedOut = std::strerror(ETIMEDOUT);
  const std::string refused = std::strerror(ECONNREFUSED);
  // The parts are the kind, libcurl's general text, the specific message and the system error,
  // joined by bars. An empty message is left out, and so is one that equals the general text, as
  // in the last case. A timeout gains +connect when the final flag is false, and a failed connect
  // whose system error is ETIMEDOUT is also reported as timeout+connect.
  const Case cases[] = {
      {{CURLE_OPERATION_TIMEDOUT, "Connection timed out after 4001 milliseconds", 0, false},
       "timeout+connect | Timeout was reached | Connection timed out after 4001 milliseconds"},
      {{CURLE_OPERATION_TIMEDOUT,
        "Operation timed out after 4000 milliseconds with 0 bytes received", 0, true},
       "timeout | Timeout was reached | Operation timed out after 4000 milliseconds with 0 bytes "
       "received"},
      {{CURLE_COULDNT_CONNECT, "Failed to connect to 1.2.3.4 port 443", ECONNREFUSED, false},
       "connect | Couldn't connect to server | Failed to connect to 1.2.3.4 port 443 | " + refused},
      {{CURLE_COULDNT_CONNECT, "", ETIMEDOUT, false},
       "timeout+connect | Couldn't connect to server | " + timedOut},
      {{CURLE_PEER_FAILED_VERIFICATION, "SSL: no alternative certificate subject name matches", 0,
        false},
       "connect | SSL peer certificate or SSH remote key was not OK | SSL: no alternative "
       "certificate subject name "
       "matches"},
      {{CURLE_BAD_CONTENT_ENCODING, "", 0, true},
       "decode | Unrecognized or bad HTTP Content or Transfer-Encoding"},
      {{CURLE_PARTIAL_FILE, "", 0, true}, "body | Transferred a partial file"},
      {{CURLE_GOT_NOTHING, "Empty reply from server", 0, true},
       "error | Server returned nothing (no headers, no data) | Empty reply from server"},
      {{CURLE_GOT_NOTHING, "Server returned nothing (no headers, no data)", 0, true},
       "error | Server returned nothing (no headers, no data)"},
  };
  for (const auto& c : cases) EXPECT_EQ(transportDetail(c.error), c.detail);
}

TEST(ConnectPin, BracketsIpv6AndAppliesTheConnectRewrite) {
  NetConfig config = productionNetConfig();
  // The rewrite replaces only the address to connect to; the host name and port of the URL stay as
  // they were, and the connect port is passed separately.
  config.connect["223.5.5.5"] = "127.0.0.9";
  EXPECT_EQ(connectPin("dns.alidns.com", 443, "223.5.5.5", 44300, config),
            "dns.alidns.com:443:127.0.0.9:44300");
  // Without brackets the colons of the address would run into those that separate the four parts.
  EXPECT_EQ(connectPin("push2.eastmoney.com", 443, "2001:db8::1", 443, config),
            "push2.eastmoney.com:443:[2001:db8::1]:443");
}

}  // namespace
}  // namespace korvane::net
