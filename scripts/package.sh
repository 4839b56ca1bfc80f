#!/usr/bin/env bash
# Builds the Debian package pictora_<version>_amd64.deb in build/package with CPack, then checks it
# with lintian. Errors fail the script; the warnings kept are listed in the README.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --package
build=build/package
# Debian's hardening flags (fortify, stack protector, relro, bind now), as Debian's own packages have;
# given on the command line so that a changed flag reaches an existing build folder too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/pictora_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/pictora_*_amd64.deb)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "== lintian"
# --fail-on error: warnings are reported, errors fail the build.
lintian --fail-on error --info --display-info "$deb"
echo "== built $deb"
