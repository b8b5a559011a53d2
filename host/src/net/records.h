/*
 * Holds the plain value types that describe a fetch, from a candidate address through the attempts
 * made to the final result or error. The functions beside them only read these values, to produce
 * short labels or JSON.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvane::net {

struct FetchCandidate {
  std::string host;
  std::string scheme;  // "https" or "http"
  int port = 443;
  // Numeric and without brackets: candidateTarget adds those for IPv6, and candidateStrategy reads
  // the family from this text.
  std::string address;
};

struct FetchAttempt {
  std::string strategy;
  std::string target;
  bool ok = false;
  std::string detail;
};

struct NativeFetchResult {
  long status = 0;
  std::string body;
  std::string via;
};

struct NativeFetchError {
  std::string message;
  // May be empty, in which case toJson still writes an "attempts" array.
  std::vector<FetchAttempt> attempts;
};

bool isIpv6(const std::string& address);
bool isIpv4(const std::string& address);
std::string candidateStrategy(const FetchCandidate& candidate);
std::string candidateTarget(const FetchCandidate& candidate);

// Bytes as UTF-8 text: every invalid sequence becomes U+FFFD.
std::string toValidUtf8(const std::string& bytes);

nlohmann::ordered_json toJson(const FetchAttempt& attempt);
nlohmann::ordered_json toJson(const NativeFetchResult& result);
nlohmann::ordered_json toJson(const NativeFetchError& error);

}  // namespace korvane::net
