#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "calendar.h"

namespace korvane::sim {

enum class Kind { Index, Stock, Etf };

// One A-share instrument of the simulated market.
struct Security {
  std::string secid;  // "1.600000"
  int market = 1;     // 1 Shanghai, 0 Shenzhen
  std::string code;
  std::string name;
  std::string pinyin;  // initials, upper case
  Kind kind = Kind::Stock;
  int decimals = 2;
  double basePrice = 10;
  double dailyVol = 0.02;        // typical daily log-return deviation
  double dailyLots = 1e5;        // typical daily volume in lots
  double floatShares = 1e9;      // for the turnover rate
  double lotPriceForAmount = 0;  // indices: average share price behind the amount; 0 = own price
  double limitPct = 0.1;         // daily price limit, 0 for none
  Day firstDay = 0;
  Day suspendedFrom = INT32_MAX;  // no bars from this day on
  bool paysDividends = false;
  uint64_t seed = 0;
};

// Instruments of other markets: quote snapshots only (market overview strip).
struct ForeignInstrument {
  std::string secid;  // "100.HSI"
  std::string code;
  std::string name;
  int decimals = 2;
  double basePrice = 100;
  uint64_t seed = 0;
};

// Search answers that the client has to skip (other markets, odd codes).
struct SearchOnlyEntry {
  std::string quoteId;
  std::string code;
  std::string name;
  std::string pinyin;
  std::string securityTypeName;
  std::string classify;
  std::string marketType;
  std::string mktNum;
};

struct Universe {
  std::vector<Security> securities;
  std::vector<ForeignInstrument> foreign;
  std::vector<SearchOnlyEntry> searchOnly;
  std::unordered_map<std::string, size_t> bySecid;
  std::unordered_map<std::string, size_t> foreignBySecid;
};

Universe buildUniverse(uint64_t seed);
const Security* findSecurity(const Universe& universe, const std::string& secid);
const ForeignInstrument* findForeign(const Universe& universe, const std::string& secid);
// "sh600000" / "sz000001" → the security, or null.
const Security* findByTencentCode(const Universe& universe, const std::string& code);
std::string tencentCode(const Security& security);

uint64_t mixSeed(uint64_t a, uint64_t b);

}  // namespace korvane::sim
