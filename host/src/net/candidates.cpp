/*
 * Decides which paths to a host are tried and in what order, and keeps the small in-memory notes
 * that shape that order. The planners are pure functions of their arguments: a direct plan from
 * the remembered and system addresses, a fallback plan from the other lookups, and a race plan
 * that merges both and sets slow addresses back. Within each plan the position is the priority, so
 * the steps that filter or merge keep the relative order. The slot and the marks lock themselves
 * and hand out copies, so worker threads can share them.
 */
#include "candidates.h"

#include <algorithm>

namespace korvane::net {

std::optional<LastGoodAddress> LastGoodSlot::read() const {
  std::lock_guard lock(mutex_);
  return value_;
}

void LastGoodSlot::store(LastGoodAddress value) {
  std::lock_guard lock(mutex_);
  value_ = std::move(value);
}

// Created on first use; the language makes that initialisation thread-safe.
LastGoodSlot& processLastGoodSlot() {
  static LastGoodSlot slot;
  return slot;
}

void RecentMarks::mark(const std::string& name, SteadyTime now) {
  std::lock_guard lock(mutex_);
  // Removing the old entry first keeps names unique and the list oldest first. With capacity 2,
  // marking a, b, a leaves b, a; marking c then drops b and leaves a, c.
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == name; });
  entries_.emplace_back(name, now);
  if (entries_.size() > capacity_) entries_.erase(entries_.begin());
}

void RecentMarks::forget(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == name; });
}

std::vector<std::string> RecentMarks::current(SteadyTime now) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, since] : entries_) {
    // Expired entries are skipped, not removed, since the method is const. They leave when marked
    // again, forgotten or pushed out by capacity. An entry exactly `lifetime` old no longer
    // counts.
    if (now - since < lifetime_) names.push_back(name);
  }
  return names;
}

bool RecentMarks::marked(const std::string& name, SteadyTime now) const {
  // current takes the lock itself, and the mutex is not recursive, so it must not be held here.
  const auto names = current(now);
  return std::find(names.begin(), names.end(), name) != names.end();
}

namespace {

bool sameCandidate(const FetchCandidate& a, const FetchCandidate& b) {
  return a.host == b.host && a.scheme == b.scheme && a.address == b.address;
}

FetchCandidate httpsCandidate(const std::string& host, const std::string& address,
                              const NetConfig& config) {
  return {host, "https", config.httpsPort, address};
}

void addFirstIpv4(std::vector<FetchCandidate>& list, const std::string& host,
                  const std::vector<std::string>& addrs, std::size_t count,
                  const NetConfig& config) {
  std::size_t added = 0;
  for (const auto& address : addrs) {
    // The limit counts the IPv4 addresses added, not the ones looked at: with a count of 3, one
    // IPv6 address followed by four IPv4 ones gives the first three IPv4.
    if (added == count) break;
    if (!isIpv4(address)) continue;
    list.push_back(httpsCandidate(host, address, config));
    ++added;
  }
}

void removeDuplicates(std::vector<FetchCandidate>& list) {
  std::vector<FetchCandidate> unique;
  for (auto& candidate : list) {
    // The first occurrence stays, so a repeated candidate keeps its best position. The comparison
    // runs against the kept list, because entries of `list` may already have been moved from.
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const FetchCandidate& kept) {
      return sameCandidate(kept, candidate);
    });
    if (!seen) unique.push_back(std::move(candidate));
  }
  list = std::move(unique);
}

std::optional<std::string> firstIpv6(const std::vector<std::string>& addrs) {
  const auto it = std::find_if(addrs.begin(), addrs.end(), isIpv6);
  return it == addrs.end() ? std::nullopt : std::optional(*it);
}

}  // namespace

std::vector<FetchCandidate> planDirectCandidates(const std::string& host,
                                                 const std::vector<std::string>& sysAddrs,
                                                 const std::optional<LastGoodAddress>& lastGood,
                                                 SteadyTime now, const NetConfig& config) {
  std::vector<FetchCandidate> list;
  // The remembered address is used only for the same host and while fresh, and it goes first. With
  // B remembered and A, B, C, D from the system, the list becomes B, A, B, C and, without the
  // repeat, B, A, C.
  if (lastGood && lastGood->host == host &&
      now - lastGood->storedAt < config.limits.lastGoodLifetime) {
    list.push_back(httpsCandidate(host, lastGood->address, config));
  }
  addFirstIpv4(list, host, sysAddrs, 3, config);
  removeDuplicates(list);
  return list;
}

std::vector<FetchCandidate> planFallbackCandidates(const std::string& host,
                                                   const std::vector<std::string>& sysAddrs,
                                                   const std::vector<std::string>& dohAddrs,
                                                   const AltHosts& altHosts,
                                                   const NetConfig& config) {
  std::vector<FetchCandidate> list;
  addFirstIpv4(list, host, dohAddrs, 3, config);
  for (const auto& [altHost, addrs] : altHosts) addFirstIpv4(list, altHost, addrs, 2, config);
  if (auto v6 = firstIpv6(sysAddrs); v6 || (v6 = firstIpv6(dohAddrs))) {
    list.push_back(httpsCandidate(host, *v6, config));
  }
  removeDuplicates(list);
  std::erase_if(list, [&](const FetchCandidate& candidate) {
    return candidate.host == host &&
           std::find(sysAddrs.begin(), sysAddrs.end(), candidate.address) != sysAddrs.end();
  });
  // The cap covers the HTTPS candidates alone. The plain copies are added after it, so the list
  // holds at most 8 + 2 = 10.
  if (list.size() > 8) list.resize(8);
  std::vector<FetchCandidate> plain;
  for (const auto& candidate : list) {
    if (plain.size() == 2) break;
    if (isIpv4(candidate.address))
      plain.push_back({candidate.host, "http", config.httpPort, candidate.address});
  }
  list.insert(list.end(), plain.begin(), plain.end());
  return list;
}

std::vector<FetchCandidate> planRaceCandidates(const std::string& host, const KnownAddresses& known,
                                               const std::optional<LastGoodAddress>& lastGood,
                                               const std::vector<std::string>& slow, SteadyTime now,
                                               const NetConfig& config) {
  // Static, so that `system` below can refer to it without copying when the lookup has not
  // answered.
  static const std::vector<std::string> none;
  const auto& system = known.system ? *known.system : none;
  std::vector<FetchCandidate> list = planDirectCandidates(host, system, lastGood, now, config);
  const std::vector<FetchCandidate> fallback = planFallbackCandidates(
      host, system, known.doh ? *known.doh : none, known.alternatives.value_or(AltHosts{}), config);
  // The fallback plan puts its HTTPS candidates before the plain ones, so one split point
  // separates the two.
  const auto plainStart = std::find_if(fallback.begin(), fallback.end(),
                                       [](const FetchCandidate& c) { return c.scheme != "https"; });
  list.insert(list.end(), fallback.begin(), plainStart);
  // A remembered address can return in the DoH answer; the earlier, direct position wins.
  removeDuplicates(list);
  // A stable partition keeps the best-first order inside both halves. With A, B, C and B slow, the
  // result is A, C, B.
  const auto slowStart =
      std::stable_partition(list.begin(), list.end(), [&](const FetchCandidate& candidate) {
        return std::find(slow.begin(), slow.end(), candidate.address) == slow.end();
      });
  // A slow address waits for every lookup, in case one of them brings a better candidate.
  if (!known.complete()) {
    list.erase(slowStart, list.end());
    return list;
  }
  // The plain copies go behind even the slow HTTPS addresses.
  list.insert(list.end(), plainStart, fallback.end());
  return list;
}

}  // namespace korvane::net
