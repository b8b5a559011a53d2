/*
 * Invents repeatable news for a security. The function headlines walks back over fixed time slots
 * and derives a headline's time, id and wording from one number seeded by the security and the
 * slot, so nothing is stored between calls. newsSubject supplies the security to pass in, also for
 * well-formed ids the universe does not hold.
 */
#include "news.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "calendar.h"

namespace korvane::sim {

namespace {

// Each entry is used as a printf format with the security's name as its one argument, so it must
// hold exactly one %s and no other percent sign.
constexpr std::array<const char*, 10> kTemplates{
    "%s：关于召开年度股东大会的提示性公告", "%s获北向资金连续增持，机构看好后市表现",
    "%s发布业绩预告，净利润同比增长",       "%s：控股股东部分股份解除质押",
    "主力资金监控：%s净流入居前",           "%s盘中快速拉升，成交明显放大",
    "%s回复投资者提问：经营情况正常",       "券商研报：维持%s“买入”评级",
    "%s：关于回购公司股份的进展公告",       "%s成交额创近期新高，换手率提升",
};

// Roughly one headline every five hours, on a fixed grid so answers do not jitter.
constexpr int64_t kSlotMs = 5LL * 3600 * 1000;

}  // namespace

std::vector<Headline> headlines(const Security& security, int64_t nowMs, int count) {
  std::vector<Headline> out;
  const int64_t lastSlot = nowMs / kSlotMs;
  // A headline's time stays inside its own slot, so walking down yields falling times without a
  // sort. The bound of 400 slots, about 83 days, ends the walk however large count is.
  for (int64_t slot = lastSlot; slot > lastSlot - 400 && static_cast<int>(out.size()) < count;
       --slot) {
    const uint64_t draw = mixSeed(security.seed, static_cast<uint64_t>(slot));
    const int64_t time =
        slot * kSlotMs + static_cast<int64_t>(draw % static_cast<uint64_t>(kSlotMs));
    // Just the newest slot can still lie ahead of the clock; skipping it instead of stopping lets
    // older slots fill the list.
    if (time > nowMs) continue;
    char title[256];
    std::snprintf(title, sizeof title, kTemplates[(draw >> 20) % kTemplates.size()],
                  security.name.c_str());
    char id[32];
    std::snprintf(id, sizeof id, "%s%010llu", formatDate(chinaDay(time), '\0').c_str(),
                  static_cast<unsigned long long>(draw % 10000000000ULL));
    out.push_back({time, id, title});
  }
  return out;
}

std::string formatChinaDateTime(int64_t epochMs) {
  const int second = chinaSecondOfDay(epochMs);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", formatDate(chinaDay(epochMs), '-').c_str(),
                second / 3600, second / 60 % 60, second % 60);
  return buf;
}

std::optional<Security> newsSubject(const Universe& universe, const std::string& secid) {
  if (const Security* known = findSecurity(universe, secid)) return *known;
  const bool shape =
      secid.size() == 8 && (secid.starts_with("0.") || secid.starts_with("1.")) &&
      std::all_of(secid.begin() + 2, secid.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!shape) return std::nullopt;
  Security standIn;
  standIn.secid = secid;
  standIn.market = secid[0] - '0';
  standIn.code = secid.substr(2);
  standIn.name = "证券" + standIn.code;
  standIn.seed = mixSeed(std::hash<std::string>{}(secid), 77);
  return standIn;
}

}  // namespace korvane::sim
