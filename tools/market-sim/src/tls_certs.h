#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// A throw-away test CA and one server certificate signed by it, written as PEM files.
struct TlsFiles {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string spkiHash;  // base64 SHA-256 of the server's public key (SubjectPublicKeyInfo)
};

// DNS names may hold wildcards ("*.push2.eastmoney.com"); IP addresses go into IP SANs.
std::optional<TlsFiles> writeTestCertificates(const std::string& directory,
                                              const std::vector<std::string>& dnsNames,
                                              const std::vector<std::string>& ipAddresses,
                                              std::string& error);

}  // namespace korvane::sim
