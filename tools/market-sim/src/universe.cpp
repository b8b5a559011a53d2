/*
 * Builds the simulated market from one seed and looks instruments up in it. Fixed tables supply
 * the indices, ETFs and well-known stocks, and a seeded generator fills in their trading figures
 * and invents 280 more stocks. One Draw runs through the whole build, so adding, removing or
 * reordering a draw changes everything drawn after it. The secid maps are filled with vector
 * positions, which stay right when a Universe is copied or moved. The finders return pointers into
 * those vectors, so a result is valid while its Universe lives unchanged.
 */
#include "universe.h"

#include <array>
#include <cmath>
#include <set>
#include <string_view>

namespace korvane::sim {

// Unsigned arithmetic wraps at 64 bits, so the result is the same on every platform. The arguments
// are not interchangeable: only a is shifted into the first step, so swapping them generally gives
// another seed.
uint64_t mixSeed(uint64_t a, uint64_t b) {
  uint64_t z = a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {

uint64_t hashText(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : text) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // make the hash depend on the platform.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// A tiny deterministic generator for drawing the universe.
struct Draw {
  uint64_t state;
  uint64_t next() {
    // The mixed value is both the output and the next state, so a sequence is fixed by its
    // starting state.
    state = mixSeed(state, 0x632be59bd9b4e019ULL);
    return state;
  }
  // Dropping 11 bits leaves 53, as many as a double holds exactly, so the result lies in [0, 1)
  // and does not round up to 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // n must be positive; the result runs from 0 to n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

struct Named {
  const char* code;
  const char* name;
  const char* pinyin;
  double price;
};

struct Syllable {
  const char* text;
  char initial;
};

constexpr std::array<Named, 8> kIndices{{
    {"1.000001", "上证指数", "SZZS", 3350},
    {"0.399001", "深证成指", "SZCZ", 10600},
    {"0.399006", "创业板指", "CYBZ", 2150},
    {"1.000688", "科创50", "KC50", 1020},
    {"1.000300", "沪深300", "HS300", 3950},
    {"1.000016", "上证50", "SZ50", 2720},
    {"1.000905", "中证500", "ZZ500", 5850},
    {"1.000852", "中证1000", "ZZ1000", 6200},
}};

constexpr std::array<Named, 18> kEtfs{{
    {"1.510300", "沪深300ETF", "HS300ETF", 4.0},
    {"1.510500", "中证500ETF", "ZZ500ETF", 5.9},
    {"1.510050", "上证50ETF", "SZ50ETF", 2.7},
    {"1.513090", "香港证券ETF", "XGZQETF", 1.6},
    {"1.513050", "中概互联网ETF", "ZGHLWETF", 1.3},
    {"1.588000", "科创50ETF", "KC50ETF", 1.05},
    {"0.159920", "恒生ETF", "HSETF", 1.4},
    {"1.512880", "证券ETF", "ZQETF", 1.1},
    {"0.159915", "创业板ETF", "CYBETF", 2.2},
    {"1.512100", "中证1000ETF", "ZZ1000ETF", 2.6},
    {"1.513100", "纳指ETF", "NZETF", 1.9},
    {"1.518880", "黄金ETF", "HJETF", 6.1},
    {"1.512480", "半导体ETF", "BDTETF", 1.2},
    {"1.515030", "新能源车ETF", "XNYCETF", 1.5},
    {"0.159949", "创业板50ETF", "CYB50ETF", 1.3},
    {"1.512690", "酒ETF", "JETF", 0.8},
    {"0.159995", "芯片ETF", "XPETF", 1.4},
    {"1.512010", "医药ETF", "YYETF", 0.45},
}};

constexpr std::array<Named, 12> kKnownStocks{{
    {"1.600000", "浦发银行", "PFYH", 9.4},
    {"1.600519", "贵州茅台", "GZMT", 1520},
    {"0.000001", "平安银行", "PAYH", 11.6},
    {"1.601872", "招商轮船", "ZSLC", 6.1},
    {"1.600036", "招商银行", "ZSYH", 41.5},
    {"0.000858", "五粮液", "WLY", 128},
    {"0.300750", "宁德时代", "NDSD", 245},
    {"1.601318", "中国平安", "ZGPA", 52.3},
    {"0.000333", "美的集团", "MDJT", 72.4},
    {"0.002594", "比亚迪", "BYD", 268},
    {"1.603080", "新疆火炬", "XJHJ", 18.2},
    {"1.688981", "中芯国际", "ZXGJ", 88.6},
}};

constexpr std::array<Syllable, 48> kPrefixes{{
    {"华", 'H'}, {"中", 'Z'}, {"国", 'G'}, {"金", 'J'}, {"新", 'X'}, {"东", 'D'}, {"南", 'N'},
    {"北", 'B'}, {"天", 'T'}, {"海", 'H'}, {"长", 'C'}, {"宏", 'H'}, {"恒", 'H'}, {"瑞", 'R'},
    {"信", 'X'}, {"联", 'L'}, {"泰", 'T'}, {"安", 'A'}, {"明", 'M'}, {"鼎", 'D'}, {"鑫", 'X'},
    {"正", 'Z'}, {"永", 'Y'}, {"康", 'K'}, {"远", 'Y'}, {"盛", 'S'}, {"兴", 'X'}, {"通", 'T'},
    {"达", 'D'}, {"万", 'W'}, {"晨", 'C'}, {"光", 'G'}, {"宇", 'Y'}, {"凯", 'K'}, {"博", 'B'},
    {"汇", 'H'}, {"嘉", 'J'}, {"峰", 'F'}, {"川", 'C'}, {"江", 'J'}, {"湘", 'X'}, {"粤", 'Y'},
    {"浙", 'Z'}, {"苏", 'S'}, {"蓉", 'R'}, {"闽", 'M'}, {"润", 'R'}, {"科", 'K'},
}};

// Only name and pinyin are read from these entries. Initials may repeat ("YY" and "NY" both occur
// twice), so pinyin does not identify a stock.
constexpr std::array<Named, 30> kSuffixes{{
    {"", "科技", "KJ", 0}, {"", "电子", "DZ", 0}, {"", "医药", "YY", 0}, {"", "能源", "NY", 0},
    {"", "汽车", "QC", 0}, {"", "材料", "CL", 0}, {"", "食品", "SP", 0}, {"", "环保", "HB", 0},
    {"", "传媒", "CM", 0}, {"", "电气", "DQ", 0}, {"", "股份", "GF", 0}, {"", "控股", "KG", 0},
    {"", "智能", "ZN", 0}, {"", "新材", "XC", 0}, {"", "化工", "HG", 0}, {"", "重工", "ZG", 0},
    {"", "机械", "JX", 0}, {"", "通信", "TX", 0}, {"", "软件", "RJ", 0}, {"", "生物", "SW", 0},
    {"", "光电", "GD", 0}, {"", "药业", "YY", 0}, {"", "电力", "DL", 0}, {"", "建设", "JS", 0},
    {"", "矿业", "KY", 0}, {"", "物流", "WL", 0}, {"", "农业", "NY", 0}, {"", "精密", "JM", 0},
    {"", "信息", "XX", 0}, {"", "装备", "ZB", 0},
}};

// Three random digits complete each prefix, giving 7000 possible codes for the 280 stocks needed.
// The first digit decides the exchange: 6 becomes market 1, the rest market 0.
constexpr std::array<const char*, 7> kCodePrefixes{"600", "601", "603", "688", "000", "002", "300"};

constexpr int kGeneratedStocks = 280;

// The secid is split by position: "1.600519" gives market 1 and code "600519". The security's own
// seed depends on the universe seed and the secid alone, so it does not shift when other
// instruments are added. Decimals, volumes and limits are left to the caller.
Security makeSecurity(const Named& named, Kind kind, uint64_t seed) {
  Security s;
  s.secid = named.code;
  s.market = s.secid[0] == '1' ? 1 : 0;
  s.code = s.secid.substr(2);
  s.name = named.name;
  s.pinyin = named.pinyin;
  s.kind = kind;
  s.basePrice = named.price;
  s.seed = mixSeed(seed, hashText(s.secid));
  s.firstDay = dayFromCivil({2018, 1, 2});
  return s;
}

void finishStock(Security& s, Draw& draw) {
  s.decimals = 2;
  s.dailyVol = draw.between(0.014, 0.032);
  s.floatShares = draw.between(3e8, 6e9);
  // Between 0.6% and 3% of the float trades per day, divided by 100 shares to a lot: 1e9 shares at
  // 1% make 1e5 lots.
  s.dailyLots = s.floatShares * draw.between(0.006, 0.03) / 100;
  const bool wideLimit = s.code.starts_with("688") || s.code.starts_with("300");
  s.limitPct = wideLimit ? 0.2 : 0.1;
  s.paysDividends = draw.unit() < 0.6;
}

}  // namespace

Universe buildUniverse(uint64_t seed) {
  Universe u;
  Draw draw{seed ^ 0x5eedULL};
  for (const Named& n : kIndices) {
    Security s = makeSecurity(n, Kind::Index, seed);
    s.dailyVol = 0.011;
    s.dailyLots = 2.2e8 * draw.between(0.4, 1.2);
    // Works back from volume to float, so that a typical day turns over 1.2%; the ETFs below use
    // 4% in the same way.
    s.floatShares = s.dailyLots * 100 / 0.012;
    s.lotPriceForAmount = draw.between(12, 22);
    s.limitPct = 0;
    u.securities.push_back(s);
  }
  for (const Named& n : kEtfs) {
    Security s = makeSecurity(n, Kind::Etf, seed);
    s.decimals = 3;
    s.dailyVol = 0.012;
    s.dailyLots = draw.between(2e5, 4e6);
    s.floatShares = s.dailyLots * 100 / 0.04;
    s.firstDay = dayFromCivil({2019, 6, 3});
    u.securities.push_back(s);
  }
  for (const Named& n : kKnownStocks) {
    Security s = makeSecurity(n, Kind::Stock, seed);
    finishStock(s, draw);
    // Overrides the drawn value only after finishStock has made its draw, so the sequence is not
    // disturbed.
    s.paysDividends = true;
    u.securities.push_back(s);
  }
  // Codes are compared without their market, so a generated stock cannot reuse the six digits of
  // an index such as 1.000001 either.
  std::set<std::string> codes, names;
  for (const Security& s : u.securities) {
    codes.insert(s.code);
    names.insert(s.name);
  }
  const Day earliest = dayFromCivil({2018, 1, 2});
  const Day latest = dayFromCivil({2023, 6, 30});
  while (static_cast<int>(u.securities.size()) <
         static_cast<int>(kIndices.size() + kEtfs.size() + kKnownStocks.size()) +
             kGeneratedStocks) {
    const char* prefix = kCodePrefixes[static_cast<size_t>(draw.below(kCodePrefixes.size()))];
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", draw.below(1000));
    const std::string code = std::string(prefix) + digits;
    const Syllable& a = kPrefixes[static_cast<size_t>(draw.below(kPrefixes.size()))];
    const Syllable& b = kPrefixes[static_cast<size_t>(draw.below(kPrefixes.size()))];
    const Named& suffix = kSuffixes[static_cast<size_t>(draw.below(kSuffixes.size()))];
    const std::string name = std::string(a.text) + b.text + suffix.name;
    // Both syllables come from the same table, so equal pointers mean the same entry was drawn
    // twice. A rejected candidate has used up its draws, and the loop tries again until the vector
    // holds 8 + 18 + 12 + 280 = 318 securities.
    if (a.text == b.text || codes.contains(code) || names.contains(name)) continue;
    codes.insert(code);
    names.insert(name);
    const std::string secid = (code[0] == '6' ? "1." : "0.") + code;
    const std::string pinyin = std::string{a.initial, b.initial} + suffix.pinyin;
    // Drawing on a log scale favours low prices: the midpoint is sqrt(3 * 90), about 16.4, rather
    // than 46.5.
    const double price = std::exp(draw.between(std::log(3.0), std::log(90.0)));
    // Named holds bare pointers, so the three strings must outlive this call, which copies them
    // into the Security.
    Security s =
        makeSecurity({secid.c_str(), name.c_str(), pinyin.c_str(), price}, Kind::Stock, seed);
    finishStock(s, draw);
    Day first = earliest + draw.below(latest - earliest);
    // About half of the stocks have history from the earliest day. The random day is drawn either
    // way, which keeps the number of draws constant.
    if (draw.unit() < 0.5) first = earliest;
    s.firstDay = isTradingDay(first) ? first : nextTradingDay(first);
    u.securities.push_back(s);
  }
  // Two generated stocks are suspended, so "-" values appear in their snapshots.
  const size_t firstGenerated = kIndices.size() + kEtfs.size() + kKnownStocks.size();
  // These are positions 38 and 39, right after the three fixed tables.
  for (size_t i = firstGenerated; i < firstGenerated + 2; ++i) {
    u.securities[i].suspendedFrom = dayFromCivil({2026, 11, 2});
  }
  // Runs once the vector is complete, because the map stores positions.
  for (size_t i = 0; i < u.securities.size(); ++i) u.bySecid[u.securities[i].secid] = i;

  const std::array<ForeignInstrument, 9> foreign{{
      {"100.HSI", "HSI", "恒生指数", 2, 19800, 0},
      {"100.KS11", "KS11", "韩国KOSPI", 2, 2480, 0},
      {"100.N225", "N225", "日经225", 2, 38900, 0},
      {"100.DJIA", "DJIA", "道琼斯", 2, 43800, 0},
      {"100.NDX", "NDX", "纳斯达克", 2, 19700, 0},
      {"100.SPX", "SPX", "标普500", 2, 6010, 0},
      {"100.CRB", "CRB", "路透CRB商品指数", 2, 296, 0},
      {"102.CL00Y", "CL00Y", "NYMEX原油", 2, 70.5, 0},
      {"101.GC00Y", "GC00Y", "COMEX黄金", 1, 2650, 0},
  }};
  for (ForeignInstrument f : foreign) {
    f.seed = mixSeed(seed, hashText(f.secid));
    // The size before push_back is the position the entry is about to take.
    u.foreignBySecid[f.secid] = u.foreign.size();
    u.foreign.push_back(f);
  }
  // These entries get no map slot, so neither findSecurity nor findForeign returns them.
  u.searchOnly = {
      {"116.00700", "00700", "腾讯控股", "TXKG", "港股", "HK", "", "116"},
      {"116.09988", "09988", "阿里巴巴-W", "ALBBW", "港股", "HK", "", "116"},
      {"105.BABA", "BABA", "阿里巴巴", "ALBB", "美股", "UsStock", "", "105"},
      {"1.019547", "019547", "24国债10", "24GZ10", "债券", "Bond", "1", "1"},
      {"116.03690", "03690", "美团-W", "MTW", "港股", "HK", "", "116"},
  };
  return u;
}

const Security* findSecurity(const Universe& universe, const std::string& secid) {
  const auto it = universe.bySecid.find(secid);
  return it == universe.bySecid.end() ? nullptr : &universe.securities[it->second];
}

const ForeignInstrument* findForeign(const Universe& universe, const std::string& secid) {
  const auto it = universe.foreignBySecid.find(secid);
  return it == universe.foreignBySecid.end() ? nullptr : &universe.foreign[it->second];
}

// "sh600000" becomes "1.600000" and "sz000001" becomes "0.000001". The prefix must be lower case,
// and a well-formed but unknown code also yields null.
const Security* findByTencentCode(const Universe& universe, const std::string& code) {
  if (code.size() != 8) return nullptr;
  const std::string market = code.substr(0, 2);
  if (market != "sh" && market != "sz") return nullptr;
  return findSecurity(universe, (market == "sh" ? "1." : "0.") + code.substr(2));
}

std::string tencentCode(const Security& security) {
  return (security.market == 1 ? "sh" : "sz") + security.code;
}

}  // namespace korvane::sim
