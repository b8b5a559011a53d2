/*
 * Decides which URLs may be fetched and extracts the keys used for logging. The requested URL and
 * each redirect checked here pass through urlRefusal, so both meet the same scheme and host rules,
 * with plain HTTP accepted only when a redirect check asks for it. Log keys are cut from the raw
 * text and do not depend on those checks.
 */
#include "request_url.h"

#include <algorithm>

#include "url/url.h"

namespace korvane::net {

LogKeys logKeys(const std::string& url) {
  const std::string beforeQuery = url.substr(0, url.find('?'));
  const auto slash = beforeQuery.rfind('/');
  const auto at = url.find("secid=");
  // Skips the six characters of "secid=". If the key is absent this value is meaningless, but then
  // it is not used. With no '&' after it, substr stops at the end of the text.
  const auto start = at + 6;
  return {slash == std::string::npos ? beforeQuery : beforeQuery.substr(slash + 1),
          at == std::string::npos ? std::string(1, '-')
                                  : url.substr(start, url.find('&', start) - start)};
}

namespace {

bool isDigitLabel(std::string_view label) {
  // all_of holds on an empty range, so without the first test an empty label, as in "1..", would
  // pass.
  return !label.empty() &&
         std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `prefix` is zero or more digit labels, each followed by ".".
bool isDigitLabelPrefix(std::string_view prefix) {
  // Consumes one label and its dot per round: "12.3." passes, while "12" fails for want of a dot.
  while (!prefix.empty()) {
    const auto dot = prefix.find('.');
    if (dot == std::string_view::npos || !isDigitLabel(prefix.substr(0, dot))) return false;
    prefix.remove_prefix(dot + 1);
  }
  return true;
}

}  // namespace

bool isAllowedHost(const std::string& host, const NetConfig& config) {
  const auto& exact = config.allowedExactHosts;
  if (std::find(exact.begin(), exact.end(), host) != exact.end()) return true;
  return std::any_of(
      config.quoteHostFamily.begin(), config.quoteHostFamily.end(), [&](const std::string& family) {
        // For family q.example, "7.q.example" leaves "7." and passes, and the bare family name
        // leaves nothing and passes. "7q.example" leaves "7" and is refused, so a longer name that
        // merely ends the same does not match.
        if (host.size() < family.size() || !host.ends_with(family)) return false;
        return isDigitLabelPrefix(std::string_view(host).substr(0, host.size() - family.size()));
      });
}

namespace {

// The checks of the requested URL, in their order; `plainHttp` also lets "http" pass.
std::optional<std::string> urlRefusal(const UrlParse& parsed, bool plainHttp,
                                      const NetConfig& config) {
  // Must come first, since the checks below read the parsed parts. The first check to fail
  // supplies the message.
  if (!parsed.parts) return parsed.error;
  const UrlParts& parts = *parsed.parts;
  if (parts.scheme != "https" && !(plainHttp && parts.scheme == "http"))
    return "only HTTPS requests are allowed";
  if (parts.host.empty()) return "URL is missing a host";
  if (!isAllowedHost(parts.host, config)) return "host is not allowed: " + parts.host;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> redirectRefusal(const std::string& next, bool plainHttp,
                                           const NetConfig& config) {
  const auto refusal = urlRefusal(parseUrl(next), plainHttp, config);
  if (!refusal) return std::nullopt;
  std::string message = "redirect to ";
  message.append(next).append(" refused: ").append(*refusal);
  return message;
}

ValidatedUrl validateFetchUrl(const std::string& url, const NetConfig& config) {
  const UrlParse parsed = parseUrl(url);
  ValidatedUrl result;
  // A requested URL must be HTTPS, hence `false`. On refusal the host and path stay empty, so
  // callers must look at `ok` first.
  if (auto refusal = urlRefusal(parsed, false, config)) {
    result.error = std::move(*refusal);
  } else {
    result.ok = true;
    result.host = parsed.parts->host;
    result.pathAndQuery = pathAndQuery(*parsed.parts);
  }
  return result;
}

}  // namespace korvane::net
