#!/usr/bin/env bash
# Packages the build tree it is given with CPack and reads the .deb the way dpkg and a desktop
# would: its control fields and computed dependencies, the files it installs, and the desktop
# entry and metainfo as the validators of those formats see them.
#   package_test.sh <CPackConfig.cmake> <version> <application id>
set -uo pipefail
config=$1 version=$2 app_id=$3

work=$(mktemp -d /tmp/korvane-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb=$work/out/tavro-korvane_${version}_amd64.deb
[[ -f $deb ]] || { ls -R "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# Control fields: name, version, architecture, and dependencies worked out from the binary's
# libraries, each with the lowest version its symbols need.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tavro-korvane ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', package.json says $version"
[[ $(field Architecture) == amd64 ]] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libbrotli1 libnotify4; do
  [[ $depends =~ (^|, )"$library"(:[a-z0-9]+)?\ \(\>=\ [^\)]+\) ]] ||
    fail "Depends lacks a computed '$library (>= …)': $depends"
done

# Removing the package runs nothing: no maintainer script could touch a user's data.
info=$(dpkg-deb --info "$deb")
for script in preinst postinst prerm postrm; do
  grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\*? *$script\b" <<<"$info" && fail "the package has a $script script"
done

# Exactly the terminal's files, all under /usr.
mapfile -t files < <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=(
  ./usr/bin/tavro-korvane
  ./usr/share/applications/$app_id.desktop
  ./usr/share/metainfo/$app_id.metainfo.xml
)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
mapfile -t expected < <(printf '%s\n' "${expected[@]}" | sort)
[[ "${files[*]}" == "${expected[*]}" ]] ||
  fail "installed files differ:$(diff <(printf '%s\n' "${expected[@]}") <(printf '%s\n' "${files[@]}") | sed 's/^/\n  /')"

# The unpacked files, as the desktop reads them.
root=$work/root
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli refused the metainfo"
entry_key() { sed -n "s/^$1=//p" "$entry"; }
[[ $(entry_key Name) == "Tavro Korvane" ]] || fail "entry Name is '$(entry_key Name)'"
[[ $(entry_key GenericName) == "多窗口行情终端" ]] || fail "entry GenericName is '$(entry_key GenericName)'"
[[ $(entry_key Categories) == "Office;Finance;" ]] || fail "entry Categories is '$(entry_key Categories)'"
[[ $(entry_key StartupWMClass) == "$app_id" ]] || fail "entry StartupWMClass is '$(entry_key StartupWMClass)'"
[[ -x $root/usr/bin/$(entry_key Exec) ]] || fail "entry Exec '$(entry_key Exec)' is not the packaged binary"
[[ $(entry_key Icon) == "$app_id" ]] || fail "entry Icon is '$(entry_key Icon)'"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not name release $version"
for size in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ $(identify -format '%m %wx%h' "$icon" 2>/dev/null) == "PNG ${size}x${size}" ]] ||
    fail "$icon is not a ${size}x${size} PNG"
done

((failures == 0)) || exit 1
echo "package ok: $(basename "$deb")"
