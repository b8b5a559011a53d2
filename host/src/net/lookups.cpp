/*
 * Turns host names into addresses by three routes: a system lookup of one host, a batch of system
 * lookups for the alternative quote hosts, and DNS over HTTPS. System lookups post to a shared
 * board, from a detached thread unless the configuration pins the name, and the caller waits on
 * that board until enough entries are in or its token stops. The DNS-over-HTTPS route needs no
 * board: it sends one request per resolver and merges the parsed answers after the transfers
 * return. A failed lookup yields an empty list, not an exception.
 */
#include "lookups.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "records.h"
#include "transfer.h"

namespace korvane::net {

namespace {

std::vector<std::string> systemLookup(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type, which would put
  // repeats in the result.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // On failure there is no list to release, so this return skips freeaddrinfo.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
  std::vector<std::string> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    // The address sits at a different offset in each family's struct. Any family but AF_INET takes
    // the IPv6 branch here, and the family check below keeps `raw` from being read for others.
    const void* raw = entry->ai_family == AF_INET
                          ? static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr)
                          : static_cast<const void*>(
                                &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
        inet_ntop(entry->ai_family, raw, text, sizeof text) != nullptr) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// Finished lookups, in the order they finished. Shared with the lookup threads, which
// may outlive a caller that stopped waiting.
struct LookupBoard {
  std::mutex mutex;
  std::condition_variable changed;
  // Each entry pairs the index given to startLookup with its addresses. An empty list still means
  // finished.
  std::vector<std::pair<std::size_t, std::vector<std::string>>> finished;
};

// Each path posts one entry, an empty one on failure, because awaitLookups counts entries and
// would otherwise wait until the token stops. A pinned name is posted before this returns.
void startLookup(const std::shared_ptr<LookupBoard>& board, std::size_t index,
                 const std::string& host, int port, const NetConfig& config) {
  // The lambda holds its own shared_ptr, so a thread that finishes after the caller has left still
  // posts to a live board.
  const auto post = [board, index](std::vector<std::string> addresses) {
    std::lock_guard lock(board->mutex);
    board->finished.emplace_back(index, std::move(addresses));
    board->changed.notify_all();
  };
  // An exact name wins over "*". A pinned list is final even when empty: the system resolver is
  // then not asked.
  auto pinned = config.resolve.find(host);
  if (pinned == config.resolve.end()) pinned = config.resolve.find("*");
  if (pinned != config.resolve.end()) {
    post(pinned->second);
    return;
  }
  try {
    // Host and port are copied because the thread can outlive the caller's arguments. It is
    // detached because a running getaddrinfo cannot be interrupted, and joining it would hold the
    // caller past its deadline.
    std::thread([post, host, port] { post(systemLookup(host, port)); }).detach();
  } catch (const std::system_error&) {
    post({});
  }
}

// Waits for `count` lookups or for the token; returns what finished, in finishing order.
std::vector<std::pair<std::size_t, std::vector<std::string>>> awaitLookups(
    const std::shared_ptr<LookupBoard>& board, std::size_t count, const CancelToken& token) {
  std::unique_lock lock(board->mutex);
  while (board->finished.size() < count && !token.stopped()) {
    // Nothing connects the token to `changed`, so each wait is capped at 20 ms to notice a stop
    // soon. The loop rechecks the count, which also covers spurious wakeups.
    board->changed.wait_until(lock, std::min(token.deadline(), CancelToken::Clock::now() +
                                                                   std::chrono::milliseconds(20)));
  }
  // Copied while the lock is held, since late threads may still append. After a stop it can hold
  // fewer than `count` entries.
  return board->finished;
}

std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string encoded;
  // The bytes must be unsigned: a negative char is not valid input for isalnum and would give a
  // negative index into `hex`. For example '/' is 0x2F and becomes "%2F".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

}  // namespace

std::vector<std::string> resolveSystem(const std::string& host, int port, const NetConfig& config,
                                       const CancelToken& token) {
  const auto board = std::make_shared<LookupBoard>();
  startLookup(board, 0, host, port, config);
  auto finished = awaitLookups(board, 1, token);
  // No entry means the token stopped first. A pinned host is already on the board by then, so it
  // is returned even with a stopped token.
  return finished.empty() ? std::vector<std::string>{} : std::move(finished.front().second);
}

std::vector<std::string> parseDohAnswer(const std::string& body) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so takes the empty return below.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("Answer") || !doc["Answer"].is_array()) return {};
  std::vector<std::string> addresses;
  for (const auto& record : doc["Answer"]) {
    if (!record.is_object() || !record.contains("type") || !record.contains("data")) continue;
    const auto& type = record["type"];
    const auto& data = record["data"];
    // Type 1 is an A record. An answer can also carry the CNAME records that led to it, whose data
    // is a name rather than an address.
    if (!type.is_number_integer() || type.get<long long>() != 1 || !data.is_string()) continue;
    const auto address = data.get<std::string>();
    if (isIpv4(address) || isIpv6(address)) addresses.push_back(address);
  }
  return addresses;
}

std::vector<std::string> resolveViaDoh(const std::string& name, const NetConfig& config,
                                       const CancelToken& token) {
  std::vector<HttpRequest> requests;
  for (const auto& resolver : config.dohResolvers) {
    HttpRequest request;
    request.url =
        "https://" + resolver.host + resolver.path + "?name=" + percentEncode(name) + "&type=A";
    request.headers = {"Accept: application/dns-json"};
    // Dialling the fixed address keeps this route independent of the system resolver.
    request.connectTo = {
        connectPin(resolver.host, 443, resolver.address, config.httpsPort, config)};
    request.timeout = config.limits.doh;
    requests.push_back(std::move(request));
  }
  // One slot per resolver keeps configuration order whatever order the transfers finish in. A
  // resolver that fails leaves its slot empty.
  std::vector<std::vector<std::string>> answers(requests.size());
  performConcurrently(requests, token, config, [&](std::size_t index, const HttpOutcome& outcome) {
    if (outcome.kind == HttpOutcome::Kind::Answered) answers[index] = parseDohAnswer(outcome.body);
    return false;
  });
  std::vector<std::string> merged;
  for (const auto& answer : answers) {
    for (const auto& address : answer) {
      // Keeps the first occurrence: answers {a, b} and {b, c} merge to a, b, c.
      if (std::find(merged.begin(), merged.end(), address) == merged.end())
        merged.push_back(address);
    }
  }
  return merged;
}

AltHosts resolveAlternativeHosts(const std::string& host, const NetConfig& config,
                                 const CancelToken& token) {
  std::vector<std::string> hosts;
  std::copy_if(config.alternativeQuoteHosts.begin(), config.alternativeQuoteHosts.end(),
               std::back_inserter(hosts), [&](const std::string& alt) { return alt != host; });
  const auto board = std::make_shared<LookupBoard>();
  // The lookups are started before the wait, so they overlap and the total is about the slowest
  // one, not the sum.
  for (std::size_t i = 0; i < hosts.size(); ++i) startLookup(board, i, hosts[i], 443, config);
  AltHosts result;
  // Entries arrive in finishing order, so the index is what ties addresses back to a name. It
  // counts within the filtered `hosts`, not the configured list.
  for (auto& [index, addresses] : awaitLookups(board, hosts.size(), token)) {
    if (!addresses.empty()) result.emplace_back(hosts[index], std::move(addresses));
  }
  return result;
}

}  // namespace korvane::net
