// The Windows source of the proxy setting: the current user's Internet Settings.
#include <windows.h>

#include <string>

#include "net/system_proxy.h"

namespace korvane::net {

namespace {

std::optional<RegistryValue> readValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  // The first call passes no buffer and only learns the size; the second fetches the data. A value
  // that grows in between makes the second call fail, and it then counts as absent.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call reports the bytes actually written, which can be fewer than were reserved.
  bytes.resize(size);
  return RegistryValue{type, bytes};
}

}  // namespace

ProxySetting readPlatformProxySetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return {};
  }
  ProxySetting setting;
  // The two values are read independently: a missing one leaves its field at the default and does
  // not hide the other.
  if (const auto enable = readValue(key, L"ProxyEnable")) setting.enable = registryDword(*enable);
  if (const auto server = readValue(key, L"ProxyServer")) setting.server = registryText(*server);
  RegCloseKey(key);
  return setting;
}

}  // namespace korvane::net
