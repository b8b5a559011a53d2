#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace korvane::net::testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr const char* kServerNames =
    "DNS:push2.eastmoney.com,DNS:push2his.eastmoney.com,DNS:push2delay.eastmoney.com,"
    "DNS:*.push2.eastmoney.com,DNS:np-listapi.eastmoney.com,DNS:ifzq.gtimg.cn,DNS:web.ifzq.gtimg."
    "cn,"
    "DNS:proxy.finance.qq.com,DNS:korvane.tavro.app,DNS:dns.alidns.com,DNS:doh.pub,"
    "DNS:cloudflare-dns.com,IP:127.0.0.1";

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
              long serial) {
  Cert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (issuer == nullptr) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, kServerNames);
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  require(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign");
  return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "open output");
  const bool ok = cert != nullptr
                      ? PEM_write_X509(file, cert) == 1
                      : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  require(ok, "write PEM");
}

TestPki makePki() {
  char folder[] = "/tmp/korvane-net-pki-XXXXXX";
  require(mkdtemp(folder) != nullptr, "temporary folder");
  Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  require(caKey && serverKey, "keys");
  const Cert ca = makeCert(caKey.get(), "Korvane Test CA", nullptr, caKey.get(), 1);
  const Cert server = makeCert(serverKey.get(), "push2.eastmoney.com", ca.get(), caKey.get(), 2);
  TestPki pki{std::string(folder) + "/ca.pem", std::string(folder) + "/server.pem",
              std::string(folder) + "/server.key"};
  writePem(pki.caFile, ca.get(), nullptr);
  writePem(pki.certFile, server.get(), nullptr);
  writePem(pki.keyFile, nullptr, serverKey.get());
  return pki;
}

// Removes the files when the test process ends.
struct OwnedPki {
  TestPki pki = makePki();
  ~OwnedPki() {
    for (const auto& file : {pki.caFile, pki.certFile, pki.keyFile}) std::remove(file.c_str());
    std::remove(pki.caFile.substr(0, pki.caFile.rfind('/')).c_str());
  }
};

}  // namespace

const TestPki& testPki() {
  static const OwnedPki owned;
  return owned.pki;
}

}  // namespace korvane::net::testing
