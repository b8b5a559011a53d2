/*
 * Builds a small certificate chain with OpenSSL: a self-signed CA and a server certificate signed
 * by it, both on P-256 keys. Each certificate is filled in, given its issuer and extensions, and
 * signed last, because the signature covers everything set before it. The results go into three
 * PEM files, and the hash of the server's public key is returned with their paths. The CA's
 * private key is not written, so nothing more can be signed with it once the call returns.
 */
#include "tls_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace korvane::sim {

namespace {

// The overload is picked by pointer type, so one deleter serves four kinds of handle. unique_ptr
// skips the deleter for null, so fclose is not reached after a failed fopen.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(FILE* p) const { std::fclose(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

Key newKey() { return Key(EVP_EC_gen("P-256")); }

// The context names subject and issuer because "hash" is computed from the subject's public key
// and "keyid" is taken from the issuer certificate. X509_add_ext stores its own copy, so ext can
// be freed on return.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Cert newCertificate(EVP_PKEY* key, const std::string& commonName, long serial, long days) {
  Cert cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(
      name, "O", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>("Tavro Korvane Market Simulator"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

// A non-null key selects the key branch and cert is ignored; pass a null key to write the
// certificate.
bool writePem(const std::string& path, EVP_PKEY* key, X509* cert) {
  std::unique_ptr<FILE, Free> file(std::fopen(path.c_str(), "w"));
  if (!file) return false;
  return key ? PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1
             : PEM_write_X509(file.get(), cert) == 1;
}

std::string spkiSha256Base64(EVP_PKEY* key) {
  // A null pointer makes i2d_PUBKEY allocate the buffer, which then has to be released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key, &der);
  if (length <= 0) return "";
  unsigned char digest[32];
  unsigned int digestLength = 0;
  EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  // Base64 turns the 32 digest bytes into 44 characters plus a terminating NUL, and n leaves the
  // NUL out.
  unsigned char encoded[64];
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(digestLength));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
}

}  // namespace

std::optional<TlsFiles> writeTestCertificates(const std::string& directory,
                                              const std::vector<std::string>& dnsNames,
                                              const std::vector<std::string>& ipAddresses,
                                              std::string& error) {
  const Key caKey = newKey();
  const Key serverKey = newKey();
  if (!caKey || !serverKey) {
    error = "key generation failed";
    return std::nullopt;
  }
  const Cert ca = newCertificate(caKey.get(), "Tavro Korvane Test CA", 1, 3650);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  const bool caOk =
      addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") &&
      addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
      addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0;

  std::string san;
  for (const std::string& name : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + name;
  for (const std::string& ip : ipAddresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
  const Cert server =
      newCertificate(serverKey.get(), dnsNames.empty() ? "localhost" : dnsNames[0], 2, 397);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  // The CA must already carry its subject key identifier here, since the authority key identifier
  // is copied from it. X509_sign returns the signature length, hence the test for > 0.
  const bool serverOk =
      addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") &&
      addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
      addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") &&
      addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid") &&
      addExtension(server.get(), ca.get(), NID_subject_alt_name, san) &&
      X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0;
  if (!caOk || !serverOk) {
    error = "certificate signing failed";
    return std::nullopt;
  }
  TlsFiles files{directory + "/ca.pem", directory + "/server-cert.pem",
                 directory + "/server-key.pem", spkiSha256Base64(serverKey.get())};
  if (!writePem(files.caFile, nullptr, ca.get()) ||
      !writePem(files.certFile, nullptr, server.get()) ||
      !writePem(files.keyFile, serverKey.get(), nullptr)) {
    error = "cannot write certificates into " + directory;
    return std::nullopt;
  }
  return files;
}

}  // namespace korvane::sim
