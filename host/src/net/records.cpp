/*
 * Supports the records of a fetch: it tells address families apart, formats candidates as short
 * labels, repairs bytes into valid UTF-8 and converts records to JSON. The label functions rely on
 * isIpv6 to pick their form, and the JSON for an error is built from that of its attempts.
 */
#include "records.h"

#include <arpa/inet.h>

namespace korvane::net {

// Accepts only a bare literal: "::1" passes, while "[::1]" and host names do not.
bool isIpv6(const std::string& address) {
  in6_addr parsed{};
  return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool isIpv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

std::string candidateStrategy(const FetchCandidate& candidate) {
  const char* kind = candidate.scheme == "http"  ? "http"
                     : isIpv6(candidate.address) ? "https-ipv6"
                                                 : "https-ipv4";
  return std::string(kind) + "@" + candidate.host;
}

// The brackets keep the port apart from the colons of the address: ::1 with port 443 becomes
// "[::1]:443".
std::string candidateTarget(const FetchCandidate& candidate) {
  const std::string port = std::to_string(candidate.port);
  return isIpv6(candidate.address) ? "[" + candidate.address + "]:" + port
                                   : candidate.address + ":" + port;
}

namespace {

// How many bytes from bytes[i] form one valid UTF-8 sequence (`valid`), or else the
// maximal invalid subpart that one U+FFFD stands for, as other decoders do.
struct Sequence {
  bool valid;
  // At least 1 in either case, which is what lets the loop in toValidUtf8 advance.
  std::size_t length;
};

Sequence sequenceAt(const std::string& bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {true, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms. Like stray
  // continuation bytes, they end up as one invalid byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The first limit rules out overlong forms, the second anything above U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {false, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    // Input that ends inside a sequence counts as one invalid part: a final E2 82 gives length 2
    // and a single U+FFFD.
    if (i + k >= bytes.size()) return {false, k};
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    // The offending byte is not counted, so it is examined afresh: E2 41 becomes U+FFFD followed
    // by "A".
    if (byte(i + k) < lo || byte(i + k) > hi) return {false, k};
  }
  return {true, length};
}

}  // namespace

std::string toValidUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequenceAt(bytes, i);
    if (sequence.valid) {
      text.append(bytes, i, sequence.length);
    } else {
      text += "\xEF\xBF\xBD";
    }
    i += sequence.length;
  }
  return text;
}

nlohmann::ordered_json toJson(const FetchAttempt& attempt) {
  return {{"strategy", attempt.strategy},
          {"target", attempt.target},
          {"ok", attempt.ok},
          {"detail", attempt.detail}};
}

nlohmann::ordered_json toJson(const NativeFetchResult& result) {
  // Serialising with nlohmann's default settings throws on invalid UTF-8, so `body` must be valid
  // text by then.
  return {{"status", result.status}, {"body", result.body}, {"via", result.via}};
}

nlohmann::ordered_json toJson(const NativeFetchError& error) {
  auto attempts = nlohmann::ordered_json::array();
  for (const auto& attempt : error.attempts) attempts.push_back(toJson(attempt));
  return {{"message", error.message}, {"attempts", attempts}};
}

}  // namespace korvane::net
