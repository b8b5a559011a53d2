#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net_config.h"

namespace korvane::net {

// The two keys of the "[api] " log line, taken from the raw text before any parsing so
// that even a URL that fails validation is logged recognisably.
struct LogKeys {
  std::string label;
  std::string secid;
};
LogKeys logKeys(const std::string& url);

bool isAllowedHost(const std::string& host, const NetConfig& config);

struct ValidatedUrl {
  bool ok = false;
  std::string error;  // message of the failed check when !ok
  std::string host;   // lower-cased as parsed
  std::string pathAndQuery;
};
ValidatedUrl validateFetchUrl(const std::string& url, const NetConfig& config);

// Why a redirect to `next` may not be followed, or none: every hop must pass the same
// checks as the requested URL (HTTPS, allowlisted host), except that a plain-HTTP attempt
// may also be sent on over plain HTTP.
std::optional<std::string> redirectRefusal(const std::string& next, bool plainHttp,
                                           const NetConfig& config);

}  // namespace korvane::net
