#!/usr/bin/env bash
# Builds the Debian packages blessing and blessing-cloud into build-deb/ (only the two programs, with Debian's
# hardening flags, prefix /usr, no fallback to this source tree), then checks them: no checkout path in the
# programs, desktop-file-validate, appstreamcli validate, systemd-analyze verify, lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_PACKAGING=1 scripts/install-deps.sh
src=$PWD
out=${BUILD_DIR:-build-deb}
start=$SECONDS

# Debian's flags; the C preprocessor's go to the compilers too, as CMake reads no CPPFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS
flags=(-G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBLESSING_TESTS=OFF -DBLESSING_BENCH=OFF
       -DBLESSING_SOURCE_FALLBACK=OFF -DBLESSING_PACKAGING=ON -DBLESSING_SYSTEMD_UNIT_DIR=/lib/systemd/system)
if [ "${CI:-}" = true ]; then flags+=(-DBLESSING_WERROR=ON); fi
cmake -S . -B "$out" "${flags[@]}" >/dev/null
cmake --build "$out" -j "$(nproc)" --target blessing blessing-cloud packaging_files
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
debs=("$out"/blessing_*.deb "$out"/blessing-cloud_*.deb)
echo "package: built ${debs[*]} in $((SECONDS - start)) s"

fail() { echo "package: FAILED: $*" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done

for exe in usr/games/blessing usr/bin/blessing-cloud; do
  if grep -q -F "$src" "$root/$exe"; then fail "$exe contains the checkout's path $src"; fi
done
echo "package: no checkout path in the programs"

desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml
# The unit as packaged, with its program and manual page looked up in the unpacked files.
mkdir "$root/verify"
sed "s|/usr/bin/blessing-cloud|$root/usr/bin/blessing-cloud|" "$root/lib/systemd/system/blessing-cloud.service" \
  > "$root/verify/blessing-cloud.service"
MANPATH="$root/usr/share/man" systemd-analyze verify "$root/verify/blessing-cloud.service"
echo "package: desktop entry, metainfo and unit are valid"

lintian --fail-on error,warning --display-level '>=warning' "${debs[@]}"
echo "package: lintian has no error or warning"
echo "package: done in $((SECONDS - start)) s"
