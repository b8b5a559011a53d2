#pragma once

#include <string>
#include <vector>

#include "cancel_token.h"
#include "candidates.h"
#include "net_config.h"

namespace korvane::net {

// Every address of host:port from the system resolver (or the override's "resolve"), both
// families, in resolver order; empty on failure or when `token` stops first. The blocking
// lookup runs on a thread of its own, never on the caller's.
std::vector<std::string> resolveSystem(const std::string& host, int port, const NetConfig& config,
                                       const CancelToken& token);

// The addresses of the "A" answers of a DNS JSON document, in order; empty when the
// document is not one.
std::vector<std::string> parseDohAnswer(const std::string& body);

// Asks the three DNS-over-HTTPS resolvers at once and merges their answers in resolver
// order, without repeats.
std::vector<std::string> resolveViaDoh(const std::string& name, const NetConfig& config,
                                       const CancelToken& token);

// System addresses of every alternative quote host except `host`, in finishing order,
// hosts without an address left out.
AltHosts resolveAlternativeHosts(const std::string& host, const NetConfig& config,
                                 const CancelToken& token);

}  // namespace korvane::net
