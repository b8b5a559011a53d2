#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// Faults the live services show, scripted per host and/or route.
enum class FaultKind {
  Status,     // HTTP status with an optional body
  Html,       // HTTP status (501 by default) with an HTML page, as a gateway under burst sends
  Empty,      // 200 with an empty body
  Malformed,  // 200 with the real answer cut off half-way
  Jsonp,      // the real answer wrapped in a callback
  Reset,      // connection reset without any answer
  Delay,      // the real answer, late
  Pollute,    // DoH answers listing `addresses` instead of the real ones
};

struct FaultRule {
  int id = 0;
  std::string host;   // exact host name, "*.suffix", or empty for any
  std::string route;  // route name such as "eastmoney.kline", or empty for any
  std::string path;   // exact path, or empty for any
  FaultKind kind = FaultKind::Status;
  int status = 0;
  std::string body;
  int delayMs = 0;
  int remaining = -1;  // requests still to fault; -1 until cleared
  std::vector<std::string> addresses;
};

// Parses a rule sent to the control endpoint; the message explains what is wrong.
struct ParsedRule {
  std::optional<FaultRule> rule;
  std::string error;
};
ParsedRule parseFaultRule(const nlohmann::json& json);
nlohmann::json describeRule(const FaultRule& rule);

// Rules and request counters, shared by every server thread.
class FaultBook {
 public:
  int add(FaultRule rule);
  void clearRules();
  void clearCounters();
  // Counts the request and takes the first rule that matches it, if any.
  std::optional<FaultRule> onRequest(const std::string& host, const std::string& route,
                                     const std::string& path);
  nlohmann::json rules() const;
  nlohmann::json counters() const;

 private:
  mutable std::mutex mutex_;
  int nextId_ = 1;
  std::vector<FaultRule> rules_;
  int64_t total_ = 0;
  std::map<std::string, int64_t> byRoute_;
  std::map<std::string, int64_t> byHost_;
  std::map<std::string, int64_t> byHostRoute_;
};

}  // namespace korvane::sim
