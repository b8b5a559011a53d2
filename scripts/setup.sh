#!/usr/bin/env bash
# Installs what building, running and testing need; does nothing when all is there.
# Unattended as root; otherwise prints the one command that would install the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  cmake ninja-build pkg-config g++ clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev openssl
  libnotify-dev dbus-daemon
  dpkg-dev desktop-file-utils appstream
  xvfb xauth xdg-utils imagemagick fonts-noto-cjk chromium wrk
  redis-server haproxy pngquant
)

missing=()
for pkg in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "缺少系统软件包。请运行: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.korvane-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
