#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace korvane::net {

// Keys that failed recently, each left alone until its cooldown ends: the first failure
// waits `first`, every further one in a row twice as long, up to `cap`; a success forgets
// the key. Each entry keeps what the failure was, for the callers turned away meanwhile.
// Shared by the worker threads; the lock covers only the map.
template <class Payload>
class Cooldowns {
 public:
  using Clock = std::chrono::steady_clock;

  Cooldowns(std::chrono::milliseconds first, std::chrono::milliseconds cap)
      : first_(first), cap_(cap) {}

  std::optional<Payload> active(const std::string& key, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || now >= found->second.until) return std::nullopt;
    return found->second.payload;
  }

  void failed(const std::string& key, Payload payload, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[key];
    entry.wait = entry.wait.count() == 0 ? first_ : std::min(cap_, entry.wait * 2);
    entry.until = now + entry.wait;
    entry.payload = std::move(payload);
  }

  void succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
  }

 private:
  struct Entry {
    std::chrono::milliseconds wait{0};
    Clock::time_point until;
    Payload payload;
  };
  std::chrono::milliseconds first_;
  std::chrono::milliseconds cap_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace korvane::net
