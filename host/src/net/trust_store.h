#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace korvane::net {

using TrustStore = std::shared_ptr<X509_STORE>;

// The roots an HTTPS transfer verifies against: the system's (the CA bundle and folder
// libcurl was built to use) and the configured extra CA file. Reading a system bundle takes
// OpenSSL about 30 ms, which every new connection paid; the store is read once and shared
// for as long as the files keep their size and modification time. Null when no store can be
// made (the transfer then fails its handshake).
TrustStore sharedTrustStore(const std::string& extraCaFile);

}  // namespace korvane::net
