/*
 * Builds the store of root certificates that connections verify against and shares it across the
 * process. sharedTrustStore stamps the bundle files on each call and reads them again only when a
 * stamp or the extra file's name differs from the last read.
 */
#include "trust_store.h"

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace korvane::net {

namespace {

// What tells a changed file from the one read before.
std::string fileStamp(const char* path) {
  // "-" stands for no file and "?" for one that cannot be examined, so a file that appears later
  // changes the key.
  if (path == nullptr || *path == '\0') return "-";
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return "?";
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return "?";
  return std::to_string(size) + "@" + std::to_string(written.time_since_epoch().count());
}

TrustStore readTrustStore(const char* systemBundle, const char* systemFolder,
                          const std::string& extraCaFile) {
  TrustStore store(X509_STORE_new(), X509_STORE_free);
  if (!store) return nullptr;
  // What libcurl does with the roots it loads itself: an intermediate named here anchors a
  // chain as a root does.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  if (systemBundle != nullptr) X509_STORE_load_file(store.get(), systemBundle);
  if (systemFolder != nullptr) X509_STORE_load_path(store.get(), systemFolder);
  if (!extraCaFile.empty()) X509_STORE_load_file(store.get(), extraCaFile.c_str());
  return store;
}

}  // namespace

TrustStore sharedTrustStore(const std::string& extraCaFile) {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  const char* systemBundle = curl != nullptr ? curl->cainfo : nullptr;
  const char* systemFolder = curl != nullptr ? curl->capath : nullptr;
  const std::string key =
      extraCaFile + '\n' + fileStamp(extraCaFile.c_str()) + '\n' + fileStamp(systemBundle);

  static std::mutex mutex;
  static std::string readFor;
  static TrustStore read;
  // Held during the read as well, so simultaneous first callers wait for one read instead of each
  // doing their own.
  const std::lock_guard lock(mutex);
  // A store that could not be created stays null and is tried again on the next call.
  if (!read || readFor != key) {
    read = readTrustStore(systemBundle, systemFolder, extraCaFile);
    readFor = key;
  }
  return read;
}

}  // namespace korvane::net
