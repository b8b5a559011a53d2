/*
 * Keeps the scripted faults and the request counters behind one mutex. A rule arrives as JSON, is
 * checked and given defaults by the parser, and gets its id when it is added. Each market request
 * then goes through `onRequest`, which counts it and hands back a copy of the first matching rule;
 * carrying out the fault is left to the caller. Rules and counters are cleared separately.
 */
#include "faults.h"

namespace korvane::sim {

namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
// Used in both directions, to parse a name and to describe a rule, so a new kind needs an entry
// here or it can be neither sent nor shown by name.
constexpr KindName kKinds[] = {
    {FaultKind::Status, "status"}, {FaultKind::Html, "html"},
    {FaultKind::Empty, "empty"},   {FaultKind::Malformed, "malformed"},
    {FaultKind::Jsonp, "jsonp"},   {FaultKind::Reset, "reset"},
    {FaultKind::Delay, "delay"},   {FaultKind::Pollute, "pollute"},
};

bool hostMatches(const std::string& pattern, const std::string& host) {
  if (pattern.empty() || pattern == "*") return true;
  if (pattern.starts_with("*.")) {
    // The dot stays in the suffix, so "*.b.c" matches "a.b.c" and "x.a.b.c" but neither "b.c" nor
    // "ab.c".
    const std::string suffix = pattern.substr(1);
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return pattern == host;
}

}  // namespace

ParsedRule parseFaultRule(const nlohmann::json& json) {
  if (!json.is_object()) return {std::nullopt, "rule must be a JSON object"};
  FaultRule rule;
  const std::string kind = json.value("kind", "");
  bool known = false;
  for (const KindName& k : kKinds) {
    if (kind == k.name) {
      rule.kind = k.kind;
      known = true;
    }
  }
  if (!known) return {std::nullopt, "unknown kind: " + kind};
  try {
    rule.host = json.value("host", "");
    rule.route = json.value("route", "");
    rule.path = json.value("path", "");
    // The kind must be settled before this line because the default status depends on it. In this
    // block a missing key takes its default, while a key of the wrong type throws and is reported
    // as a bad field.
    rule.status = json.value("status", rule.kind == FaultKind::Html ? 501 : 500);
    rule.body = json.value("body", "");
    rule.delayMs = json.value("delayMs", 0);
    rule.remaining = json.contains("times") ? json.at("times").get<int>() : -1;
    rule.addresses = json.value("addresses", std::vector<std::string>{"127.0.0.2"});
  } catch (const nlohmann::json::exception& e) {
    return {std::nullopt, std::string("bad field: ") + e.what()};
  }
  if (rule.status < 100 || rule.status > 599) return {std::nullopt, "status must be 100..599"};
  if (rule.delayMs < 0 || rule.delayMs > 120000) return {std::nullopt, "delayMs must be 0..120000"};
  // Zero has to be refused: `onRequest` counts down only positive values, so such a rule would
  // never run out. -1 passes because it marks a rule without a limit.
  if (rule.remaining == 0 || rule.remaining < -1) return {std::nullopt, "times must be positive"};
  return {rule, ""};
}

nlohmann::json describeRule(const FaultRule& rule) {
  std::string kind;
  for (const KindName& k : kKinds) {
    if (k.kind == rule.kind) kind = k.name;
  }
  nlohmann::json out = {{"id", rule.id},          {"kind", kind},      {"host", rule.host},
                        {"route", rule.route},    {"path", rule.path}, {"status", rule.status},
                        {"delayMs", rule.delayMs}};
  // Shows the requests still left, not the number first sent; a rule without a limit has no
  // "times" at all.
  if (rule.remaining >= 0) out["times"] = rule.remaining;
  return out;
}

int FaultBook::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  // Any id set by the caller is overwritten. Clearing the rules does not reset the counter, so an
  // id is not handed out twice in one run.
  rule.id = nextId_++;
  rules_.push_back(rule);
  return rule.id;
}

void FaultBook::clearRules() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

void FaultBook::clearCounters() {
  std::lock_guard lock(mutex_);
  total_ = 0;
  byRoute_.clear();
  byHost_.clear();
  byHostRoute_.clear();
}

std::optional<FaultRule> FaultBook::onRequest(const std::string& host, const std::string& route,
                                              const std::string& path) {
  std::lock_guard lock(mutex_);
  // Counting comes before matching, so requests that end in a fault are counted like the others.
  ++total_;
  ++byRoute_[route];
  ++byHost_[host];
  ++byHostRoute_[host + " " + route];
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (!hostMatches(it->host, host) || (!it->route.empty() && it->route != route) ||
        (!it->path.empty() && it->path != path))
      continue;
    // Copied before the countdown because the erase below destroys the stored rule. With times = 2
    // the first match leaves 1, the second reaches 0 and removes the rule, and a third request
    // falls through to later rules.
    FaultRule taken = *it;
    if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
    return taken;
  }
  return std::nullopt;
}

nlohmann::json FaultBook::rules() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const FaultRule& r : rules_) list.push_back(describeRule(r));
  return list;
}

nlohmann::json FaultBook::counters() const {
  std::lock_guard lock(mutex_);
  return {
      {"total", total_}, {"routes", byRoute_}, {"hosts", byHost_}, {"hostRoutes", byHostRoute_}};
}

}  // namespace korvane::sim
